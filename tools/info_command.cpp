// vximgio info: format, size, alpha depth, how the samples are stored, and the metadata each
// image holds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/metadata/icc_profile.h"
#include "tools/commands.h"
#include "tools/damage_report.h"
#include "tools/file_metadata.h"
#include "tools/format_table.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/image_opener.h"
#include "tools/module_registration.h"
#include "tools/pipe_spool.h"
#include "tools/report.h"
#include "tools/text_escape.h"

namespace cli {

namespace {

// What one line says of a file that opened.
struct ImageInfo {
  // As given on the command line, so "-" for standard input and not the spooled copy's name.
  std::string file;
  std::string format;  // the key: "png"
  std::string formatName;
  std::string howRead;
  LONG width = 0, height = 0, alpha = 0;
  FileMetadata metadata;
  std::string profileDescription;
  bool verified = false;  // --verify: the pixels were decoded
  FileDamage damage;
  LONG pages = 0;  // a document's pages, when it holds more than one
};

// Expects opened.image to be set; RunInfo skips files that did not open. The verified and damage
// fields keep their defaults here and are filled in by RunInfo after a successful --verify.
ImageInfo GatherInfo(const std::string& file, const OpenedImage& opened,
                     const std::vector<Format>& formats) {
  ImageInfo info;
  info.file = file;
  // When the reading format is not known, the extension stands in for both key and name.
  info.format = opened.format != nullptr ? opened.format->key() : ExtensionOf(file);
  info.formatName = opened.format != nullptr ? opened.format->name : info.format;
  // Standard input has no name to be read by; its content is all there is.
  if (file != "-") info.howRead = HowItWasRead(opened, formats, file);
  opened.image->GetDimensions(&info.width, &info.height);
  opened.image->GetAlphaDeep(&info.alpha);
  info.metadata = AskFileMetadata(opened.image.Get(), true);
  // A transparency table or key colour makes pixels less than opaque without an alpha channel.
  if (info.metadata.alphaBits > info.alpha) info.alpha = info.metadata.alphaBits;
  info.profileDescription = vx::IccProfileDescription(info.metadata.blocks.iccProfile);
  const FrameCount frames = AskFrameCount(opened.image.Get());
  // A single page, or frames that are not pages, leaves 0, which the output lines take as nothing
  // to say.
  if (frames.pages && frames.count > 1) info.pages = frames.count;
  return info;
}

// There is no default case, so a compiler can warn about an enumerator left out; a value outside
// the enum passes the switch and gives "unknown".
const char* ColorTypeName(tagVXT_COLOR_TYPE type) {
  switch (type) {
    case VXT_COLOR_GRAY:
      return "gray";
    case VXT_COLOR_GRAY_ALPHA:
      return "gray+alpha";
    case VXT_COLOR_RGB:
      return "rgb";
    case VXT_COLOR_RGBA:
      return "rgba";
    case VXT_COLOR_PALETTE:
      return "palette";
    case VXT_COLOR_CMYK:
      return "cmyk";
    case VXT_COLOR_YCCK:
      return "ycck";
  }
  return "unknown";
}

// Dots per inch: whole when the file's pixels per metre are a whole number of dots per inch
// as JFIF and most tools store them (2835 is 72), else to two places.
std::string DpiText(int32_t pixelsPerMeter) {
  // An inch is 0.0254 m. 2835 gives 72.009, rounded to 72, and 72 / 0.0254 rounds back to 2835, so
  // "72" is printed. 3000 gives 76.2; 76 comes back as 2992, not 3000, so "76.20" is printed.
  const double dpi = pixelsPerMeter * 0.0254;
  const long whole = std::lround(dpi);
  char text[32];
  if (std::lround(static_cast<double>(whole) / 0.0254) == pixelsPerMeter) {
    std::snprintf(text, sizeof text, "%ld", whole);
  } else {
    std::snprintf(text, sizeof text, "%.2f", dpi);
  }
  return text;
}

// Returns a fragment that opens with a comma, as the other Json helpers do, to be appended after
// keys already written. When the metadata was not answered the facts are null, but orientation is
// still a number: 1, upright.
std::string JsonFacts(const ImageInfo& info) {
  const FileMetadata& m = info.metadata;
  if (!m.answered)
    return ",\"bits_per_channel\":null,\"color_type\":null,\"interlaced\":null,\"orientation\":1";
  return ",\"bits_per_channel\":" + std::to_string(m.bitsPerChannel) + ",\"color_type\":\"" +
         ColorTypeName(m.colorType) + "\",\"interlaced\":" + (m.interlaced ? "true" : "false") +
         ",\"orientation\":" + std::to_string(m.orientation);
}

std::string JsonBlocks(const ImageInfo& info) {
  const vx::ImageMetadata& b = info.metadata.blocks;
  std::string text = ",\"icc_bytes\":" + std::to_string(b.iccProfile.size());
  if (!info.profileDescription.empty())
    text += ",\"icc_description\":" + JsonString(info.profileDescription);
  text += ",\"exif_bytes\":" + std::to_string(b.exif.size()) +
          ",\"xmp_bytes\":" + std::to_string(b.xmp.size()) + ",\"dpi\":";
  // The dpi key is present in either case: null when unknown, else an array of x and y as unquoted
  // numbers.
  if (!b.resolution.Known()) return text + "null";
  return text + "[" + DpiText(b.resolution.xPixelsPerMeter) + "," +
         DpiText(b.resolution.yPixelsPerMeter) + "]";
}

// The kinds beyond the first four: IPTC's size and the text entries in file order, as a list
// since a keyword may come more than once.
std::string JsonMoreBlocks(const ImageInfo& info) {
  const vx::ImageMetadata& b = info.metadata.blocks;
  std::string text = ",\"iptc_bytes\":" + std::to_string(b.iptc.size()) + ",\"text\":[";
  for (size_t i = 0; i < b.text.size(); ++i) {
    text += (i == 0 ? "{\"keyword\":" : ",{\"keyword\":") + JsonString(b.text[i].keyword) +
            ",\"text\":" + JsonString(b.text[i].text) + "}";
  }
  return text + "]";
}

// Without --verify no key is written, so a missing "whole" means unchecked, not damaged. A
// recovered fault alone leaves "whole" true and adds its own key.
std::string JsonDamage(const ImageInfo& info) {
  if (!info.verified) return "";
  const FileDamage& d = info.damage;
  std::string text = std::string(",\"whole\":") + (d.Damaged() ? "false" : "true");
  if (d.Damaged()) text += ",\"damaged\":" + JsonString(DamageText(d, info.height));
  if (d.Recovered()) text += ",\"recovered\":" + JsonString(DamageText(d, info.height));
  return text;
}

// Damage is tested first, so a file with both kinds of finding is reported as damaged; JsonDamage
// tests the two separately.
std::string TextDamage(const ImageInfo& info) {
  if (!info.verified) return "";
  if (info.damage.Damaged()) return "; damaged: " + DamageText(info.damage, info.height);
  if (info.damage.Recovered()) return "; whole, though " + DamageText(info.damage, info.height);
  return "; whole";
}

// "alpha" is the name earlier versions gave the alpha depth; it stays beside "alpha_bits".
std::string JsonLine(const ImageInfo& info) {
  const std::string alpha = std::to_string(info.alpha);
  // The pages and read_as keys appear only when there is something to say, so a reader must treat
  // them as optional.
  return "{\"file\":" + JsonString(info.file) +
         ",\"ok\":true,\"format\":" + JsonString(info.format) +
         ",\"width\":" + std::to_string(info.width) + ",\"height\":" + std::to_string(info.height) +
         ",\"alpha\":" + alpha + ",\"alpha_bits\":" + alpha + JsonFacts(info) + JsonBlocks(info) +
         JsonMoreBlocks(info) + (info.pages > 0 ? ",\"pages\":" + std::to_string(info.pages) : "") +
         (info.howRead.empty() ? "" : ",\"read_as\":" + JsonString(info.howRead)) +
         JsonDamage(info) + "}";
}

// Interlacing and an orientation other than 1 are named only when present, and progressive is not
// shown unless interlaced is set too. For palette images the bits are those of an index, not of a
// colour channel.
std::string TextFacts(const FileMetadata& m) {
  if (!m.answered) return "";
  std::string text = "; " + std::string(ColorTypeName(m.colorType)) + ", " +
                     std::to_string(m.bitsPerChannel) + " bits per " +
                     (m.colorType == VXT_COLOR_PALETTE ? "index" : "channel");
  if (m.interlaced) text += m.progressive ? ", progressive" : ", interlaced";
  if (m.orientation != 1) text += ", orientation " + std::to_string(m.orientation);
  return text;
}

// Each part brings its own "; " in front, so an absent block leaves no stray separator.
std::string TextBlocks(const ImageInfo& info) {
  const vx::ImageMetadata& b = info.metadata.blocks;
  std::string text;
  if (!b.iccProfile.empty()) {
    text += "; profile ";
    // The description comes from the file, so it goes through ShownText before it is shown, as do
    // the text keywords below.
    if (!info.profileDescription.empty()) text += "\"" + ShownText(info.profileDescription) + "\" ";
    text += "(" + std::to_string(b.iccProfile.size()) + " bytes)";
  }
  if (!b.exif.empty()) text += "; EXIF " + std::to_string(b.exif.size()) + " bytes";
  if (!b.xmp.empty()) text += "; XMP " + std::to_string(b.xmp.size()) + " bytes";
  if (b.resolution.Known())
    text += "; " + DpiText(b.resolution.xPixelsPerMeter) + " x " +
            DpiText(b.resolution.yPixelsPerMeter) + " dpi";
  if (!b.iptc.empty()) text += "; IPTC " + std::to_string(b.iptc.size()) + " bytes";
  // Only the keywords are listed; the contents of the entries are in the JSON output.
  if (!b.text.empty()) {
    text += "; text";
    for (size_t i = 0; i < b.text.size(); ++i)
      text += (i == 0 ? " " : ", ") + ShownText(b.text[i].keyword);
  }
  return text;
}

std::string TextLine(const ImageInfo& info) {
  return ShownText(info.file) + ": " + info.formatName + ", " + std::to_string(info.width) + " x " +
         std::to_string(info.height) + ", alpha " + std::to_string(info.alpha) + " bits" +
         TextFacts(info.metadata) +
         (info.pages > 0 ? "; " + std::to_string(info.pages) + " pages" : "") + TextBlocks(info) +
         (info.howRead.empty() ? "" : "; " + info.howRead) + TextDamage(info);
}

std::string FailureLine(bool json, const std::string& file, const std::string& cause) {
  if (!json) return ShownText(file) + ": cannot open: " + cause;  // Error() adds "vximgio: "
  return "{\"file\":" + JsonString(file) + ",\"ok\":false,\"error\":" + JsonString(cause) + "}";
}

// --verify on a file whose pixels cannot be read.
std::string ReadFailureLine(bool json, const std::string& file, const std::string& cause) {
  if (!json) return ShownText(file) + ": cannot read: " + cause;
  // The step key tells this apart from FailureLine's failure to open, which has none.
  return "{\"file\":" + JsonString(file) +
         ",\"ok\":false,\"step\":\"read\",\"error\":" + JsonString(cause) + "}";
}

}  // namespace

// Each operand is handled by itself: a file that fails is reported and counted, and the loop goes
// on to the next. The usage checks come before OpenSession, which may change the registry.
int RunInfo(const Args& args) {
  bool json = false;
  bool verify = false;
  const std::vector<Option> table = {
      {nullptr, "--json", nullptr, "one JSON object per file", SetFlag(json)},
      {nullptr, "--verify", nullptr, "decode the pixels and say whether they are whole",
       SetFlag(verify)}};
  CommandLine line;
  if (auto done = ReadCommandLine(
          "info", table, args, [&] { return InfoHelp(table); }, line))
    return *done;
  if (line.operands.empty()) return UsageError("info", "no files");
  // Standard input can be read through only once, so a second "-" is refused before any work is
  // done.
  if (std::count(line.operands.begin(), line.operands.end(), "-") > 1)
    return UsageError("info", "standard input can carry one image");
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  Reporter reporter(line.operands.size(), false, false);
  // Declared outside the loop, it outlives each image opened from it.
  PrivateFolder spool;  // standard input, copied into a file the importers can open
  for (const std::string& file : line.operands) {
    // path is what gets opened and file is what gets shown; they differ for standard input.
    std::string path = file;
    std::string spoolFailure;
    if (file == "-") {
      if (SpoolStandardInput(spool, spoolFailure)) path = spool.FileName();
    }
    // After a spool failure nothing is opened: the default OpenedImage has an empty image and
    // takes the failure branch below, with spoolFailure as the cause.
    const OpenedImage opened = spoolFailure.empty()
                                   ? OpenImage(session.queries, session.formats, path, nullptr)
                                   : OpenedImage{};
    if (!opened.image) {
      const std::string cause =
          spoolFailure.empty() ? OpenFailureCause(opened.hr, path, session.formats) : spoolFailure;
      if (json) {
        reporter.Line(FailureLine(true, file, cause));
      } else {
        reporter.Error(FailureLine(false, file, cause));
      }
      reporter.Count(Result::Failed);
      continue;
    }
    ImageInfo info = GatherInfo(file, opened, session.formats);
    if (verify) {
      // An image that opened may still have unreadable pixels; that counts as a failure, and the
      // file gets no information line.
      const Verification v = VerifyImage(opened.image.Get());
      if (!v.read) {
        const std::string line = ReadFailureLine(json, file, v.failure);
        json ? reporter.Line(line) : reporter.Error(line);
        reporter.Count(Result::Failed);
        continue;
      }
      info.verified = true;
      info.damage = v.damage;
      // A damaged file is counted here and again as Converted below, since its pixels could be
      // read.
      if (v.damage.Damaged()) reporter.CountDamaged();
    }
    reporter.Line(json ? JsonLine(info) : TextLine(info));
    reporter.Count(Result::Converted);
  }
  // Failure outranks damage: with one failed and one damaged file the status is kExitFailed.
  if (reporter.AnyFailed()) return kExitFailed;
  return reporter.AnyDamaged() ? kExitDamaged : kExitOk;
}

}  // namespace cli
