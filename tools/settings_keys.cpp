/*
 * Turns KEY=VALUE text into typed settings and moves them in and out of exporters through COM
 * interfaces. A constant table gives each key its formats, kind of value, range and help text;
 * ParseSetting checks the text against it and yields a key with a LONG. ApplySetting then asks the
 * exporter which settings interfaces it answers and calls the matching setter, and
 * DescribeSettings makes the same kind of enquiry to read the values back. The table does not
 * drive those two functions, so a key has to be known in both places. Nothing here keeps state
 * between calls.
 */
#include "tools/settings_keys.h"

#include <cstdlib>

#include "comrt/com_ptr.h"

namespace cli {

namespace {

// Selects how ParseSetting reads the text. Each kind ends up as a LONG, so the one range check
// afterwards serves them all.
enum class Kind { Number, Boolean, Dct, PngColor, PngFilter };

// The format field can name several formats, separated by single spaces, and FormatsOfKey splits
// it. Both min and max are allowed values. The help text is used twice: in the help list and in
// the message for a bad value.
struct KeyInfo {
  const char* key;
  const char* format;  // format key
  Kind kind;
  LONG min, max;
  const char* help;
};

// A new row only makes a key parse; ApplySetting still needs a branch for it, or it returns false,
// and DescribeSettings needs one to show it. Keys must be unique because Find stops at the first
// match, so a key shared by two formats, such as quality or depth, has one row and one range for
// both.
const KeyInfo kKeys[] = {
    {"quality", "jpg webp", Kind::Number, 0, 100, "JPEG and WebP quality, 0-100 (default 75)"},
    {"dct", "jpg", Kind::Dct, 0, 2, "JPEG DCT method: islow, ifast or float (default islow)"},
    {"smoothing", "jpg", Kind::Number, 0, 100, "JPEG smoothing factor, 0-100 (default 0)"},
    {"baseline", "jpg", Kind::Boolean, 0, 1,
     "JPEG baseline-compatible tables, on/off (default on)"},
    {"grayscale", "jpg", Kind::Boolean, 0, 1, "JPEG grayscale output, on/off (default off)"},
    {"progressive", "jpg", Kind::Boolean, 0, 1, "JPEG progressive scans, on/off (default off)"},
    {"optimize", "jpg", Kind::Boolean, 0, 1, "JPEG optimized Huffman tables, on/off (default off)"},
    {"depth", "bmp tga", Kind::Number, 16, 32,
     "BMP and Targa bits per pixel: 16, 24 or 32 (default 32)"},
    {"rle", "tga", Kind::Boolean, 0, 1, "Targa run-length coding, on/off (default off)"},
    {"level", "png", Kind::Number, 0, 9, "PNG compression level, 0-9 (default 6)"},
    {"interlaced", "png", Kind::Boolean, 0, 1, "PNG Adam7 interlacing, on/off (default off)"},
    {"colortype", "png", Kind::PngColor, 0, 5,
     "PNG colour type: auto, gray, gray+alpha, rgb, rgba or palette (default auto: what the "
     "picture needs)"},
    {"filter", "png", Kind::PngFilter, 0, 5,
     "PNG row filter: adaptive, none, sub, up, average or paeth (default adaptive)"},
    {"lossless", "webp", Kind::Boolean, 0, 1, "WebP without loss, on/off (default off)"},
    {"method", "webp", Kind::Number, 0, 6,
     "WebP compression method, 0 (fastest) to 6 (smallest) (default 4)"},
};

// The match is exact and case-sensitive. The result points into the constant table, so it stays
// valid for the whole run; null means the key is unknown.
const KeyInfo* Find(const std::string& key) {
  for (const KeyInfo& k : kKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

// Only these lower-case spellings count, so "On" is refused. An empty value matches none of them
// and is refused too.
std::optional<LONG> ParseBoolean(const std::string& v) {
  if (v == "1" || v == "on" || v == "yes" || v == "true") return 1;
  if (v == "0" || v == "off" || v == "no" || v == "false") return 0;
  return std::nullopt;
}

// Nine characters hold at most 999999999, which fits a 32-bit LONG, so the conversion cannot
// overflow. The whole text must be used up: for "75x" the end pointer stops at the x and the value
// is refused. A minus sign does parse, so "-5" is turned away later by the range check.
std::optional<LONG> ParseNumber(const std::string& v) {
  if (v.empty() || v.size() > 9) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (*end != 0) return std::nullopt;
  return static_cast<LONG>(n);
}

// A value that is neither ifast nor float is shown as islow, unlike NameOf, which shows "?" for a
// value it does not know.
const char* DctName(LONG v) {
  switch (v) {
    case VXT_DCT_IFAST:
      return "ifast";
    case VXT_DCT_FLOAT:
      return "float";
    default:
      return "islow";
  }
}

// Any nonzero value counts as on, not just 1.
const char* OnOff(LONG v) { return v != 0 ? "on" : "off"; }

// In the order of tagVXT_PNG_COLOR and tagVXT_PNG_FILTER.
const char* const kColorNames[] = {"auto", "gray", "gray+alpha", "rgb", "rgba", "palette"};
// A name's position is the number stored in the Setting, so "paeth" is 5. The upper limits of the
// colortype and filter rows in kKeys must follow when a name is added to either array.
const char* const kFilterNames[] = {"adaptive", "none", "sub", "up", "average", "paeth"};

// The array's length is deduced, so the loop follows the array when it grows. Only names are
// accepted: "rgb" gives 3, but the text "3" is refused.
template <size_t N>
std::optional<LONG> ParseName(const char* const (&names)[N], const std::string& v) {
  for (size_t i = 0; i < N; ++i) {
    if (v == names[i]) return static_cast<LONG>(i);
  }
  return std::nullopt;
}

// The inverse of ParseName. The bounds are tested before the array is read, so an exporter that
// reports an unexpected number yields "?" and not a read past the end.
template <size_t N>
const char* NameOf(const char* const (&names)[N], LONG v) {
  return v >= 0 && static_cast<size_t>(v) < N ? names[v] : "?";
}

// The second PNG settings interface's keys; false for any other key or exporter.
bool ApplyPngChoice(IUnknown* exporter, const Setting& s) {
  // The key is tested first, so other keys cost no interface query. A setter that fails also gives
  // false; ApplySetting then tries its other interfaces, none of which takes these two keys, and
  // ends in false as well.
  if (s.key != "colortype" && s.key != "filter") return false;
  comrt::ComPtr<IPngExportCtrl2> png;
  if (FAILED(exporter->QueryInterface(IID_IPngExportCtrl2, png.PutVoid()))) return false;
  if (s.key == "colortype")
    return SUCCEEDED(png->put_ColorType(static_cast<tagVXT_PNG_COLOR>(s.value)));
  return SUCCEEDED(png->put_Filter(static_cast<tagVXT_PNG_FILTER>(s.value)));
}

// The result starts with a space because DescribeSettings appends it straight to the level and
// interlaced text. An exporter without this interface adds nothing.
std::string DescribePngChoices(IUnknown* exporter) {
  comrt::ComPtr<IPngExportCtrl2> png;
  if (FAILED(exporter->QueryInterface(IID_IPngExportCtrl2, png.PutVoid()))) return {};
  // These starting values are what gets shown if a getter leaves its argument untouched.
  tagVXT_PNG_COLOR color = VXT_PNG_COLOR_RGBA;
  tagVXT_PNG_FILTER filter = VXT_PNG_FILTER_ADAPTIVE;
  png->get_ColorType(&color);
  png->get_Filter(&filter);
  return std::string(" colortype=") + NameOf(kColorNames, color) +
         " filter=" + NameOf(kFilterNames, filter);
}

}  // namespace

std::optional<Setting> ParseSetting(const std::string& text, std::string& message) {
  // Without an "=" the position is npos and the key becomes the whole text, so a bare "quality" is
  // found in the table; the second half of the test below is what refuses it. Only the first "="
  // splits, and any later one belongs to the value.
  const size_t eq = text.find('=');
  const std::string key = text.substr(0, eq);
  const KeyInfo* info = Find(key);
  if (info == nullptr || eq == std::string::npos) {
    message = "unknown setting '" + text + "' (see `vximgio convert --help`)";
    return std::nullopt;
  }
  const std::string value = text.substr(eq + 1);
  std::optional<LONG> parsed;
  switch (info->kind) {
    case Kind::Boolean:
      parsed = ParseBoolean(value);
      break;
    case Kind::Dct:
      // Takes a name or its number, so dct=ifast and dct=1 mean the same. A number such as 3
      // parses here and is refused by the range check.
      parsed = value == "islow"   ? 0
               : value == "ifast" ? 1
               : value == "float" ? 2
                                  : ParseNumber(value);
      break;
    case Kind::Number:
      parsed = ParseNumber(value);
      break;
    case Kind::PngColor:
      parsed = ParseName(kColorNames, value);
      break;
    case Kind::PngFilter:
      parsed = ParseName(kFilterNames, value);
      break;
  }
  // The range 16 to 32 alone would let 20 through, so depth is also held to its three exact
  // values.
  const bool depthOk =
      key != "depth" || (parsed && (*parsed == 16 || *parsed == 24 || *parsed == 32));
  // The test for a missing value must stay first, since the comparisons after it read the value.
  // For example, level=10 parses but exceeds the maximum of 9, and the message quotes the help
  // text with the permitted range.
  if (!parsed || *parsed < info->min || *parsed > info->max || !depthOk) {
    message = "bad value for " + key + ": '" + value + "' (" + info->help + ")";
    return std::nullopt;
  }
  return Setting{key, *parsed};
}

std::vector<std::string> FormatsOfKey(const std::string& key) {
  std::vector<std::string> out;
  if (const KeyInfo* info = Find(key)) {
    std::string formats = info->format;
    size_t start = 0;
    // For "jpg webp" the first space is at 3, giving "jpg" and a new start of 4; no further space
    // is found, so the end becomes 8 and "webp" follows. The start is then 9 and the loop ends. An
    // unknown key never gets here and returns an empty list.
    while (start < formats.size()) {
      size_t end = formats.find(' ', start);
      if (end == std::string::npos) end = formats.size();
      out.push_back(formats.substr(start, end - start));
      start = end + 1;
    }
  }
  return out;
}

// The exporter's interfaces decide where a shared key goes: quality reaches the WebP setter if
// that interface answers, otherwise the JPEG one. A key that a block does not know falls through
// to the next. False therefore means either that no interface took the key or that its setter
// failed.
bool ApplySetting(IUnknown* exporter, const Setting& s) {
  if (ApplyPngChoice(exporter, s)) return true;
  comrt::ComPtr<IWebpExportCtrl> webp;
  if (SUCCEEDED(exporter->QueryInterface(IID_IWebpExportCtrl, webp.PutVoid()))) {
    if (s.key == "quality") return SUCCEEDED(webp->put_Quality(s.value));
    if (s.key == "lossless") return SUCCEEDED(webp->put_Lossless(s.value));
    if (s.key == "method") return SUCCEEDED(webp->put_Method(s.value));
  }
  comrt::ComPtr<IJpegExportCtrl> jpeg;
  comrt::ComPtr<IPngExportCtrl> png;
  comrt::ComPtr<ITargaExportCtrl> tga;
  comrt::ComPtr<IBitmapExportCtrl> bmp;
  if (SUCCEEDED(exporter->QueryInterface(IID_IJpegExportCtrl, jpeg.PutVoid()))) {
    // The narrowing to BYTE relies on ParseSetting having limited the value to 0-100. A Setting
    // built by other means with 300 would arrive as 44. The depth setters below rely on the check
    // for 16, 24 and 32 in the same way.
    if (s.key == "quality") return SUCCEEDED(jpeg->put_Quality(static_cast<BYTE>(s.value)));
    if (s.key == "dct")
      return SUCCEEDED(jpeg->put_DCTMethod(static_cast<tagVXT_JPEG_DCT>(s.value)));
    if (s.key == "smoothing") return SUCCEEDED(jpeg->put_SmoothingFactor(s.value));
    if (s.key == "baseline") return SUCCEEDED(jpeg->put_Baseline(s.value));
    if (s.key == "grayscale") return SUCCEEDED(jpeg->put_Grayscale(s.value));
    if (s.key == "progressive") return SUCCEEDED(jpeg->put_Progressive(s.value));
    if (s.key == "optimize") return SUCCEEDED(jpeg->put_Optimize(s.value));
  }
  if (SUCCEEDED(exporter->QueryInterface(IID_IPngExportCtrl, png.PutVoid()))) {
    if (s.key == "level") return SUCCEEDED(png->put_CompressionLevel(s.value));
    if (s.key == "interlaced") return SUCCEEDED(png->put_Interlaced(s.value));
  }
  if (SUCCEEDED(exporter->QueryInterface(IID_ITargaExportCtrl, tga.PutVoid()))) {
    if (s.key == "depth") return SUCCEEDED(tga->put_BitDepth(static_cast<BYTE>(s.value)));
    if (s.key == "rle") return SUCCEEDED(tga->put_RLE(s.value));
  }
  if (SUCCEEDED(exporter->QueryInterface(IID_IBitmapExportCtrl, bmp.PutVoid()))) {
    if (s.key == "depth") return SUCCEEDED(bmp->put_BitDepth(static_cast<BYTE>(s.value)));
  }
  return false;
}

// The first interface that answers decides the whole text, with WebP asked first as in
// ApplySetting. Values are written as KEY=VALUE with the names ParseSetting accepts, so the two
// must be changed together.
std::string DescribeSettings(IUnknown* exporter) {
  comrt::ComPtr<IWebpExportCtrl> webp;
  if (SUCCEEDED(exporter->QueryInterface(IID_IWebpExportCtrl, webp.PutVoid()))) {
    LONG quality = 0, lossless = 0, method = 0;
    webp->get_Quality(&quality);
    webp->get_Lossless(&lossless);
    webp->get_Method(&method);
    return "quality=" + std::to_string(quality) + " lossless=" + OnOff(lossless) +
           " method=" + std::to_string(method);
  }
  comrt::ComPtr<IJpegExportCtrl> jpeg;
  comrt::ComPtr<IPngExportCtrl> png;
  comrt::ComPtr<ITargaExportCtrl> tga;
  comrt::ComPtr<IBitmapExportCtrl> bmp;
  if (SUCCEEDED(exporter->QueryInterface(IID_IJpegExportCtrl, jpeg.PutVoid()))) {
    BYTE quality = 0;
    tagVXT_JPEG_DCT dct = VXT_DCT_ISLOW;
    LONG smoothing = 0, baseline = 0, grayscale = 0, progressive = 0, optimize = 0;
    jpeg->get_Quality(&quality);
    jpeg->get_DCTMethod(&dct);
    jpeg->get_SmoothingFactor(&smoothing);
    jpeg->get_Baseline(&baseline);
    jpeg->get_Grayscale(&grayscale);
    jpeg->get_Progressive(&progressive);
    jpeg->get_Optimize(&optimize);
    // quality is a BYTE, but to_string promotes it to an integer, so it prints as 75 and not as a
    // character.
    return "quality=" + std::to_string(quality) + " dct=" + DctName(dct) +
           " smoothing=" + std::to_string(smoothing) + " baseline=" + OnOff(baseline) +
           " grayscale=" + OnOff(grayscale) + " progressive=" + OnOff(progressive) +
           " optimize=" + OnOff(optimize);
  }
  if (SUCCEEDED(exporter->QueryInterface(IID_IPngExportCtrl, png.PutVoid()))) {
    LONG level = 0, interlaced = 0;
    png->get_CompressionLevel(&level);
    png->get_Interlaced(&interlaced);
    return "level=" + std::to_string(level) + " interlaced=" + OnOff(interlaced) +
           DescribePngChoices(exporter);
  }
  if (SUCCEEDED(exporter->QueryInterface(IID_ITargaExportCtrl, tga.PutVoid()))) {
    BYTE depth = 0;
    LONG rle = 0;
    tga->get_BitDepth(&depth);
    tga->get_RLE(&rle);
    return "depth=" + std::to_string(depth) + " rle=" + OnOff(rle);
  }
  if (SUCCEEDED(exporter->QueryInterface(IID_IBitmapExportCtrl, bmp.PutVoid()))) {
    BYTE depth = 0;
    bmp->get_BitDepth(&depth);
    return "depth=" + std::to_string(depth);
  }
  return "(no settings)";
}

// Sets the colour type whatever it was before, so it has to run before the user's own settings are
// applied or it would overwrite a chosen colortype. Exporters without this interface are left as
// they are.
void ApplyCommandDefaults(IUnknown* exporter) {
  comrt::ComPtr<IPngExportCtrl2> png;
  if (SUCCEEDED(exporter->QueryInterface(IID_IPngExportCtrl2, png.PutVoid())))
    png->put_ColorType(VXT_PNG_COLOR_AUTO);
}

std::string SettingsHelp() {
  std::string text;
  for (const KeyInfo& k : kKeys) {
    std::string name = k.key;
    // Pads the key to a 13-character column. The longest key, progressive, has 11 and so keeps two
    // spaces; a key of more than 13 would be cut short.
    name.resize(13, ' ');
    text += "  " + name + k.help + "\n";
  }
  return text;
}

}  // namespace cli
