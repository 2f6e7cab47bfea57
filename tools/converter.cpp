#include "tools/converter.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "comrt/bstr.h"
#include "core/metadata/orientation.h"
#include "tools/damage_report.h"
#include "tools/image_opener.h"
#include "tools/module_registration.h"
#include "tools/pipe_spool.h"
#include "tools/private_folder.h"
#include "tools/settings_store.h"
#include "tools/srgb_conversion.h"
#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

// Returns false so that a check can record its cause and leave in one statement.
bool Fail(Outcome& out, Step step, std::string cause) {
  out.step = step;
  out.cause = std::move(cause);
  return false;
}

// Twice size on each side, within limit.
PictureSize Headroom(PictureSize size, PictureSize limit) {
  return {static_cast<int32_t>(std::min<int64_t>(limit.width, int64_t{size.width} * 2)),
          static_cast<int32_t>(std::min<int64_t>(limit.height, int64_t{size.height} * 2))};
}

// How the input stored its samples, for an exporter that chooses its own by them (a PNG
// palette for a palette input); an input that said nothing clears what the last one said.
void TellSource(IUnknown* exporter, const FileMetadata& read) {
  comrt::ComPtr<IZUZavezExportSource> source;
  if (FAILED(exporter->QueryInterface(IID_IZUZavezExportSource, source.PutVoid()))) return;
  if (!read.answered || FAILED(source->SetSourceFacts(read.bitsPerChannel, read.colorType, 0)))
    source->SetSourceFacts(0, VXT_COLOR_RGB, 0);
}

// The import interface counts the buffer in a signed 32-bit size.
constexpr uint64_t kMaxImportBytes = 0x7FFFFFFF;

ExportLimits AskLimits(IZUZavezExport* exporter) {
  ExportLimits limits;
  comrt::ComPtr<IZUZavezExportLimits> l;
  if (exporter->QueryInterface(IID_IZUZavezExportLimits, l.PutVoid()) != S_OK) return limits;
  LONG kept = 1;
  limits.known =
      l->GetAlphaKept(&kept) == S_OK && l->GetMaxSize(&limits.maxWidth, &limits.maxHeight) == S_OK;
  limits.alphaKept = kept != 0;
  return limits;
}

// The file a link at output leads to (output itself when it is no link); false with the
// reason when the link leads nowhere.
bool ResolveOutputLink(const fs::path& output, fs::path& target, std::string& message) {
  struct stat st {};
  if (::lstat(output.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  std::error_code ec;
  target = fs::canonical(output, ec);
  if (!ec) return true;
  message = "the output is a link to nothing (a dangling link); nothing was written";
  return false;
}

// Why an export failed: the file system's own reason (no space left, a quota, a failing
// device) when it has one, else what is left once the picture's size was checked against the
// exporter's limits.
std::string WriteFailure(HRESULT hr, const PrivateFolder& temporary) {
  if (hr == E_OUTOFMEMORY) return "out of memory";
  std::string trouble = temporary.WriteTrouble();
  if (!trouble.empty()) return trouble;
  return "the exporter could not write it (" + HresultText(hr) + ")";
}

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
    comrt::ComPtr<IZUZavezExtraSettings> extra;
    if (SUCCEEDED(hr) &&
        SUCCEEDED(exporter_->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid())))
      hr = extra->LoadExtraSettings(stream.Get());  // right after the record
  }
  if (FAILED(hr)) message = "cannot create the exporter (" + HresultText(hr) + ")";
  if (SUCCEEDED(hr)) limits_ = AskLimits(exporter_.Get());
  return SUCCEEDED(hr);
}

// Exceptions become failed outcomes here, so one bad file does not end the batch. The step passed
// on is the one Run had reached.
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
  const uint8_t* pixels = Orient(const_cast<uint8_t*>(Fit(read, out)), out);
  if (pixels == nullptr) return;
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
  if (!Overwrites(job) && ::lstat(job.output.c_str(), &st) == 0)
    return Fail(out, Step::Write, "the output exists (use --overwrite to replace it)");
  const fs::path folder = job.output.parent_path();
  std::error_code ec;
  if (!job.makeFolder && !folder.empty() && !fs::is_directory(folder, ec))
    return Fail(out, Step::Write,
                ShownText(folder.string()) +
                    (fs::exists(folder, ec) ? " is not a folder" : ": no such folder") +
                    " (-o makes no folder; -d DIR does)");
  return true;
}

bool Converter::Overwrites(const Job& job) const { return context_.overwrite || job.replaceEmpty; }

uint8_t* Converter::ReadPixels(const Job& job, Outcome& out) {
  const std::vector<Format>& formats = context_.session.formats;
  OpenedImage opened = OpenImage(context_.session.queries, formats, job.path, job.readAs);
  if (!opened.image) {
    Fail(out, Step::Open, OpenFailureCause(opened.hr, job.path, formats));
    return nullptr;
  }
  // An image on standard input has no name to read it by: its content is all there is.
  if (job.name != "-") out.howRead = HowItWasRead(opened, formats, job.path);
  out.step = Step::Read;
  NoteWhatTheInputHolds(opened.image.Get(), out);
  inSrgb_ = !context_.plainCmyk && AskCmykThroughProfile(opened.image.Get());
  opened.image->GetDimensions(&out.width, &out.height);
  if (!CheckSize(out) || !PlanFit(opened.image.Get(), out) || !CheckFits(out)) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height) * 4;
  std::string message;
  // One buffer for the read, scaled and turned pixels: a second one, waited for while the first
  // is held, could wait forever.
  uint8_t* pixels = pixels_.Get(BufferBytes(), message);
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
  if (!whole) return nullptr;
  if (limits_.known && !limits_.alphaKept && alphaDeep_ > 0)
    NoteAlpha(pixels, bytes / 4, out.dropped);
  ConvertColours(pixels, out);
  return pixels;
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

// CMYK came through its profile already; --to-srgb does the same for RGB and grey files.
void Converter::ConvertColours(uint8_t* pixels, const Outcome& out) {
  if (!context_.toSrgb || inSrgb_ || read_.blocks.iccProfile.empty()) return;
  const uint64_t count = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height);
  inSrgb_ = ConvertToSrgb(pixels, count, read_.blocks.iccProfile);
}

// The facts, metadata, frames and alpha depth, before any pixel is read.
void Converter::NoteWhatTheInputHolds(IZUZavezImport* image, Outcome& out) {
  read_ = AskFileMetadata(image, !context_.strip || context_.toSrgb);
  oriented_ = context_.autoOrient && read_.orientation != 1;
  alphaDeep_ = 0;
  image->GetAlphaDeep(&alphaDeep_);
  if (read_.answered) NoteDepth(read_.bitsPerChannel, out.dropped);
  const FrameCount frames = AskFrameCount(image);
  frames.pages ? NotePages(frames.count, out.dropped) : NoteFrames(frames.count, out.dropped);
}

// The exporter's limits, on the sides the output will have (fitted, and turned with
// --auto-orient).
bool Converter::CheckFits(Outcome& out) {
  if (!limits_.known) return true;
  const bool swap = oriented_ && vx::OrientationSwapsAxes(read_.orientation);
  const LONG width = swap ? fitted_.height : fitted_.width;
  const LONG height = swap ? fitted_.width : fitted_.height;
  if (width <= limits_.maxWidth && height <= limits_.maxHeight) return true;
  return Fail(out, Step::Write,
              "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                  ", larger than " + context_.format.name + " hold (at most " +
                  std::to_string(limits_.maxWidth) + " x " + std::to_string(limits_.maxHeight) +
                  ")");
}

// --max-pixels and the import interface's own limit, before any buffer exists.
bool Converter::CheckSize(Outcome& out) {
  if (out.width < 0 || out.height < 0)
    return Fail(out, Step::Read, "the header gives a negative size");
  // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass both limits.
  const uint64_t count = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height);
  const std::string size = std::to_string(out.width) + " x " + std::to_string(out.height);
  if (context_.maxPixels != 0 && count > context_.maxPixels)
    return Fail(out, Step::Read,
                "the picture is " + size + " = " + std::to_string(count) +
                    " pixels, more than --max-pixels " + std::to_string(context_.maxPixels));
  // At 4 bytes a pixel the limit is 536870911 pixels: 23170 x 23170 passes and 23171 x 23171 does
  // not. It matters when --max-pixels is 0 or set above that.
  if (count > kMaxImportBytes / 4)
    return Fail(out, Step::Read,
                "the picture is " + size + ", more than the importers' 2 GiB of pixels");
  return true;
}

// The box holds the upright picture; the importer and the resampler work on the stored one.
bool Converter::PlanFit(IZUZavezImport* image, Outcome& out) {
  stored_ = delivered_ = fitted_ = {out.width, out.height};
  if (!context_.fit.given()) return true;
  const bool swapped = oriented_ && vx::OrientationSwapsAxes(read_.orientation);
  PictureSize upright = swapped ? PictureSize{out.height, out.width} : stored_;
  upright = FitInto(context_.fit, upright);
  fitted_ = swapped ? PictureSize{upright.height, upright.width} : upright;
  if (fitted_ == stored_) return true;
  comrt::ComPtr<IZUZavezScaledImport> scaled;
  if (image->QueryInterface(IID_IZUZavezScaledImport, scaled.PutVoid()) != S_OK) return true;
  // The decoders' own shrinking (JPEG's DCT scaling above all) is cruder than the resampler:
  // as vips does, the last factor of two is left to the resampler.
  const PictureSize wanted = Headroom(fitted_, stored_);
  PictureSize got;
  const HRESULT hr = scaled->RequestSize(wanted.width, wanted.height, &got.width, &got.height);
  if (FAILED(hr))
    return Fail(out, Step::Read, "the importer cannot scale it (" + HresultText(hr) + ")");
  if (got.width < fitted_.width || got.height < fitted_.height || got.width > stored_.width ||
      got.height > stored_.height)
    return Fail(out, Step::Read,
                "the importer offers " + std::to_string(got.width) + " x " +
                    std::to_string(got.height) + " for a request of " +
                    std::to_string(fitted_.width) + " x " + std::to_string(fitted_.height));
  delivered_ = got;
  out.width = got.width;
  out.height = got.height;
  return true;
}

uint64_t Converter::BufferBytes() const {
  const auto bytes = [](PictureSize s) {
    return static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height) * 4;
  };
  if (fitted_ == delivered_) return oriented_ ? 2 * bytes(delivered_) : bytes(delivered_);
  const uint64_t scratch = Resampler::ScratchBytes(delivered_.width, fitted_.width, fitted_.height);
  // The turned pixels may take the scratch's place once the scaling is done.
  return bytes(delivered_) + bytes(fitted_) + std::max(scratch, oriented_ ? bytes(fitted_) : 0);
}

const uint8_t* Converter::Fit(uint8_t* pixels, Outcome& out) {
  if (fitted_ == delivered_) return pixels;
  uint8_t* scaled =
      pixels + static_cast<size_t>(delivered_.width) * static_cast<size_t>(delivered_.height) * 4;
  uint8_t* scratch =
      scaled + static_cast<size_t>(fitted_.width) * static_cast<size_t>(fitted_.height) * 4;
  out.step = Step::Read;
  if (!resampler_.Scale(pixels, delivered_.width, delivered_.height, scaled, fitted_.width,
                        fitted_.height, scratch)) {
    Fail(out, Step::Read,
         "the picture cannot be scaled to " + std::to_string(fitted_.width) + " x " +
             std::to_string(fitted_.height));
    return nullptr;
  }
  out.width = fitted_.width;
  out.height = fitted_.height;
  return scaled;
}

// The pixels turned upright into the buffer after them, the size following them.
const uint8_t* Converter::Orient(uint8_t* pixels, Outcome& out) {
  if (pixels == nullptr || !oriented_) return pixels;
  const uint64_t bytes = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height) * 4;
  uint8_t* turned = pixels + bytes;
  vx::OrientInto(pixels, out.width, out.height, read_.orientation, turned);
  if (vx::OrientationSwapsAxes(read_.orientation)) std::swap(out.width, out.height);
  return turned;
}

HRESULT Converter::Export(const std::string& name, const uint8_t* pixels, Outcome& out) {
  // Every file gives the exporter all kinds, so that nothing of the previous file stays.
  vx::ImageMetadata metadata = MetadataToWrite(read_, context_.strip, oriented_, inSrgb_);
  metadata.resolution = ScaledResolution(metadata.resolution, stored_, fitted_);
  // Turned a quarter, the picture's across is the file's down.
  if (oriented_ && vx::OrientationSwapsAxes(read_.orientation))
    std::swap(metadata.resolution.xPixelsPerMeter, metadata.resolution.yPixelsPerMeter);
  std::vector<MetadataRefusal> refused;
  GiveFileMetadata(exporter_.Get(), metadata, &refused);
  NoteMetadata(refused, context_.format.name, read_.orientation, oriented_, out.dropped);
  TellSource(exporter_.Get(), read_);
  comrt::Bstr target(ToWide(name));
  return exporter_->Export(target.Get(), out.width, out.height, const_cast<uint8_t*>(pixels));
}

bool Converter::WriteFile(const Job& job, const uint8_t* pixels, Outcome& out) {
  std::string message;
  // A link is written through to its target, as cp does; the target's folder holds the
  // temporary, so that the move into place stays within one file system.
  fs::path target = job.output;
  if (Overwrites(job) && !ResolveOutputLink(job.output, target, message))
    return Fail(out, Step::Write, message);
  const fs::path folder = target.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec)
      return Fail(out, Step::Write,
                  "cannot make the folder " + ShownText(folder.string()) + ": " + ec.message());
  }
  PrivateFolder temporary;
  if (!temporary.Make(folder, message)) return Fail(out, Step::Write, message);
  const HRESULT hr = Export(temporary.FileName(), pixels, out);
  if (FAILED(hr)) return Fail(out, Step::Write, WriteFailure(hr, temporary));
  if (!temporary.MoveTo(target.filename().string(), Overwrites(job), message))
    return Fail(out, Step::Write, message);
  return true;
}

bool Converter::WriteStandardOutput(const uint8_t* pixels, Outcome& out) {
  PrivateFolder spool;
  std::string message;
  if (!spool.Make(TemporaryFolder(), message)) return Fail(out, Step::Write, message);
  const HRESULT hr = Export(spool.FileName(), pixels, out);
  if (FAILED(hr)) return Fail(out, Step::Write, WriteFailure(hr, spool));
  if (!CopyToStandardOutput(spool, message)) return Fail(out, Step::Write, message);
  return true;
}

}  // namespace cli
