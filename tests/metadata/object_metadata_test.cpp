// The metadata through the importer and exporter objects as a host drives them: blocks given to
// one format's exporter come back from its importer and survive a trip into the other format
// byte for byte; the facts the importers state for the corpus agree with libpng and Pillow;
// damaged blocks read as absent while the pixels still import.
// clang-format off
// The runtime's and the component classes' headers first: jpeglib.h and lcms2.h define TRUE
// and FALSE, which the runtime's header names.
#include "export/bmp/bitmap_export.h"
#include "export/jpeg/jpeg_export.h"
#include "export/png/png_export.h"
#include "import/bmp/bitmap_image_import.h"
#include "import/jpeg/jpeg_image_import.h"
#include "import/png/png_image_import.h"
#include "tests/support/import_creator.h"
#include "tests/support/metadata_calls.h"
#include "core/metadata/exif_block.h"
#include "tests/metadata/codec_files.h"
#include "tests/core/metadata/exif_maker.h"
#include "tests/core/metadata/icc_maker.h"
#include "tests/metadata/metadata_cases.h"
// clang-format on

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using vx::Bytes;

// One format as a host reaches it: its exporter made as the class factory makes it, and its
// importer's creator.
struct FormatObjects {
  const char* extension;
  comrt::ComPtr<IUnknown> (*makeExporter)();
  comrt::ComPtr<IZUZavezImportCreator> (*makeCreator)();
};

template <class Export>
comrt::ComPtr<IUnknown> MakeExporter() {
  comrt::ComPtr<IUnknown> holder;
  Export* object = nullptr;
  EXPECT_EQ((vx::CreateComObject<Export, Export::kCountModel>(holder, &object)), S_OK);
  return holder;
}

const FormatObjects kPng{".png", MakeExporter<vx::PngExport>,
                         vxtest::MakeImportCreator<vx::PngImageImportCreator>};
const FormatObjects kJpeg{".jpg", MakeExporter<vx::JpegExport>,
                          vxtest::MakeImportCreator<vx::JpegImageImportCreator>};
const FormatObjects kBmp{".bmp", MakeExporter<vx::BitmapExport>,
                         vxtest::MakeImportCreator<vx::BitmapImageImportCreator>};

// Exports the small picture with the metadata given through IZUZavezExportMetadata.
void ExportWith(const FormatObjects& format, const fs::path& path, const vx::ImageMetadata& m) {
  comrt::ComPtr<IUnknown> exporter = format.makeExporter();
  comrt::ComPtr<IZUZavezExportMetadata> md;
  ASSERT_EQ(exporter->QueryInterface(IID_IZUZavezExportMetadata, md.PutVoid()), S_OK);
  vxtest::GiveMetadata(md.Get(), m);
  comrt::ComPtr<IZUZavezExport> e;
  ASSERT_EQ(exporter->QueryInterface(IID_IZUZavezExport, e.PutVoid()), S_OK);
  comrt::Bstr name(vxtest::Wide(path));
  Bytes picture = vxtest::SmallPicture();
  ASSERT_EQ(e->Export(name.Get(), 8, 8, picture.data()), S_OK);
}

// What the importer object states of a file, after the pixels imported.
vxtest::AskedMetadata ImportAsking(const FormatObjects& format, const fs::path& path) {
  comrt::ComPtr<IZUZavezImportCreator> creator = format.makeCreator();
  HRESULT hr = E_FAIL;
  comrt::ComPtr<IZUZavezImport> image = vxtest::CreateImage(creator.Get(), vxtest::Wide(path), &hr);
  EXPECT_EQ(hr, S_OK);
  if (!image) return {};
  LONG width = 0, height = 0;
  image->GetDimensions(&width, &height);
  Bytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  EXPECT_EQ(image->Import(pixels.data(), static_cast<LONG>(pixels.size())), S_OK);
  return vxtest::AskMetadata(image.Get());
}

TEST(ObjectMetadataCase, PngAndJpegRoundTripsKeepEveryBlock) {
  const std::vector<vxtest::MetadataCase> cases = vxtest::MetadataCases();
  const vx::ImageMetadata& small = cases[0].metadata;
  const vx::ImageMetadata& large = cases[1].metadata;
  ASSERT_GT(large.iccProfile.size(), 100000u);
  const struct {
    const char* name;
    const vx::ImageMetadata* given;
    std::vector<const FormatObjects*> trip;
  } rows[] = {
      {"small: png, jpeg, png", &small, {&kPng, &kJpeg, &kPng}},
      {"small: jpeg, png, jpeg", &small, {&kJpeg, &kPng, &kJpeg}},
      {"100 KB: png, jpeg, png", &large, {&kPng, &kJpeg, &kPng}},
      {"100 KB: jpeg, png, jpeg", &large, {&kJpeg, &kPng, &kJpeg}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    vxtest::TempDir dir;
    vx::ImageMetadata carried = *r.given;
    for (size_t i = 0; i < r.trip.size(); ++i) {
      SCOPED_TRACE(r.trip[i]->extension);
      const fs::path path = dir / ("step" + std::to_string(i) + r.trip[i]->extension);
      ExportWith(*r.trip[i], path, carried);
      const vxtest::AskedMetadata asked = ImportAsking(*r.trip[i], path);
      ASSERT_TRUE(asked.answered);
      EXPECT_EQ(asked.metadata.iccProfile, r.given->iccProfile);
      EXPECT_EQ(asked.metadata.exif, r.given->exif);
      EXPECT_EQ(asked.metadata.xmp, r.given->xmp);
      EXPECT_EQ(asked.metadata.resolution, r.given->resolution);
      EXPECT_EQ(asked.orientation, vx::ExifOrientation(r.given->exif));
      carried = asked.metadata;
    }
  }
}

// A BMP keeps the resolution alone; its exporter refuses the blocks it cannot hold.
TEST(ObjectMetadataCase, BmpKeepsTheResolution) {
  vxtest::TempDir dir;
  vx::ImageMetadata m;
  m.resolution = {3780, 2835};
  ExportWith(kBmp, dir / "r.bmp", m);
  const vxtest::AskedMetadata asked = ImportAsking(kBmp, dir / "r.bmp");
  ASSERT_TRUE(asked.answered);
  EXPECT_EQ(asked.metadata.resolution, m.resolution);
  comrt::ComPtr<IUnknown> exporter = kBmp.makeExporter();
  comrt::ComPtr<IZUZavezExportMetadata> md;
  ASSERT_EQ(exporter->QueryInterface(IID_IZUZavezExportMetadata, md.PutVoid()), S_OK);
  const Bytes exif = vxtest::MakeExif(EXIF_BYTE_ORDER_INTEL, 6, "Camera");
  EXPECT_EQ(md->SetExif(exif.data(), static_cast<LONG>(exif.size())), E_NOTIMPL);
}

// libpng's view of a PNG header, and the importer object's.
struct PngHeader {
  int colorType = -1, bitDepth = -1, interlace = -1, paletteEntries = 0;
};

PngHeader LibpngHeader(const fs::path& path) {
  PngHeader h;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return h;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    h.colorType = png_get_color_type(png, info);
    h.bitDepth = png_get_bit_depth(png, info);
    h.interlace = png_get_interlace_type(png, info);
    png_colorp palette = nullptr;
    if (png_get_PLTE(png, info, &palette, &h.paletteEntries) == 0) h.paletteEntries = 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return h;
}

int PngColorTypeOf(vx::ColorType type) {
  switch (type) {
    case vx::ColorType::Gray:
      return PNG_COLOR_TYPE_GRAY;
    case vx::ColorType::GrayAlpha:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case vx::ColorType::Rgb:
      return PNG_COLOR_TYPE_RGB;
    case vx::ColorType::Rgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case vx::ColorType::Palette:
      return PNG_COLOR_TYPE_PALETTE;
    default:
      return -1;
  }
}

// The good corpus files of a format that read by the reference table (the damaged sets under
// bad/ are left out: their headers are what is wrong with them).
std::vector<std::string> ReadableCorpus(const std::string& prefix) {
  std::vector<std::string> files;
  for (const auto& [key, ref] : vxtest::LoadReferences("rules")) {
    if (key.starts_with(prefix) && !key.starts_with(prefix + "bad/") && ref.readable)
      files.push_back(key);
  }
  return files;
}

TEST(ObjectMetadataCase, PngCorpusFactsAgreeWithLibpng) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const std::vector<std::string> files = ReadableCorpus("png/");
  ASSERT_FALSE(files.empty());
  for (const std::string& key : files) {
    SCOPED_TRACE(key);
    const PngHeader want = LibpngHeader(corpus / key);
    const vxtest::AskedMetadata asked = ImportAsking(kPng, corpus / key);
    ASSERT_TRUE(asked.answered);
    EXPECT_EQ(PngColorTypeOf(asked.facts.colorType), want.colorType);
    EXPECT_EQ(asked.facts.bitsPerChannel, want.bitDepth);
    EXPECT_EQ(asked.facts.interlaced, want.interlace == PNG_INTERLACE_ADAM7);
    EXPECT_EQ(asked.facts.paletteEntries,
              want.colorType == PNG_COLOR_TYPE_PALETTE ? want.paletteEntries : 0);
  }
}

// Pillow's mode, progressive flag and Adobe transform of each readable JPEG of the corpus:
// "file L|RGB|CMYK 0|1 transform".
std::map<std::string, std::string> PillowJpegFacts(const fs::path& corpus,
                                                   const std::vector<std::string>& files) {
  vxtest::TempDir dir;
  const auto script = dir / "facts.py";
  std::ofstream(script)
      << "import sys\nfrom PIL import Image\n"
         "for name in sys.stdin.read().split('\\n'):\n"
         "    if not name: continue\n"
         "    im = Image.open(sys.argv[1] + '/' + name)\n"
         "    p = 1 if im.info.get('progressive') or im.info.get('progression') else 0\n"
         "    print(name, im.mode, p, im.info.get('adobe_transform', '-'))\n";
  const auto list = dir / "list";
  std::ofstream out(list);
  for (const std::string& f : files) out << f << "\n";
  out.close();
  std::string text;
  vxtest::RunCommand(vxtest::PillowPython() + " " + script.string() + " '" + corpus.string() +
                         "' < " + list.string(),
                     &text);
  std::map<std::string, std::string> facts;
  std::istringstream lines(text);
  std::string name, rest;
  while (lines >> name && std::getline(lines, rest)) facts[name] = rest.substr(1);
  return facts;
}

std::string JpegFactsText(const vx::ImageFacts& f) {
  static const std::map<vx::ColorType, std::string> kModes = {{vx::ColorType::Gray, "L"},
                                                              {vx::ColorType::Rgb, "RGB"},
                                                              {vx::ColorType::Cmyk, "CMYK"},
                                                              {vx::ColorType::Ycck, "CMYK"}};
  const auto mode = kModes.find(f.colorType);
  return (mode != kModes.end() ? mode->second : "?") + " " + (f.interlaced ? "1" : "0");
}

TEST(ObjectMetadataCase, JpegCorpusFactsAgreeWithPillow) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty() || vxtest::PillowPython().empty()) GTEST_SKIP() << "no corpus or Pillow";
  const std::vector<std::string> files = ReadableCorpus("jpeg/");
  ASSERT_FALSE(files.empty());
  const std::map<std::string, std::string> pillow = PillowJpegFacts(corpus, files);
  ASSERT_FALSE(pillow.empty()) << "the Pillow script gave nothing";
  for (const std::string& key : files) {
    SCOPED_TRACE(key);
    const auto want = pillow.find(key);
    if (want == pillow.end()) continue;  // a file Pillow refuses has nothing to compare
    const vxtest::AskedMetadata asked = ImportAsking(kJpeg, corpus / key);
    ASSERT_TRUE(asked.answered);
    EXPECT_EQ(asked.facts.bitsPerChannel, 8);
    // Pillow names CMYK and YCCK alike; the Adobe transform tells them apart.
    const std::string& text = want->second;
    EXPECT_EQ(JpegFactsText(asked.facts), text.substr(0, text.rfind(' ')));
    if (asked.facts.colorType == vx::ColorType::Ycck) {
      EXPECT_TRUE(text.ends_with(" 2"));
    } else if (asked.facts.colorType == vx::ColorType::Cmyk) {
      EXPECT_FALSE(text.ends_with(" 2"));
    }
  }
}

// A PNG with the bytes of one chunk's data changed at offset, its CRC made good again.
Bytes WithChunkByteChanged(Bytes png, const char* type, size_t offset) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) |
                          (size_t{png[at + 2]} << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0 && offset < length) {
      png[at + 8 + offset] ^= 0x5A;
      uLong crc = crc32(0, &png[at + 4], static_cast<uInt>(length + 4));
      for (int i = 0; i < 4; ++i)
        png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
      return png;
    }
    at += length + 12;
  }
  ADD_FAILURE() << "no " << type << " chunk";
  return png;
}

TEST(ObjectMetadataCase, DamagedBlocksReadAsAbsent) {
  vx::ImageMetadata good;
  good.iccProfile = vxtest::MakeIccProfile("Good", 0);
  good.exif = vxtest::MakeExif(EXIF_BYTE_ORDER_INTEL, 6, "Camera");
  vx::ImageMetadata profileOnly;
  profileOnly.iccProfile = good.iccProfile;
  vx::ImageMetadata badExif = good;
  badExif.exif[4] = 0xF0;  // the first directory lies outside the block
  const Bytes profile = good.iccProfile;
  const size_t third = profile.size() / 3;
  const std::vector<vxtest::IccPiece> gap = {
      {1, 3, Bytes(profile.begin(), profile.begin() + third)},
      {3, 3, Bytes(profile.begin() + 2 * third, profile.end())}};
  vxtest::TempDir dir;
  const struct {
    const char* name;
    const FormatObjects* format;
    Bytes file;
    bool profileKept;
  } rows[] = {
      {"png, exif offset outside", &kPng, vxtest::WritePng(&badExif), true},
      {"jpeg, exif offset outside", &kJpeg, vxtest::WriteJpeg(&badExif), true},
      {"jpeg, icc sequence gap", &kJpeg, vxtest::WriteJpegWithPieces(gap), false},
      // The last bytes of the compressed profile changed: it no longer inflates to a profile.
      {"png, icc compressed data damaged", &kPng,
       WithChunkByteChanged(vxtest::WritePng(&profileOnly), "iCCP", 40), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path path = dir / (std::string(r.name) + r.format->extension);
    vxtest::WriteFileBytes(path, r.file);
    const vxtest::AskedMetadata asked = ImportAsking(*r.format, path);
    ASSERT_TRUE(asked.answered);
    EXPECT_TRUE(asked.metadata.exif.empty());
    EXPECT_EQ(asked.orientation, 1);
    EXPECT_EQ(asked.metadata.iccProfile, r.profileKept ? profile : Bytes{});
  }
}

}  // namespace
