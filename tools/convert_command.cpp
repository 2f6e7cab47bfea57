// vximgio convert: plan the batch, then import each input through the import query and export
// it through the export query on several threads, never damaging an existing output.
#include <cstdio>

#include "tools/batch_plan.h"
#include "tools/batch_run.h"
#include "tools/batch_shard.h"
#include "tools/commands.h"
#include "tools/help_text.h"
#include "tools/settings_store.h"
#include "tools/text_escape.h"

namespace cli {

namespace {

int CheckSettingKeys(const ConvertOptions& o, const std::vector<Format>& formats,
                     const Format& format) {
  for (const Setting& s : o.settings) {
    bool applies = false;
    for (const std::string& f : FormatsOfKey(s.key))
      applies = applies || FindByExtension(formats, f) == &format;
    if (!applies) return UsageError("convert", s.key + " is not a setting of " + format.name);
  }
  return kExitOk;
}

// The settings record of the output format: stored (and intact), then --set.
bool LoadSettings(const Session& session, const ConvertOptions& o, const Format& format,
                  std::vector<uint8_t>& record) {
  const SettingsFile file = ChooseSettingsFile(o.settingsFile);
  comrt::ComPtr<IStorage> storage;
  std::string message;
  const bool ok =
      OpenSettingsToRead(file, storage, message) &&
      CheckStoredRecord(session.queries, format, storage.Get(), file, message) &&
      MakeSettingsRecord(session.queries, format, storage.Get(), o.settings, record, message);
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
  if (auto done = ParseConvertOptions(args, o)) return *done;
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  Plan plan;
  if (const int rc = MakePlan(o, session.formats, plan); rc != kExitOk) return rc;
  KeepShard(plan, o.shard, o.directory);
  if (const int rc = CheckSettingKeys(o, session.formats, *plan.format); rc != kExitOk) return rc;
  std::vector<uint8_t> record;
  if (!LoadSettings(session, o, *plan.format, record)) return kExitFailed;
  if (o.dryRun) return PrintPlan(o, plan);
  return RunBatch(session, o, plan, record);
}

}  // namespace cli
