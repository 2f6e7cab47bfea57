// vximgio convert: plan the batch, then import each input through the import query and export
// it through the export query on several threads, never damaging an existing output.
#include <cstdio>

#include "tools/batch_plan.h"
#include "tools/batch_run.h"
#include "tools/batch_shard.h"
#include "tools/commands.h"
#include "tools/help_text.h"
#include "tools/settings_list.h"
#include "tools/settings_store.h"
#include "tools/text_escape.h"

namespace cli {

namespace {

// The --set values as the output format's exporter describes its settings; a key it does not
// describe, or a value it does not take, is a usage error that says what it takes.
int ResolveSettings(const Session& session, const ConvertOptions& o, const Format& format,
                    std::vector<ChosenSetting>& chosen) {
  // Without --set the format need not describe any settings, so the exporter is not asked.
  if (o.settings.empty()) return kExitOk;
  const SettingTable table = DescribeFormat(session, format);
  if (!table.described())
    return UsageError("convert", format.name + " describes no settings that --set could change");
  for (const SettingText& s : o.settings) {
    const SettingEntry* entry = table.Find(s.key);
    if (entry == nullptr)
      return UsageError("convert", s.key + " is not a setting of " + format.name + "; " +
                                       format.key() + " takes " + table.Keys());
    const std::optional<LONG> value = SettingTable::Parse(*entry, s.value);
    if (!value)
      return UsageError("convert", "bad value for " + s.key + ": '" + s.value + "'; " +
                                       SettingTakes(format, *entry));
    // A key given twice is added twice, in command-line order; nothing is merged here.
    chosen.push_back({entry->index, *value});
  }
  return kExitOk;
}

// The settings record of the output format: stored (and intact), then --set.
bool LoadSettings(const Session& session, const ConvertOptions& o, const Format& format,
                  const std::vector<ChosenSetting>& chosen, std::vector<uint8_t>& record) {
  const SettingsFile file = ChooseSettingsFile(o.settingsFile);
  comrt::ComPtr<IStorage> storage;
  std::string message;
  // The steps run in this order and stop at the first that fails, whose message is printed. The
  // storage must be open before the record in it can be checked, and the new record is built only
  // on one that passed.
  const bool ok =
      OpenSettingsToRead(file, storage, message) &&
      CheckStoredRecord(session.queries, format, storage.Get(), file, message) &&
      MakeSettingsRecord(session.queries, format, storage.Get(), chosen, record, message);
  if (!ok) std::fprintf(stderr, "vximgio: %s\n", message.c_str());
  return ok;
}

const char* ActionText(const Job& job) {
  if (job.action == Action::Fail) return "fail";
  if (job.action == Action::Skip) return "skip";
  return job.outputExists ? "replace" : "convert";
}

int PrintPlan(const ConvertOptions& o, const Plan& plan) {
  bool failed = false;
  for (const Job& job : plan.jobs) {
    // The failure is remembered rather than returned at once, so the whole plan is printed before
    // the exit code says that some job cannot be done.
    failed = failed || job.action == Action::Fail;
    if (o.json) {
      std::string line =
          "{\"input\":" + JsonString(job.name) +
          ",\"output\":" + (job.output.empty() ? "null" : JsonString(job.output.string())) +
          ",\"format\":" + JsonString(plan.format->key()) + ",\"action\":\"" + ActionText(job) +
          "\"";
      if (job.action == Action::Fail) line += ",\"error\":" + JsonString(job.failure);
      std::printf("%s}\n", line.c_str());
    } else if (job.action == Action::Fail) {
      std::printf("%s: %s: %s\n", ShownText(job.name).c_str(),
                  job.outputFailure ? "cannot write" : "cannot open", job.failure.c_str());
    } else {
      // The order of the tests matters: an empty output that --skip-existing will replace is named
      // as such before the general case of an existing output is considered.
      std::printf("%s -> %s%s\n", ShownText(job.name).c_str(), ShownOutput(job).c_str(),
                  job.action == Action::Skip ? " (exists: skip)"
                  : job.replaceEmpty         ? " (exists, empty: replace)"
                  : job.outputExists         ? (o.overwrite ? " (exists: replace)" : " (exists)")
                                             : "");
    }
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace

int RunConvert(const Args& args) {
  ConvertOptions o;
  // A value means the command is already finished, and it may be 0, as after showing help; so the
  // presence of the value is tested, not its size.
  if (auto done = ParseConvertOptions(args, o)) return *done;
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  Plan plan;
  // The plan looks up its format among those of the open session, and plan.format may be
  // dereferenced below only after kExitOk.
  if (const int rc = MakePlan(o, session.formats, plan); rc != kExitOk) return rc;
  // The shard is cut from the finished plan, so clashes between output names are found over the
  // whole batch and every machine reports the same ones.
  KeepShard(plan, o.shard, o.directory);
  std::vector<ChosenSetting> chosen;
  // The settings wait for the plan because it is what fixes the output format: their keys and
  // values have no meaning before that.
  if (const int rc = ResolveSettings(session, o, *plan.format, chosen); rc != kExitOk) return rc;
  std::vector<uint8_t> record;
  if (!LoadSettings(session, o, *plan.format, chosen, record)) return kExitFailed;
  // Settings are resolved and loaded before this point, so a dry run also finds a bad --set or an
  // unusable settings file. It returns before standard input is spooled or an output is written.
  if (o.dryRun) return PrintPlan(o, plan);
  return RunBatch(session, o, plan, record);
}

}  // namespace cli
