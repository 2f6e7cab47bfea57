// BMP export: the settings record over host streams, the dirty cycle, the header bytes, rows
// read back by our reader and by Pillow, and the failure paths.
#include "export/bmp/bitmap_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "core/pixel.h"
#include "export/bmp/bitmap_encoder.h"
#include "export/bmp/bitmap_writer.h"
#include "import/bmp/bitmap_image_import.h"
#include "platform/clock.h"
#include "tests/support/import_creator.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

using vxtest::ScriptedStream;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const Bytes kTargaMarker = {0x30, 0xAA, 0x21, 0x1A, 0x3B, 0x56, 0x94, 0x45,
                            0xB6, 0x48, 0xA3, 0x16, 0xB4, 0x4E, 0xEC, 0xBD};
const Bytes kOwnId = {0xCF, 0xF5, 0x8E, 0x9D, 0x75, 0xF4, 0xE5, 0x47,
                      0xA9, 0x35, 0x28, 0x26, 0xB4, 0x14, 0x41, 0xFA};
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80030005);

Bytes Record(const Bytes& marker, std::initializer_list<uint8_t> fields) {
  Bytes r = marker;
  r.insert(r.end(), fields);
  return r;
}

class BmpExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::BitmapExport* raw = nullptr;
    ASSERT_EQ((vx::CreateComObject<vx::BitmapExport, vx::CountModel::Plain>(holder_, &raw)), S_OK);
    exporter_ = raw;
  }
  void TearDown() override { vx::SetMillisecondsSourceForTesting(nullptr); }

  BYTE Depth() {
    BYTE d = 0;
    EXPECT_EQ(exporter_->get_BitDepth(&d), S_OK);
    return d;
  }
  HRESULT ExportTo(const fs::path& path, LONG w, LONG h, const Bytes& data) {
    comrt::Bstr name(vxtest::Wide(path));
    return exporter_->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
  }

  comrt::ComPtr<IUnknown> holder_;
  vx::BitmapExport* exporter_ = nullptr;
  vxtest::TempDir dir_;
};

// A picture whose channels vary by position, so row order and padding show.
Bytes Picture(LONG w, LONG h) {
  Bytes p(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  return p;
}

TEST_F(BmpExportTest, SavesSeventeenBytesLedByTheTargaIdentifier) {
  ASSERT_EQ(exporter_->put_BitDepth(24), S_OK);
  ScriptedStream stream;
  ASSERT_EQ(exporter_->Save(&stream, TRUE), S_OK);
  EXPECT_EQ(stream.bytes, Record(kTargaMarker, {24}));
  ULARGE_INTEGER size{};
  EXPECT_EQ(exporter_->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 17u);
  CLSID id{};
  EXPECT_EQ(exporter_->GetClassID(&id), S_OK);
  EXPECT_EQ(id, CLSID_BitmapExport);
}

TEST_F(BmpExportTest, RecordRoundTripsThroughTheRuntimesMemoryStream) {
  comrt::ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  ASSERT_EQ(exporter_->put_BitDepth(16), S_OK);
  ASSERT_EQ(exporter_->Save(stream.Get(), TRUE), S_OK);
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  comrt::ComPtr<IUnknown> otherHolder;
  vx::BitmapExport* other = nullptr;
  ASSERT_EQ((vx::CreateComObject<vx::BitmapExport, vx::CountModel::Plain>(otherHolder, &other)),
            S_OK);
  ASSERT_EQ(other->put_BitDepth(24), S_OK);
  EXPECT_EQ(other->Load(stream.Get()), S_OK);
  BYTE depth = 0;
  EXPECT_EQ(other->get_BitDepth(&depth), S_OK);
  EXPECT_EQ(depth, 16);
  EXPECT_EQ(other->IsDirty(), S_FALSE);
  EXPECT_EQ(other->Load(stream.Get()), E_FAIL);  // at the end: a short read
}

TEST_F(BmpExportTest, LoadsRecordsWithTheStreamsOwnFailureCodes) {
  struct Row {
    const char* name;
    Bytes record;
    HRESULT failWith;
    bool shortTransfer;
    HRESULT expected;
    BYTE depthAfter;  // starts at 24
    HRESULT dirtyAfter;
  };
  const Row rows[] = {
      {"16", Record(kTargaMarker, {16}), S_OK, false, S_OK, 16, S_FALSE},
      {"unknown depth keeps the setting", Record(kTargaMarker, {8}), S_OK, false, S_OK, 24,
       S_FALSE},
      {"own identifier is a foreign marker", Record(kOwnId, {16}), S_OK, false, E_FAIL, 24, S_OK},
      {"record cut after the marker", kTargaMarker, S_OK, false, E_FAIL, 24, S_OK},
      {"short read", Record(kTargaMarker, {16}), S_OK, true, E_FAIL, 24, S_OK},
      {"failing stream", Record(kTargaMarker, {16}), kAccessDenied, false, kAccessDenied, 24, S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(exporter_->put_BitDepth(24), S_OK);
    ScriptedStream stream;
    stream.bytes = row.record;
    stream.failWith = row.failWith;
    stream.shortBy = row.shortTransfer ? 1 : 0;
    EXPECT_EQ(exporter_->Load(&stream), row.expected);
    EXPECT_EQ(Depth(), row.depthAfter);
    EXPECT_EQ(exporter_->IsDirty(), row.dirtyAfter);
  }
  EXPECT_EQ(exporter_->Load(nullptr), E_POINTER);
  ScriptedStream failing;
  failing.failWith = kAccessDenied;
  EXPECT_EQ(exporter_->Save(&failing, TRUE), kAccessDenied);
  ScriptedStream shortWrite;
  shortWrite.shortBy = 1;
  EXPECT_EQ(exporter_->Save(&shortWrite, TRUE), E_FAIL);
  EXPECT_EQ(exporter_->IsDirty(), S_OK);
  EXPECT_EQ(exporter_->Save(nullptr, TRUE), E_POINTER);
}

TEST_F(BmpExportTest, DirtyCycleAndSettingFilter) {
  EXPECT_EQ(exporter_->IsDirty(), S_FALSE);
  EXPECT_EQ(Depth(), 32);
  EXPECT_EQ(exporter_->put_BitDepth(8), S_OK);
  EXPECT_EQ(Depth(), 32);
  EXPECT_EQ(exporter_->IsDirty(), S_OK);
  ScriptedStream stream;
  EXPECT_EQ(exporter_->Save(&stream, TRUE), S_OK);
  EXPECT_EQ(exporter_->IsDirty(), S_FALSE);
  EXPECT_EQ(exporter_->put_BitDepth(16), S_OK);
  EXPECT_EQ(exporter_->Save(&stream, FALSE), S_OK);
  EXPECT_EQ(exporter_->IsDirty(), S_OK);
  EXPECT_EQ(Depth(), 16);
}

TEST_F(BmpExportTest, AnswersItsFourInterfacesAndNamesItsPage) {
  CAUUID pages{};
  ASSERT_EQ(exporter_->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_BitmapProp);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(exporter_->GetPages(nullptr), E_POINTER);
  const IID answered[] = {IID_IZUZavezExport, IID_IBitmapExportCtrl, IID_ISpecifyPropertyPages,
                          IID_IPersistStream, IID_IUnknown};
  for (const IID& iid : answered) {
    void* p = nullptr;
    EXPECT_EQ(holder_->QueryInterface(iid, &p), S_OK);
    if (p != nullptr) static_cast<IUnknown*>(p)->Release();
  }
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(holder_->QueryInterface(IID_IPersist, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

Bytes HeaderBytes(uint32_t fileSize, int32_t w, int32_t h, uint16_t bits, uint32_t imageSize) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  vx::StoreLe32(&b[2], fileSize);
  vx::StoreLe32(&b[10], 54);
  vx::StoreLe32(&b[14], 40);
  vx::StoreLe32(&b[18], static_cast<uint32_t>(w));
  vx::StoreLe32(&b[22], static_cast<uint32_t>(h));
  vx::StoreLe16(&b[26], 1);
  vx::StoreLe16(&b[28], bits);
  vx::StoreLe32(&b[34], imageSize);
  return b;
}

TEST_F(BmpExportTest, WritesTheHeaderAndPaddedRows) {
  const fs::path path = dir_ / "a.bmp";
  // 3 x 2 at 24 bits: stride 12 (9 data bytes, 3 zero bytes).
  const Bytes picture = Picture(3, 2);
  ASSERT_EQ(exporter_->put_BitDepth(24), S_OK);
  ASSERT_EQ(ExportTo(path, 3, 2, picture), S_OK);
  Bytes expected = HeaderBytes(78, 3, 2, 24, 24);
  for (int r = 0; r < 2; ++r) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = &picture[static_cast<size_t>(r * 3 + x) * 4];
      expected.insert(expected.end(), p, p + 3);
    }
    expected.insert(expected.end(), {0, 0, 0});
  }
  EXPECT_EQ(vxtest::ReadFileBytes(path), expected);

  // 1 x 1 at 16 bits: the word in bytes 54-55, zeros in 56-57; white is 0x7FFF at any phase.
  ASSERT_EQ(exporter_->put_BitDepth(16), S_OK);
  ASSERT_EQ(ExportTo(path, 1, 1, {255, 255, 255, 9}), S_OK);
  expected = HeaderBytes(58, 1, 1, 16, 4);
  expected.insert(expected.end(), {0xFF, 0x7F, 0, 0});
  EXPECT_EQ(vxtest::ReadFileBytes(path), expected);

  // 32 bits keep alpha; exporting over a longer file leaves exactly the new bytes.
  ASSERT_EQ(exporter_->put_BitDepth(32), S_OK);
  ASSERT_EQ(ExportTo(path, 1, 1, {1, 2, 3, 4}), S_OK);
  expected = HeaderBytes(58, 1, 1, 32, 4);
  expected.insert(expected.end(), {1, 2, 3, 4});
  EXPECT_EQ(vxtest::ReadFileBytes(path), expected);
}

Bytes ImportBack(const fs::path& path, LONG w, LONG h) {
  auto creator = vxtest::MakeImportCreator<vx::BitmapImageImportCreator>();
  comrt::Bstr name(vxtest::Wide(path));
  IZUZavezImport* raw = nullptr;
  if (creator->Create(name.Get(), &raw) != S_OK) return {};
  auto image = comrt::ComPtr<IZUZavezImport>::Attach(raw);
  Bytes out(static_cast<size_t>(w) * h * 4);
  EXPECT_EQ(image->Import(out.data(), static_cast<LONG>(out.size())), S_OK);
  return out;
}

uint32_t FiveMilliseconds() { return 5; }

// What a 16-bit export of picture reads back as: the reduction from phase 5, then << 3.
Bytes Dithered(const Bytes& picture) {
  vx::DitherPhase phase(5);
  Bytes out;
  for (size_t i = 0; i < picture.size(); i += 4) {
    const uint16_t w = phase.Reduce(picture[i], picture[i + 1], picture[i + 2]);
    out.insert(out.end(), {vx::Expand5(w), vx::Expand5(w >> 5), vx::Expand5(w >> 10), 255});
  }
  return out;
}

TEST_F(BmpExportTest, EveryDepthReadsBackThroughOurReader) {
  vx::SetMillisecondsSourceForTesting(&FiveMilliseconds);
  constexpr LONG w = 13, h = 7;  // odd width: every depth pads its rows
  const Bytes picture = Picture(w, h);
  Bytes opaque = picture;
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  struct Row {
    BYTE depth;
    Bytes expected;
  };
  const Row rows[] = {{32, picture}, {24, opaque}, {16, Dithered(picture)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.depth));
    const fs::path path = dir_ / ("d" + std::to_string(row.depth) + ".bmp");
    ASSERT_EQ(exporter_->put_BitDepth(row.depth), S_OK);
    ASSERT_EQ(ExportTo(path, w, h, picture), S_OK);
    EXPECT_EQ(ImportBack(path, w, h), row.expected);
  }
}

uint32_t ThirteenMilliseconds() { return 13; }
uint32_t SixMilliseconds() { return 6; }

TEST_F(BmpExportTest, DitherPhaseIsSeededFromTheMillisecondsModuloEight) {
  constexpr LONG w = 16, h = 4;
  Bytes gradient(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(exporter_->put_BitDepth(16), S_OK);
  const auto exportWith = [&](uint32_t (*clock)(), const char* file) {
    vx::SetMillisecondsSourceForTesting(clock);
    EXPECT_EQ(ExportTo(dir_ / file, w, h, gradient), S_OK);
    return vxtest::ReadFileBytes(dir_ / file);
  };
  const Bytes five = exportWith(&FiveMilliseconds, "5.bmp");
  EXPECT_EQ(exportWith(&ThirteenMilliseconds, "13.bmp"), five);
  EXPECT_NE(exportWith(&SixMilliseconds, "6.bmp"), five);
}

TEST_F(BmpExportTest, PillowReadsEveryDepth) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  vx::SetMillisecondsSourceForTesting(&FiveMilliseconds);
  constexpr LONG w = 5, h = 3;
  const Bytes picture = Picture(w, h);
  for (BYTE depth : {BYTE{16}, BYTE{24}, BYTE{32}}) {
    SCOPED_TRACE(static_cast<int>(depth));
    const fs::path path = dir_ / ("p" + std::to_string(depth) + ".bmp");
    ASSERT_EQ(exporter_->put_BitDepth(depth), S_OK);
    ASSERT_EQ(ExportTo(path, w, h, picture), S_OK);
    std::string out;
    ASSERT_EQ(vxtest::RunCommand(
                  python +
                      " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                      "print(im.size[0], im.size[1], im.convert('RGB').tobytes().hex())\" " +
                      path.string(),
                  &out),
              0);
    // Pillow's rows are top-down R, G, B; it widens a 5-bit channel as v x 255 / 31.
    const Bytes source = depth == 16 ? Dithered(picture) : picture;
    std::ostringstream hex;
    hex << w << ' ' << h << ' ';
    for (LONG r = h - 1; r >= 0; --r) {
      for (LONG x = 0; x < w; ++x) {
        const uint8_t* p = &source[static_cast<size_t>(r * w + x) * 4];
        for (int c : {2, 1, 0}) {
          const uint8_t v = depth == 16 ? static_cast<uint8_t>((p[c] >> 3) * 255 / 31) : p[c];
          hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(v);
        }
      }
    }
    EXPECT_EQ(out.substr(0, out.find_last_not_of('\n') + 1), hex.str());
  }
}

// Takes whatever it is given.
struct Sink : vx::OutputStream {
  int32_t Write(const uint8_t*, int32_t length) override { return length; }
};

TEST(BitmapEncoderTest, RefusesDepthsAndRowsItCannotWrite) {
  vx::BitmapInfoHeader h = vx::MakeBitmapInfoHeader(2, 1, 7);
  vx::BitmapEncoder odd;
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { odd.Initialize(h); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(odd.header().biWidth, 0);  // cleared on failure

  const uint8_t row[12] = {};
  h.biBitCount = 8;
  auto paletted = std::make_unique<vx::BitmapEncoder>();
  paletted->Initialize(h);
  const vx::OutputChain palettedChain(std::move(paletted), std::make_unique<Sink>());
  vx::OutputFilter& palettedHead = *palettedChain.head();
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { palettedHead.Write(row, 8); }), ERR_UNSUPPORTED);
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { palettedHead.Write(row, 6); }),
            ERR_BAD_ARGUMENT);  // length checked first

  h.biBitCount = 24;
  auto encoder = std::make_unique<vx::BitmapEncoder>();
  encoder->Initialize(h);
  EXPECT_EQ(encoder->stride(), 8);
  const vx::OutputChain chain(std::move(encoder), std::make_unique<Sink>());
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { chain.head()->Write(row, 12); }),
            ERR_BAD_ARGUMENT);  // not one row
  EXPECT_EQ(chain.head()->Write(row, 8), 8);
}

TEST_F(BmpExportTest, FailuresGiveEFail) {
  const Bytes picture = Picture(4, 4);
  const fs::path never = dir_ / "never.bmp";
  comrt::Bstr name(vxtest::Wide(never));
  struct Row {
    const char* name;
    BSTR fileName;
    LONG w, h;
    BYTE* data;
  };
  const Row rows[] = {
      {"null name", nullptr, 4, 4, const_cast<BYTE*>(picture.data())},
      {"null data", name.Get(), 4, 4, nullptr},
      {"negative width", name.Get(), -1, 4, const_cast<BYTE*>(picture.data())},
      {"negative height", name.Get(), 4, -1, const_cast<BYTE*>(picture.data())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(exporter_->Export(row.fileName, row.w, row.h, row.data), E_FAIL);
    EXPECT_FALSE(fs::exists(never));
  }
  EXPECT_EQ(ExportTo(dir_ / "missing" / "a.bmp", 4, 4, picture), E_FAIL);
  const size_t before = vxtest::OpenFileCount();
  if (fs::exists("/dev/full")) {
    for (BYTE depth : {BYTE{16}, BYTE{24}, BYTE{32}}) {
      SCOPED_TRACE(static_cast<int>(depth));
      ASSERT_EQ(exporter_->put_BitDepth(depth), S_OK);
      EXPECT_EQ(ExportTo("/dev/full", 4, 4, picture), E_FAIL);
    }
  }
  EXPECT_EQ(vxtest::OpenFileCount(), before);
}

}  // namespace
