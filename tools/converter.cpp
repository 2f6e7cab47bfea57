#include "tools/converter.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "comrt/bstr.h"
#include "core/metadata/orientation.h"
#include "tools/damage_report.h"
#include "tools/image_opener.h"
#include "tools/pipe_spool.h"
#include "tools/private_folder.h"
#include "tools/settings_store.h"
#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

bool Fail(Outcome& out, Step step, std::string cause) {
  out.step = step;
  out.cause = std::move(cause);
  return false;
}

// The import interface counts the buffer in a signed 32-bit size.
constexpr uint64_t kMaxImportBytes = 0x7FFFFFFF;

}  // namespace

bool Converter::Prepare(std::string& message) {
  comrt::Bstr name(u"settings");
  HRESULT hr = context_.session.queries.exporter->GetExportObject(
      name.Get(), context_.format.exportIndex, nullptr, exporter_.Put());
  comrt::ComPtr<IPersistStream> persist;
  if (SUCCEEDED(hr)) hr = exporter_->QueryInterface(IID_IPersistStream, persist.PutVoid());
  if (SUCCEEDED(hr)) {
    comrt::ComPtr<IStream> stream = StreamOver(context_.record);
    hr = stream ? persist->Load(stream.Get()) : E_OUTOFMEMORY;
  }
  if (FAILED(hr)) message = "cannot create the exporter (" + HresultText(hr) + ")";
  return SUCCEEDED(hr);
}

Outcome Converter::Convert(const Job& job) {
  Outcome out;
  try {
    Run(job, out);
  } catch (const std::bad_alloc&) {
    Fail(out, out.step, "out of memory");
  } catch (const std::exception& e) {
    Fail(out, out.step, e.what());
  } catch (...) {
    Fail(out, out.step, "an unexpected failure");
  }
  // A picture that failed while being read may have been huge; its buffer is not kept.
  if (out.result == Result::Failed && out.step == Step::Read) pixels_.Drop();
  return out;
}

void Converter::Run(const Job& job, Outcome& out) {
  if (!CheckOutput(job, out)) return;
  out.step = Step::Open;
  uint8_t* read = ReadPixels(job, out);
  if (read == nullptr) return;
  const uint8_t* pixels = Orient(read, out);
  out.step = Step::Write;
  const bool written =
      job.output.empty() ? WriteStandardOutput(pixels, out) : WriteFile(job, pixels, out);
  if (written) out.result = Result::Converted;
}

// What can be known of the output before any work is spent on the input.
bool Converter::CheckOutput(const Job& job, Outcome& out) {
  if (job.output.empty()) return true;
  const std::string name = job.output.filename().string();
  if (name.empty() || name == "." || name == "..")
    return Fail(out, Step::Write, "the output name is a folder");
  if (name.size() > NAME_MAX)
    return Fail(out, Step::Write,
                "the output name is longer than the file system allows (" +
                    std::to_string(name.size()) + " bytes, at most " + std::to_string(NAME_MAX) +
                    ")");
  struct stat st {};
  if (!context_.overwrite && ::lstat(job.output.c_str(), &st) == 0)
    return Fail(out, Step::Write, "the output exists (use --overwrite to replace it)");
  return true;
}

uint8_t* Converter::ReadPixels(const Job& job, Outcome& out) {
  const std::vector<Format>& formats = context_.session.formats;
  OpenedImage opened = OpenImage(context_.session.queries, formats, job.path, job.readAs);
  if (!opened.image) {
    Fail(out, Step::Open, LikelyCause(Step::Open, opened.hr, job.path));
    return nullptr;
  }
  out.howRead = HowItWasRead(opened, formats, job.path);
  out.step = Step::Read;
  read_ = AskFileMetadata(opened.image.Get(), !context_.strip);
  oriented_ = context_.autoOrient && read_.orientation != 1;
  opened.image->GetDimensions(&out.width, &out.height);
  if (!CheckSize(out)) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height) * 4;
  std::string message;
  // One buffer for the read and the turned pixels: a second one, waited for while the first is
  // held, could wait forever.
  uint8_t* pixels = pixels_.Get(oriented_ ? bytes * 2 : bytes, message);
  if (pixels == nullptr) {
    Fail(out, Step::Read, message);
    return nullptr;
  }
  const HRESULT hr = opened.image->Import(pixels, static_cast<LONG>(bytes));
  const bool whole = CheckDamage(opened.image.Get(), hr, out);
  opened.image.Reset();  // closes the input before its name may be replaced
  if (FAILED(hr)) {
    if (out.cause.empty()) Fail(out, Step::Read, LikelyCause(Step::Read, hr, job.path));
    return nullptr;
  }
  return whole ? pixels : nullptr;
}

// What the decoder met: a failed read names the damage when it is known; a damaged read is
// kept to be said, or fails with --strict. False when the read must not be written.
bool Converter::CheckDamage(IUnknown* image, HRESULT imported, Outcome& out) {
  const FileDamage damage = AskFileDamage(image);
  if (damage.Recovered()) out.recovered = DamageText(damage, out.height);
  if (!damage.Damaged()) return true;
  const std::string text = DamageText(damage, out.height);
  if (FAILED(imported)) return Fail(out, Step::Read, text);
  if (context_.strict) return Fail(out, Step::Read, "damaged (--strict): " + text);
  out.damaged = text;
  return true;
}

// --max-pixels and the import interface's own limit, before any buffer exists.
bool Converter::CheckSize(Outcome& out) {
  if (out.width < 0 || out.height < 0)
    return Fail(out, Step::Read, "the header gives a negative size");
  const uint64_t count = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height);
  const std::string size = std::to_string(out.width) + " x " + std::to_string(out.height);
  if (context_.maxPixels != 0 && count > context_.maxPixels)
    return Fail(out, Step::Read,
                "the picture is " + size + " = " + std::to_string(count) +
                    " pixels, more than --max-pixels " + std::to_string(context_.maxPixels));
  if (count > kMaxImportBytes / 4)
    return Fail(out, Step::Read,
                "the picture is " + size + ", more than the importers' 2 GiB of pixels");
  return true;
}

// The read pixels turned upright into the second half of the buffer, the size following them.
const uint8_t* Converter::Orient(uint8_t* pixels, Outcome& out) {
  if (!oriented_) return pixels;
  const uint64_t bytes = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height) * 4;
  uint8_t* turned = pixels + bytes;
  vx::OrientInto(pixels, out.width, out.height, read_.orientation, turned);
  if (vx::OrientationSwapsAxes(read_.orientation)) std::swap(out.width, out.height);
  return turned;
}

HRESULT Converter::Export(const std::string& name, const uint8_t* pixels, const Outcome& out) {
  // Every file gives the exporter all kinds, so that nothing of the previous file stays.
  GiveFileMetadata(exporter_.Get(), MetadataToWrite(read_, context_.strip, oriented_));
  comrt::Bstr target(ToWide(name));
  return exporter_->Export(target.Get(), out.width, out.height, const_cast<uint8_t*>(pixels));
}

bool Converter::WriteFile(const Job& job, const uint8_t* pixels, Outcome& out) {
  const fs::path folder = job.output.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec)
      return Fail(out, Step::Write,
                  "cannot make the folder " + ShownText(folder.string()) + ": " + ec.message());
  }
  PrivateFolder temporary;
  std::string message;
  if (!temporary.Make(folder, message)) return Fail(out, Step::Write, message);
  const HRESULT hr = Export(temporary.FileName(), pixels, out);
  if (FAILED(hr)) return Fail(out, Step::Write, LikelyCause(Step::Write, hr, job.output.string()));
  if (!temporary.MoveTo(job.output.filename().string(), context_.overwrite, message))
    return Fail(out, Step::Write, message);
  return true;
}

bool Converter::WriteStandardOutput(const uint8_t* pixels, Outcome& out) {
  PrivateFolder spool;
  std::string message;
  if (!spool.Make(TemporaryFolder(), message)) return Fail(out, Step::Write, message);
  const HRESULT hr = Export(spool.FileName(), pixels, out);
  if (FAILED(hr)) return Fail(out, Step::Write, LikelyCause(Step::Write, hr, "-"));
  if (!CopyToStandardOutput(spool, message)) return Fail(out, Step::Write, message);
  return true;
}

}  // namespace cli
