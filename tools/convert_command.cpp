// vximgio convert: import each input through the import query and export it through the
// export query, on several threads, never damaging an existing output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "tools/byte_stream.h"
#include "tools/commands.h"
#include "tools/format_table.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/report.h"
#include "tools/settings_keys.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

struct ConvertOptions {
  std::vector<std::string> inputs;
  std::string output;     // -o
  std::string directory;  // -d
  std::string type;       // -t
  std::vector<Setting> settings;
  std::string settingsFile;
  unsigned jobs = 0;
  bool overwrite = false;
  bool json = false;
};

struct Job {
  std::string input;
  fs::path output;
};

struct Outcome {
  bool ok = false;
  Step step = Step::Open;
  std::string cause;
  LONG width = 0;
  LONG height = 0;
};

int ParseOptions(const Args& args, ConvertOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "-o" || a == "--output") {
      if (!value(o.output)) return UsageError("convert", a + " needs a file name");
    } else if (a == "-d" || a == "--directory") {
      if (!value(o.directory)) return UsageError("convert", a + " needs a folder");
    } else if (a == "-t" || a == "--type") {
      if (!value(o.type)) return UsageError("convert", a + " needs a format");
    } else if (a == "--set") {
      if (!value(v)) return UsageError("convert", "--set needs KEY=VALUE");
      std::string message;
      auto s = ParseSetting(v, message);
      if (!s) return UsageError("convert", message);
      o.settings.push_back(*s);
    } else if (a == "--settings") {
      if (!value(o.settingsFile)) return UsageError("convert", "--settings needs a file");
    } else if (a == "--jobs" || a == "-j") {
      if (!value(v)) return UsageError("convert", a + " needs a number");
      const int n = std::atoi(v.c_str());
      if (n < 1 || n > 1024) return UsageError("convert", "--jobs takes 1 to 1024");
      o.jobs = static_cast<unsigned>(n);
    } else if (a == "--overwrite") {
      o.overwrite = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--from-list") {
      std::string message;
      if (!value(v)) return UsageError("convert", "--from-list needs a file");
      if (!ReadInputList(v, o.inputs, message)) return UsageError("convert", message);
    } else if (a == "-") {
      std::string message;
      if (!ReadInputList("-", o.inputs, message)) return UsageError("convert", message);
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("convert", "unknown option " + a);
    } else {
      o.inputs.push_back(a);
    }
  }
  if (o.inputs.empty()) return UsageError("convert", "no input files");
  if (o.output.empty() == o.directory.empty())
    return UsageError("convert", "give either -o OUT or -d DIR -t FORMAT");
  if (!o.output.empty() && o.inputs.size() > 1)
    return UsageError("convert", "-o takes one input; use -d DIR -t FORMAT for many");
  if (!o.directory.empty() && o.type.empty())
    return UsageError("convert", "-d DIR needs -t FORMAT");
  if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
  return kExitOk;
}

// A temporary file beside the target; the exporter writes it, and only a finished export is
// moved into place.
class TempOutput {
 public:
  explicit TempOutput(const fs::path& target) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (dir / ("." + target.filename().string() + ".vximgio-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    path_ = pattern;
  }
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;
  ~TempOutput() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Moves the file into place; without overwrite an existing target is left alone.
  bool Commit(const fs::path& target, bool overwrite, std::string& message) {
    int rc = overwrite
                 ? ::rename(path_.c_str(), target.c_str())
                 : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
      message = errno == EEXIST ? "the output exists (use --overwrite to replace it)"
                                : std::strerror(errno);
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  std::string path_;
};

class Converter {
 public:
  Converter(const Queries& queries, int exportIndex, std::vector<uint8_t> record, bool overwrite)
      : queries_(queries),
        exportIndex_(exportIndex),
        record_(std::move(record)),
        overwrite_(overwrite) {}

  // One worker's exporter, loaded with the shared settings record.
  bool Prepare(std::string& message) {
    comrt::Bstr name(u"settings");
    HRESULT hr =
        queries_.exporter->GetExportObject(name.Get(), exportIndex_, nullptr, exporter_.Put());
    if (SUCCEEDED(hr)) {
      comrt::ComPtr<IPersistStream> persist;
      hr = exporter_->QueryInterface(IID_IPersistStream, persist.PutVoid());
      ByteStream stream(record_);
      if (SUCCEEDED(hr)) hr = persist->Load(&stream);
    }
    if (FAILED(hr)) message = "cannot create the exporter (" + HresultText(hr) + ")";
    return SUCCEEDED(hr);
  }

  Outcome Convert(const Job& job) {
    Outcome out;
    comrt::Bstr input(ToWide(job.input));
    comrt::ComPtr<IZUZavezImport> image;
    HRESULT hr = queries_.import->GetImportObject(input.Get(), 0, image.Put());
    if (FAILED(hr)) return Fail(out, Step::Open, LikelyCause(Step::Open, hr, job.input));
    image->GetDimensions(&out.width, &out.height);
    const size_t bytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4;
    if (out.width < 0 || out.height < 0 || bytes > 0x7FFFFFFFu)
      return Fail(out, Step::Read, "image too large");
    pixels_.resize(bytes);
    hr = image->Import(pixels_.data(), static_cast<LONG>(bytes));
    image.Reset();  // closes the input before its name may be replaced
    if (FAILED(hr)) return Fail(out, Step::Read, LikelyCause(Step::Read, hr, job.input));

    if (!overwrite_ && fs::exists(job.output))
      return Fail(out, Step::Write, "the output exists (use --overwrite to replace it)");
    TempOutput temp(job.output);
    if (!temp.ok())
      return Fail(out, Step::Write,
                  std::string("cannot create the output: ") + std::strerror(errno));
    comrt::Bstr target(ToWide(temp.path()));
    hr = exporter_->Export(target.Get(), out.width, out.height, pixels_.data());
    if (FAILED(hr))
      return Fail(out, Step::Write, LikelyCause(Step::Write, hr, job.output.string()));
    std::string message;
    if (!temp.Commit(job.output, overwrite_, message)) return Fail(out, Step::Write, message);
    out.ok = true;
    return out;
  }

 private:
  static Outcome& Fail(Outcome& out, Step step, std::string cause) {
    out.step = step;
    out.cause = std::move(cause);
    return out;
  }

  const Queries& queries_;
  int exportIndex_;
  std::vector<uint8_t> record_;
  bool overwrite_;
  comrt::ComPtr<IZUZavezExport> exporter_;
  std::vector<uint8_t> pixels_;
};

std::string ResultJson(const Job& job, const Outcome& r, const std::string& format) {
  std::string line = "{\"input\":" + JsonString(job.input) +
                     ",\"output\":" + JsonString(job.output.string()) +
                     ",\"format\":" + JsonString(format) + ",\"ok\":" + (r.ok ? "true" : "false");
  if (r.ok) {
    line += ",\"width\":" + std::to_string(r.width) + ",\"height\":" + std::to_string(r.height);
  } else {
    const char* step = r.step == Step::Open ? "open" : r.step == Step::Read ? "read" : "write";
    line += ",\"step\":\"" + std::string(step) + "\",\"error\":" + JsonString(r.cause);
  }
  return line + "}";
}

// The settings record every worker starts from: the stored settings, then the --set values.
bool SettingsRecord(const Queries& queries, int exportIndex, const ConvertOptions& o,
                    std::vector<uint8_t>& record, std::string& message) {
  const fs::path path = o.settingsFile.empty() ? DefaultSettingsPath() : fs::path(o.settingsFile);
  comrt::ComPtr<IStorage> storage = OpenSettings(path, false, message);
  if (!message.empty()) return false;
  comrt::Bstr name(u"settings");
  comrt::ComPtr<IZUZavezExport> exporter;
  HRESULT hr =
      queries.exporter->GetExportObject(name.Get(), exportIndex, storage.Get(), exporter.Put());
  if (FAILED(hr)) {
    message = "cannot create the exporter (" + HresultText(hr) + ")";
    return false;
  }
  for (const Setting& s : o.settings) ApplySetting(exporter.Get(), s);
  comrt::ComPtr<IPersistStream> persist;
  ByteStream stream;
  hr = exporter->QueryInterface(IID_IPersistStream, persist.PutVoid());
  if (SUCCEEDED(hr)) hr = persist->Save(&stream, TRUE);
  if (FAILED(hr)) {
    message = "cannot read the exporter's settings (" + HresultText(hr) + ")";
    return false;
  }
  record = stream.bytes();
  return true;
}

}  // namespace

int RunConvert(const Args& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(ConvertHelp().c_str(), stdout);
      return kExitOk;
    }
  }
  ConvertOptions o;
  if (const int rc = ParseOptions(args, o); rc != kExitOk) return rc;

  Session session;
  if (!OpenSession(session)) return kExitFailed;
  const Queries& queries = session.queries;
  const std::vector<Format>& formats = session.formats;
  std::string message;

  const std::string wanted = !o.type.empty() ? o.type : ExtensionOf(o.output);
  const Format* format = FindByExtension(formats, wanted);
  if (format == nullptr || format->exportIndex < 0) {
    return UsageError("convert", "no export format for '" + wanted + "' (see `vximgio formats`)");
  }
  for (const Setting& s : o.settings) {
    bool applies = false;
    for (const std::string& f : FormatsOfKey(s.key))
      applies = applies || FindByExtension(formats, f) == format;
    if (!applies) return UsageError("convert", s.key + " is not a setting of " + format->name);
  }

  std::vector<uint8_t> record;
  if (!SettingsRecord(queries, format->exportIndex, o, record, message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return kExitFailed;
  }

  std::vector<Job> jobs;
  for (const std::string& input : o.inputs) {
    fs::path out = o.output.empty() ? fs::path(o.directory) /
                                          (fs::path(input).stem().string() + "." + format->key())
                                    : fs::path(o.output);
    jobs.push_back({input, out});
  }
  if (!o.directory.empty()) {
    std::error_code ec;
    fs::create_directories(o.directory, ec);
  }

  const bool progress = !o.json && isatty(STDERR_FILENO) && jobs.size() > 1;
  Reporter reporter(jobs.size(), progress);
  std::atomic<size_t> next{0};
  std::atomic<bool> anyFailed{false};
  const unsigned workers = std::min<unsigned>(o.jobs, static_cast<unsigned>(jobs.size()));
  auto work = [&]() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      Converter converter(queries, format->exportIndex, record, o.overwrite);
      std::string why;
      const bool ready = converter.Prepare(why);
      for (size_t i = next++; i < jobs.size(); i = next++) {
        Outcome r;
        if (ready) {
          r = converter.Convert(jobs[i]);
        } else {
          r.step = Step::Write;
          r.cause = why;
        }
        if (!r.ok) anyFailed = true;
        if (o.json) {
          reporter.Line(ResultJson(jobs[i], r, format->key()));
        } else if (!r.ok) {
          reporter.Error(jobs[i].input + ": " + StepText(r.step) + ": " + r.cause);
        } else if (!progress) {
          reporter.Line(jobs[i].input + " -> " + jobs[i].output.string() + " (" +
                        std::to_string(r.width) + "x" + std::to_string(r.height) + ")");
        }
        reporter.Done();
      }
    }
    CoUninitialize();
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace cli
