// IZUZavezExportSettings on the six exporters: each describes exactly the settings the command
// has always taken, with the keys, kinds, ranges, choices and defaults of its settings
// interface; every value set through the description reads back through that interface (and
// through the record and extra settings a host stores), and every value outside it is refused
// with nothing changed. The expected rows come from the settings interfaces' contracts, and
// each row reads its setting through the format's own interface, not through the description.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/bmp/bitmap_export.h"
#include "export/jpeg/jpeg_export.h"
#include "export/png/png_export.h"
#include "export/tga/targa_export.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"
#include "tiff/export/tiff_export.h"
#include "webgif/export/webp_export.h"

namespace {

using comrt::ComPtr;
using Choices = std::vector<std::pair<std::string, LONG>>;
using Reader = std::function<LONG(IUnknown*)>;
using Maker = ComPtr<IUnknown> (*)();

// Each instantiation is an ordinary function without arguments, so a table row can hold it as a
// Maker and build a fresh exporter whenever a test needs one.
template <class Export>
ComPtr<IUnknown> Make() {
  ComPtr<IUnknown> holder;
  Export* object = nullptr;
  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // arguments. holder keeps the object alive; object merely receives the typed pointer.
  EXPECT_EQ((vx::CreateComObject<Export, Export::kCountModel>(holder, &object)), S_OK);
  return holder;
}

// Reads one setting through the format's own settings interface.
template <class Ctrl, class T>
Reader Through(const IID& iid, HRESULT (Ctrl::*get)(T*)) {
  // iid is captured by reference, so it must outlive the returned reader; the interface id
  // constants in the table do. The getter is a plain member pointer and is copied.
  return [&iid, get](IUnknown* exporter) {
    ComPtr<Ctrl> ctrl;
    EXPECT_EQ(exporter->QueryInterface(iid, ctrl.PutVoid()), S_OK);
    T value{};
    // If the interface is missing, the failed expectation above is reported and the reader answers
    // 0 instead of calling through null.
    if (ctrl) (ctrl.Get()->*get)(&value);
    // The getters write different types. Widening them all to LONG lets one comparison serve every
    // row.
    return static_cast<LONG>(value);
  };
}

// One row per setting of a format, holding everything the tests expect of it. read goes through
// the format's own interface, so a description that agrees only with itself would still fail.
struct Row {
  const char* format;
  Maker make;
  const char* key;
  tagVXT_SETTING_KIND kind;
  // For a choice, minimum and maximum are its smallest and largest values, and numbers between
  // them need not be valid: TIFF compression spans 1 to 32773 with five values.
  LONG minimum;
  LONG maximum;
  Choices choices;
  // What a new exporter holds before anyone sets it.
  LONG defaultValue;
  // What a host is told to propose. It differs from defaultValue in one row, the PNG color type,
  // where the exporter holds RGBA and automatic is proposed.
  LONG hostDefault;
  Reader read;
  bool extra;  // kept beside the record, in the extra settings
};

const Choices kDepths = {{"16", 16}, {"24", 24}, {"32", 32}};
const Choices kNone;

// In each format's order, which is the order a host lists them in.
const std::vector<Row>& Rows() {
  // Built once, on the first call. The order inside a format is part of the expectation, because a
  // row's position gives the index used in the calls. New settings have to be inserted in the
  // order in which the exporter lists them.
  static const std::vector<Row> rows = {
      {"bmp", Make<vx::BitmapExport>, "depth", VXT_SETTING_CHOICE, 16, 32, kDepths, 32, 32,
       Through(IID_IBitmapExportCtrl, &IBitmapExportCtrl::get_BitDepth), false},
      {"tga", Make<vx::TargaExport>, "depth", VXT_SETTING_CHOICE, 16, 32, kDepths, 32, 32,
       Through(IID_ITargaExportCtrl, &ITargaExportCtrl::get_BitDepth), false},
      {"tga", Make<vx::TargaExport>, "rle", VXT_SETTING_SWITCH, 0, 1, kNone, 0, 0,
       Through(IID_ITargaExportCtrl, &ITargaExportCtrl::get_RLE), false},
      {"png", Make<vx::PngExport>, "level", VXT_SETTING_NUMBER, 0, 9, kNone, 6, 6,
       Through(IID_IPngExportCtrl, &IPngExportCtrl::get_CompressionLevel), false},
      {"png", Make<vx::PngExport>, "interlaced", VXT_SETTING_SWITCH, 0, 1, kNone, 0, 0,
       Through(IID_IPngExportCtrl, &IPngExportCtrl::get_Interlaced), false},
      // RGBA for hosts that never ask, as the exporter always wrote; automatic proposed.
      {"png", Make<vx::PngExport>, "colortype", VXT_SETTING_CHOICE, 0, 5,
       Choices{
           {"auto", 0}, {"gray", 1}, {"gray+alpha", 2}, {"rgb", 3}, {"rgba", 4}, {"palette", 5}},
       VXT_PNG_COLOR_RGBA, VXT_PNG_COLOR_AUTO,
       Through(IID_IPngExportCtrl2, &IPngExportCtrl2::get_ColorType), true},
      {"png", Make<vx::PngExport>, "filter", VXT_SETTING_CHOICE, 0, 5,
       Choices{{"adaptive", 0}, {"none", 1}, {"sub", 2}, {"up", 3}, {"average", 4}, {"paeth", 5}},
       VXT_PNG_FILTER_ADAPTIVE, VXT_PNG_FILTER_ADAPTIVE,
       Through(IID_IPngExportCtrl2, &IPngExportCtrl2::get_Filter), true},
      {"jpg", Make<vx::JpegExport>, "quality", VXT_SETTING_NUMBER, 0, 100, kNone, 75, 75,
       Through(IID_IJpegExportCtrl, &IJpegExportCtrl::get_Quality), false},
      {"jpg", Make<vx::JpegExport>, "dct", VXT_SETTING_CHOICE, 0, 2,
       Choices{{"islow", 0}, {"ifast", 1}, {"float", 2}}, VXT_DCT_ISLOW, VXT_DCT_ISLOW,
       Through(IID_IJpegExportCtrl, &IJpegExportCtrl::get_DCTMethod), false},
      {"jpg", Make<vx::JpegExport>, "smoothing", VXT_SETTING_NUMBER, 0, 100, kNone, 0, 0,
       Through(IID_IJpegExportCtrl, &IJpegExportCtrl::get_SmoothingFactor), false},
      {"jpg", Make<vx::JpegExport>, "baseline", VXT_SETTING_SWITCH, 0, 1, kNone, 1, 1,
       Through(IID_IJpegExportCtrl, &IJpegExportCtrl::get_Baseline), false},
      {"jpg", Make<vx::JpegExport>, "grayscale", VXT_SETTING_SWITCH, 0, 1, kNone, 0, 0,
       Through(IID_IJpegExportCtrl, &IJpegExportCtrl::get_Grayscale), false},
      {"jpg", Make<vx::JpegExport>, "progressive", VXT_SETTING_SWITCH, 0, 1, kNone, 0, 0,
       Through(IID_IJpegExportCtrl, &IJpegExportCtrl::get_Progressive), false},
      {"jpg", Make<vx::JpegExport>, "optimize", VXT_SETTING_SWITCH, 0, 1, kNone, 0, 0,
       Through(IID_IJpegExportCtrl, &IJpegExportCtrl::get_Optimize), false},
      {"webp", Make<vx::WebpExport>, "quality", VXT_SETTING_NUMBER, 0, 100, kNone, 75, 75,
       Through(IID_IWebpExportCtrl, &IWebpExportCtrl::get_Quality), false},
      {"webp", Make<vx::WebpExport>, "lossless", VXT_SETTING_SWITCH, 0, 1, kNone, 0, 0,
       Through(IID_IWebpExportCtrl, &IWebpExportCtrl::get_Lossless), false},
      {"webp", Make<vx::WebpExport>, "method", VXT_SETTING_NUMBER, 0, 6, kNone, 4, 4,
       Through(IID_IWebpExportCtrl, &IWebpExportCtrl::get_Method), false},
      // The values of the TIFF Compression tag.
      {"tif", Make<vx::TiffExport>, "compression", VXT_SETTING_CHOICE, 1, 32773,
       Choices{{"none", 1}, {"lzw", 5}, {"deflate", 8}, {"packbits", 32773}, {"jpeg", 7}},
       VXT_TIFF_LZW, VXT_TIFF_LZW, Through(IID_ITiffExportCtrl, &ITiffExportCtrl::get_Compression),
       false},
      {"tif", Make<vx::TiffExport>, "predictor", VXT_SETTING_SWITCH, 0, 1, kNone, 1, 1,
       Through(IID_ITiffExportCtrl, &ITiffExportCtrl::get_Predictor), false},
      {"tif", Make<vx::TiffExport>, "quality", VXT_SETTING_NUMBER, 0, 100, kNone, 75, 75,
       Through(IID_ITiffExportCtrl, &ITiffExportCtrl::get_JpegQuality), false},
  };
  return rows;
}

// A missing interface is reported here and returned as an empty pointer, so callers that go on to
// use it assert on it first.
ComPtr<IZUZavezExportSettings> Described(IUnknown* exporter) {
  ComPtr<IZUZavezExportSettings> settings;
  EXPECT_EQ(exporter->QueryInterface(IID_IZUZavezExportSettings, settings.PutVoid()), S_OK);
  return settings;
}

// The descriptions are ASCII.
std::string Text(const comrt::Bstr& s) {
  std::string text;
  // A character outside ASCII turns into a question mark. It then makes the comparison with the
  // expected key or choice name fail rather than being cut to some other letter.
  for (const char16_t c : s.View()) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return text;
}

// The row's place among its format's rows.
LONG IndexOf(const Row& row) {
  // Counts the rows of the same format that come before this one. For "rle" of tga, the bmp row
  // leaves the count at 0, the tga depth row makes it 1, and then the row itself is met.
  LONG index = 0;
  for (const Row& r : Rows()) {
    // Rows are matched by address, so the argument must be a reference into Rows(). A copy with
    // equal contents would give -1.
    if (&r == &row) return index;
    index = std::string(r.format) == row.format ? index + 1 : index;
  }
  return -1;
}

// Values inside the description, and values just outside it (and, for a choice, between its
// values).
std::vector<LONG> Accepted(const Row& row) {
  // A switch has just two values. A number is tried at both ends and in the middle, 0 to 9 giving
  // 0, 9 and 4. A choice is tried at every value it names.
  if (row.kind == VXT_SETTING_SWITCH) return {0, 1};
  if (row.kind == VXT_SETTING_NUMBER)
    return {row.minimum, row.maximum, (row.minimum + row.maximum) / 2};
  std::vector<LONG> values;
  for (const auto& c : row.choices) values.push_back(c.second);
  return values;
}

std::vector<LONG> Refused(const Row& row) {
  // One step beyond each end and the extremes of the type. The subtraction and the addition cannot
  // overflow with the small bounds in the table.
  std::vector<LONG> values = {row.minimum - 1, row.maximum + 1, INT32_MIN, INT32_MAX};
  if (row.kind == VXT_SETTING_CHOICE) {
    // Looks for gaps between the named values, in the first 40 numbers at most. Depth 16 to 32 has
    // 14 gaps such as 17 and 31. TIFF compression would run to 32773 and stops after 40, having
    // yielded 2, 3, 4, 6 and 9 to 40.
    for (LONG v = row.minimum; v <= row.maximum && v < row.minimum + 40; ++v) {
      bool named = false;
      for (const auto& c : row.choices) named = named || c.second == v;
      if (!named) values.push_back(v);
    }
  }
  return values;
}

HRESULT ExtraDirty(IUnknown* exporter) {
  ComPtr<IZUZavezExtraSettings> extra;
  // An exporter without extra settings counts as clean, so the tests can ask this of every format
  // without a special case.
  if (FAILED(exporter->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid()))) return S_FALSE;
  return extra->IsExtraSettingsDirty();
}

HRESULT RecordDirty(IUnknown* exporter) {
  ComPtr<IPersistStream> persist;
  EXPECT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
  return persist->IsDirty();
}

// What a host stores for the exporter, loaded into a fresh one.
ComPtr<IUnknown> StoredAndLoaded(const Row& row, IUnknown* exporter) {
  // Record and extra settings share one stream, the extra part directly behind the record. Loading
  // follows the same order, so Load has to stop exactly where its record ends for the second part
  // to be found.
  vxtest::ScriptedStream stream;
  ComPtr<IPersistStream> persist;
  EXPECT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
  EXPECT_EQ(persist->Save(&stream, TRUE), S_OK);
  ComPtr<IZUZavezExtraSettings> extra;
  if (SUCCEEDED(exporter->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid()))) {
    EXPECT_EQ(extra->SaveExtraSettings(&stream, TRUE), S_OK);
  }
  // A newly made exporter holds defaults, so a different value read from it later can have come
  // only from the stream.
  ComPtr<IUnknown> loaded = row.make();
  ComPtr<IPersistStream> loadedPersist;
  EXPECT_EQ(loaded->QueryInterface(IID_IPersistStream, loadedPersist.PutVoid()), S_OK);
  EXPECT_EQ(loadedPersist->Load(&stream), S_OK);
  ComPtr<IZUZavezExtraSettings> loadedExtra;
  if (SUCCEEDED(loaded->QueryInterface(IID_IZUZavezExtraSettings, loadedExtra.PutVoid()))) {
    EXPECT_EQ(loadedExtra->LoadExtraSettings(&stream), S_OK);
  }
  return loaded;
}

TEST(ExportSettings, EachExporterDescribesExactlyItsSettingsInOrder) {
  const char* const formats[] = {"bmp", "tga", "png", "jpg", "webp", "tif"};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    std::vector<const Row*> rows;
    for (const Row& r : Rows()) {
      if (std::string(r.format) == format) rows.push_back(&r);
    }
    // All rows of a format build the same exporter, so the first one's maker will do.
    ComPtr<IUnknown> exporter = rows.front()->make();
    ComPtr<IZUZavezExportSettings> settings = Described(exporter.Get());
    ASSERT_TRUE(settings);
    LONG count = -1;
    ASSERT_EQ(settings->GetSettingCount(&count), S_OK);
    // Must hold before the loop, which uses the exporter's count to index the expected rows. A
    // setting added to an exporter without a row here fails at this line.
    ASSERT_EQ(count, static_cast<LONG>(rows.size()));
    for (LONG i = 0; i < count; ++i) {
      comrt::Bstr key;
      comrt::Bstr help;
      tagVXT_SETTING_KIND kind{};
      LONG minimum = 0, maximum = 0, choices = 0;
      ASSERT_EQ(
          settings->GetSettingInfo(i, key.Put(), help.Put(), &kind, &minimum, &maximum, &choices),
          S_OK);
      EXPECT_EQ(Text(key), rows[static_cast<size_t>(i)]->key);
    }
  }
}

TEST(ExportSettings, EverySettingIsDescribedAsItsInterfaceTakesIt) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(row.format) + " " + row.key);
    ComPtr<IUnknown> exporter = row.make();
    ComPtr<IZUZavezExportSettings> settings = Described(exporter.Get());
    ASSERT_TRUE(settings);
    const LONG index = IndexOf(row);
    comrt::Bstr key;
    comrt::Bstr help;
    tagVXT_SETTING_KIND kind{};
    LONG minimum = 0, maximum = 0, choiceCount = -1;
    ASSERT_EQ(settings->GetSettingInfo(index, key.Put(), help.Put(), &kind, &minimum, &maximum,
                                       &choiceCount),
              S_OK);
    EXPECT_EQ(Text(key), row.key);
    EXPECT_FALSE(Text(help).empty());
    EXPECT_EQ(Text(help).find('\n'), std::string::npos);
    EXPECT_EQ(kind, row.kind);
    EXPECT_EQ(minimum, row.minimum);
    EXPECT_EQ(maximum, row.maximum);
    // Settings that are not choices have an empty list and must report 0 choices. The assertion
    // also guards the indexing in the loop below.
    ASSERT_EQ(choiceCount, static_cast<LONG>(row.choices.size()));
    for (LONG c = 0; c < choiceCount; ++c) {
      comrt::Bstr name;
      LONG value = -1;
      ASSERT_EQ(settings->GetSettingChoice(index, c, name.Put(), &value), S_OK);
      EXPECT_EQ(Text(name), row.choices[static_cast<size_t>(c)].first);
      EXPECT_EQ(value, row.choices[static_cast<size_t>(c)].second);
    }
    // A pointer that is neither null nor valid. The refused call has to overwrite it with null,
    // since a caller that frees the string afterwards would otherwise free garbage.
    BSTR poisoned = reinterpret_cast<BSTR>(0x1);
    LONG value = 0;
    // choiceCount is the first index past the end. For switches and numbers it is 0, which shows
    // that they answer no choice at all.
    EXPECT_EQ(settings->GetSettingChoice(index, choiceCount, &poisoned, &value), E_INVALIDARG);
    EXPECT_EQ(poisoned, nullptr);
    LONG defaultValue = -1, hostDefault = -1;
    ASSERT_EQ(settings->GetSettingDefaults(index, &defaultValue, &hostDefault), S_OK);
    EXPECT_EQ(defaultValue, row.defaultValue);
    EXPECT_EQ(hostDefault, row.hostDefault);
    // A new exporter holds the default, read either way, and is clean.
    ASSERT_EQ(settings->GetSettingValue(index, &value), S_OK);
    EXPECT_EQ(value, row.defaultValue);
    // Read through the description and through the format's interface, the value has to be the
    // same.
    EXPECT_EQ(row.read(exporter.Get()), row.defaultValue);
    EXPECT_EQ(RecordDirty(exporter.Get()), S_FALSE);
  }
}

TEST(ExportSettings, EveryValueSetReadsBackThroughTheInterfaceAndTheStoredSettings) {
  for (const Row& row : Rows()) {
    for (const LONG v : Accepted(row)) {
      SCOPED_TRACE(std::string(row.format) + " " + row.key + "=" + std::to_string(v));
      // A new exporter for every value, so that the value and the dirty flags result from this one
      // call and not from an earlier round.
      ComPtr<IUnknown> exporter = row.make();
      ComPtr<IZUZavezExportSettings> settings = Described(exporter.Get());
      ASSERT_TRUE(settings);
      const LONG index = IndexOf(row);
      ASSERT_EQ(settings->SetSettingValue(index, v), S_OK);
      EXPECT_EQ(row.read(exporter.Get()), v);
      LONG value = -1;
      ASSERT_EQ(settings->GetSettingValue(index, &value), S_OK);
      EXPECT_EQ(value, v);
      // The flag of the place the setting is kept in, and only that one.
      EXPECT_EQ(RecordDirty(exporter.Get()), row.extra ? S_FALSE : S_OK);
      EXPECT_EQ(ExtraDirty(exporter.Get()), row.extra ? S_OK : S_FALSE);
      ComPtr<IUnknown> loaded = StoredAndLoaded(row, exporter.Get());
      // Compared after a full save and load, so a setting that reached the live exporter but not
      // its stored form fails here.
      EXPECT_EQ(row.read(loaded.Get()), v);
    }
  }
}

TEST(ExportSettings, ValuesOutsideTheDescriptionAreRefusedAndChangeNothing) {
  for (const Row& row : Rows()) {
    for (const LONG v : Refused(row)) {
      SCOPED_TRACE(std::string(row.format) + " " + row.key + "=" + std::to_string(v));
      ComPtr<IUnknown> exporter = row.make();
      ComPtr<IZUZavezExportSettings> settings = Described(exporter.Get());
      ASSERT_TRUE(settings);
      // The description refuses the value itself. It is neither clamped to the nearest end nor,
      // for a choice between two named values, moved to one of them.
      EXPECT_EQ(settings->SetSettingValue(IndexOf(row), v), E_INVALIDARG);
      // A new exporter starts from its default and clean, so all three checks together show that
      // the refused call left no trace.
      EXPECT_EQ(row.read(exporter.Get()), row.defaultValue);
      EXPECT_EQ(RecordDirty(exporter.Get()), S_FALSE);
      EXPECT_EQ(ExtraDirty(exporter.Get()), S_FALSE);
    }
  }
}

TEST(ExportSettings, IndexesBeyondTheSettingsAndNullPointersAreRefused) {
  for (const Maker make : {Make<vx::BitmapExport>, Make<vx::TargaExport>, Make<vx::PngExport>,
                           Make<vx::JpegExport>, Make<vx::WebpExport>, Make<vx::TiffExport>}) {
    ComPtr<IUnknown> exporter = make();
    ComPtr<IZUZavezExportSettings> settings = Described(exporter.Get());
    ASSERT_TRUE(settings);
    LONG count = 0;
    ASSERT_EQ(settings->GetSettingCount(&count), S_OK);
    SCOPED_TRACE(count);
    EXPECT_EQ(settings->GetSettingCount(nullptr), E_POINTER);
    // The index just below the range, the first one above it and the largest possible. LONG is
    // spelled out because all elements of the list must have one type.
    for (const LONG index : {LONG{-1}, count, LONG{INT32_MAX}}) {
      // Not null on purpose: both strings have to come back as null even though the call fails.
      BSTR key = reinterpret_cast<BSTR>(0x1);
      BSTR help = reinterpret_cast<BSTR>(0x1);
      tagVXT_SETTING_KIND kind{};
      LONG minimum = 0, maximum = 0, choices = 0, value = 0, host = 0;
      EXPECT_EQ(settings->GetSettingInfo(index, &key, &help, &kind, &minimum, &maximum, &choices),
                E_INVALIDARG);
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(help, nullptr);
      BSTR name = reinterpret_cast<BSTR>(0x1);
      EXPECT_EQ(settings->GetSettingChoice(index, 0, &name, &value), E_INVALIDARG);
      EXPECT_EQ(name, nullptr);
      EXPECT_EQ(settings->GetSettingDefaults(index, &value, &host), E_INVALIDARG);
      EXPECT_EQ(settings->GetSettingValue(index, &value), E_INVALIDARG);
      // 0 may be a valid value for the setting, so the refusal must come from the index.
      EXPECT_EQ(settings->SetSettingValue(index, 0), E_INVALIDARG);
    }
    comrt::Bstr key;
    comrt::Bstr help;
    tagVXT_SETTING_KIND kind{};
    LONG minimum = 0, maximum = 0, choices = 0, value = 0;
    // From here on index 0 is valid and one pointer in each call is null, which is answered with
    // E_POINTER rather than E_INVALIDARG.
    EXPECT_EQ(
        settings->GetSettingInfo(0, key.Put(), help.Put(), &kind, nullptr, &maximum, &choices),
        E_POINTER);
    EXPECT_EQ(settings->GetSettingInfo(0, nullptr, help.Put(), &kind, &minimum, &maximum, &choices),
              E_POINTER);
    // Setting 0 of the PNG, JPEG and WebP exporters is a number without choices, so choice 0 does
    // not exist there. E_POINTER is still the answer, so the null pointer takes precedence over
    // the bad choice index.
    EXPECT_EQ(settings->GetSettingChoice(0, 0, nullptr, &value), E_POINTER);
    EXPECT_EQ(settings->GetSettingDefaults(0, nullptr, &value), E_POINTER);
    EXPECT_EQ(settings->GetSettingValue(0, nullptr), E_POINTER);
    // None of the refused calls above, SetSettingValue included, may have marked the record as
    // changed.
    EXPECT_EQ(RecordDirty(exporter.Get()), S_FALSE);
  }
}

// A record may hold what the settings interfaces would not store: the value in use is
// answered, a switch as 0 or 1.
TEST(ExportSettings, LoadedRecordsAreAnsweredAsTheExporterUsesThem) {
  // Appends the low byte first, whatever the byte order of the machine: 1000 becomes E8 03 00 00.
  // The inner cast to unsigned keeps the shift well defined for negative values.
  auto le32 = [](std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  // Copies the class id byte for byte as it lies in memory, 16 bytes, to head a record.
  auto marker = [](const CLSID& id) {
    const auto* p = reinterpret_cast<const uint8_t*>(&id);
    return std::vector<uint8_t>(p, p + sizeof(GUID));
  };
  // index is the setting's place in its exporter's description, as in the table above, and
  // expected is the answer after the load.
  struct Case {
    Maker make;
    std::vector<uint8_t> record;
    LONG index;
    LONG expected;
  };
  std::vector<uint8_t> png = marker(CLSID_JpegExport);  // PNG records carry JPEG's marker
  // Far outside the described range of 0 to 9, which SetSettingValue would refuse. A record is not
  // held to that range, and 1000 is answered.
  le32(png, 1000);                                      // level, taken as stored
  // Any type but 0 means interlaced, so the switch answers 1 and not 7.
  le32(png, 7);                                         // interlace type
  std::vector<uint8_t> tga = marker(CLSID_TargaExport);
  // The depth takes a single byte in this record, unlike the four-byte values around it. One
  // written with le32 would shift the RLE field behind it.
  tga.push_back(24);
  le32(tga, 5);  // RLE, stored unchanged
  std::vector<uint8_t> jpg = marker(CLSID_JpegExport);
  le32(jpg, 80);
  jpg.push_back(1);
  le32(jpg, 3);  // a DCT method the exporter does not know: Export uses islow
  const Case cases[] = {{Make<vx::PngExport>, png, 0, 1000}, {Make<vx::PngExport>, png, 1, 1},
                        {Make<vx::TargaExport>, tga, 0, 24}, {Make<vx::TargaExport>, tga, 1, 1},
                        {Make<vx::JpegExport>, jpg, 0, 80},  {Make<vx::JpegExport>, jpg, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ComPtr<IUnknown> exporter = c.make();
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
    vxtest::ScriptedStream stream;
    // The bytes are placed in the stream directly, because Save could not produce these values
    // from settings made through the interfaces.
    stream.bytes = c.record;
    ASSERT_EQ(persist->Load(&stream), S_OK);
    LONG value = -1;
    EXPECT_EQ(Described(exporter.Get())->GetSettingValue(c.index, &value), S_OK);
    // The number and depth cases come back as stored, the two switches as 1, and the unknown DCT
    // method 3 as 0, the method that is used in its place.
    EXPECT_EQ(value, c.expected);
  }
}

}  // namespace
