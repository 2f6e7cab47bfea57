// vximgio info: format, size, alpha depth, how the samples are stored, and the metadata each
// image holds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/metadata/icc_profile.h"
#include "tools/commands.h"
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
  std::string file;
  std::string format;  // the key: "png"
  std::string formatName;
  std::string howRead;
  LONG width = 0, height = 0, alpha = 0;
  FileMetadata metadata;
  std::string profileDescription;
};

ImageInfo GatherInfo(const std::string& file, const OpenedImage& opened,
                     const std::vector<Format>& formats) {
  ImageInfo info;
  info.file = file;
  info.format = opened.format != nullptr ? opened.format->key() : ExtensionOf(file);
  info.formatName = opened.format != nullptr ? opened.format->name : info.format;
  // Standard input has no name to be read by; its content is all there is.
  if (file != "-") info.howRead = HowItWasRead(opened, formats, file);
  opened.image->GetDimensions(&info.width, &info.height);
  opened.image->GetAlphaDeep(&info.alpha);
  info.metadata = AskFileMetadata(opened.image.Get(), true);
  info.profileDescription = vx::IccProfileDescription(info.metadata.blocks.iccProfile);
  return info;
}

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
  if (!b.resolution.Known()) return text + "null";
  return text + "[" + DpiText(b.resolution.xPixelsPerMeter) + "," +
         DpiText(b.resolution.yPixelsPerMeter) + "]";
}

// "alpha" is the name earlier versions gave the alpha depth; it stays beside "alpha_bits".
std::string JsonLine(const ImageInfo& info) {
  const std::string alpha = std::to_string(info.alpha);
  return "{\"file\":" + JsonString(info.file) +
         ",\"ok\":true,\"format\":" + JsonString(info.format) +
         ",\"width\":" + std::to_string(info.width) + ",\"height\":" + std::to_string(info.height) +
         ",\"alpha\":" + alpha + ",\"alpha_bits\":" + alpha + JsonFacts(info) + JsonBlocks(info) +
         (info.howRead.empty() ? "" : ",\"read_as\":" + JsonString(info.howRead)) + "}";
}

std::string TextFacts(const FileMetadata& m) {
  if (!m.answered) return "";
  std::string text = "; " + std::string(ColorTypeName(m.colorType)) + ", " +
                     std::to_string(m.bitsPerChannel) + " bits per " +
                     (m.colorType == VXT_COLOR_PALETTE ? "index" : "channel");
  if (m.interlaced) text += ", interlaced";
  if (m.orientation != 1) text += ", orientation " + std::to_string(m.orientation);
  return text;
}

std::string TextBlocks(const ImageInfo& info) {
  const vx::ImageMetadata& b = info.metadata.blocks;
  std::string text;
  if (!b.iccProfile.empty()) {
    text += "; profile ";
    if (!info.profileDescription.empty()) text += "\"" + ShownText(info.profileDescription) + "\" ";
    text += "(" + std::to_string(b.iccProfile.size()) + " bytes)";
  }
  if (!b.exif.empty()) text += "; EXIF " + std::to_string(b.exif.size()) + " bytes";
  if (!b.xmp.empty()) text += "; XMP " + std::to_string(b.xmp.size()) + " bytes";
  if (b.resolution.Known())
    text += "; " + DpiText(b.resolution.xPixelsPerMeter) + " x " +
            DpiText(b.resolution.yPixelsPerMeter) + " dpi";
  return text;
}

std::string TextLine(const ImageInfo& info) {
  return ShownText(info.file) + ": " + info.formatName + ", " + std::to_string(info.width) + " x " +
         std::to_string(info.height) + ", alpha " + std::to_string(info.alpha) + " bits" +
         TextFacts(info.metadata) + TextBlocks(info) +
         (info.howRead.empty() ? "" : "; " + info.howRead);
}

std::string FailureLine(bool json, const std::string& file, const std::string& cause) {
  if (!json) return ShownText(file) + ": cannot open: " + cause;  // Error() adds "vximgio: "
  return "{\"file\":" + JsonString(file) + ",\"ok\":false,\"error\":" + JsonString(cause) + "}";
}

}  // namespace

int RunInfo(const Args& args) {
  bool json = false;
  const std::vector<Option> table = {
      {nullptr, "--json", nullptr, "one JSON object per file", SetFlag(json)}};
  CommandLine line;
  if (auto done = ReadCommandLine(
          "info", table, args, [&] { return InfoHelp(table); }, line))
    return *done;
  if (line.operands.empty()) return UsageError("info", "no files");
  if (std::count(line.operands.begin(), line.operands.end(), "-") > 1)
    return UsageError("info", "standard input can carry one image");
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  Reporter reporter(line.operands.size(), false, false);
  PrivateFolder spool;  // standard input, copied into a file the importers can open
  for (const std::string& file : line.operands) {
    std::string path = file;
    std::string spoolFailure;
    if (file == "-") {
      if (SpoolStandardInput(spool, spoolFailure)) path = spool.FileName();
    }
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
    const ImageInfo info = GatherInfo(file, opened, session.formats);
    reporter.Line(json ? JsonLine(info) : TextLine(info));
    reporter.Count(Result::Converted);
  }
  return reporter.AnyFailed() ? kExitFailed : kExitOk;
}

}  // namespace cli
