// TargaExport: settings and record, the files it writes (bytes, packets, read back by our
// reader and by Pillow), and its failure paths.
#include "export/tga/targa_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "core/pixel.h"
#include "import/tga/targa_image_import.h"
#include "platform/clock.h"
#include "tests/support/import_creator.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

using vxtest::ScriptedStream;

using Bytes = std::vector<uint8_t>;

const Bytes kMarker = {0x30, 0xAA, 0x21, 0x1A, 0x3B, 0x56, 0x94, 0x45,
                       0xB6, 0x48, 0xA3, 0x16, 0xB4, 0x4E, 0xEC, 0xBD};

struct Exporter {
  comrt::ComPtr<IUnknown> holder;
  vx::TargaExport* object = nullptr;
  Exporter() {
    EXPECT_EQ((vx::CreateComObject<vx::TargaExport, vx::CountModel::Plain>(holder, &object)), S_OK);
  }
  vx::TargaExport* operator->() const { return object; }
};

Bytes Record(uint8_t depth, int32_t rle) {
  Bytes r = kMarker;
  r.push_back(depth);
  for (int i = 0; i < 4; ++i)
    r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(rle) >> (8 * i)));
  return r;
}

uint32_t g_milliseconds = 0;
uint32_t FixedMilliseconds() { return g_milliseconds; }

class TargaExportFiles : public ::testing::Test {
 protected:
  void SetUp() override { vx::SetMillisecondsSourceForTesting(&FixedMilliseconds); }
  void TearDown() override { vx::SetMillisecondsSourceForTesting(nullptr); }

  // Exports width x height pixels of data to a file and returns its bytes.
  Bytes ExportBytes(uint8_t depth, LONG rle, LONG width, LONG height, const Bytes& data) {
    Exporter e;
    e->put_BitDepth(depth);
    e->put_RLE(rle);
    const auto path = dir_ / "out.tga";
    comrt::Bstr name(vxtest::Wide(path));
    EXPECT_EQ(e->Export(name.Get(), width, height, const_cast<BYTE*>(data.data())), S_OK);
    return vxtest::ReadFileBytes(path);
  }

  Bytes ReadBack(const Bytes& file, LONG* width = nullptr, LONG* height = nullptr) {
    const auto path = dir_ / "back.tga";
    vxtest::WriteFileBytes(path, file);
    auto creator = vxtest::MakeImportCreator<vx::TargaImageImportCreator>();
    comrt::Bstr name(vxtest::Wide(path));
    comrt::ComPtr<IZUZavezImport> image;
    if (creator->Create(name.Get(), image.Put()) != S_OK) return {};
    LONG w = 0, h = 0;
    image->GetDimensions(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
    Bytes buffer(static_cast<size_t>(w) * h * 4);
    EXPECT_EQ(image->Import(buffer.data(), static_cast<LONG>(buffer.size())), S_OK);
    return buffer;
  }

  vxtest::TempDir dir_;
};

// A picture with flat stretches, steps and noise, so that every packet kind appears.
Bytes TestPicture(LONG width, LONG height) {
  Bytes data(static_cast<size_t>(width) * height * 4);
  uint32_t seed = 7;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      uint8_t* p = &data[(static_cast<size_t>(y) * width + x) * 4];
      seed = seed * 1103515245u + 12345u;
      const bool flat = (x / 7 + y) % 3 != 0;
      for (int c = 0; c < 4; ++c)
        p[c] = flat ? static_cast<uint8_t>(40 * c + y) : static_cast<uint8_t>(seed >> (8 + c * 5));
    }
  }
  return data;
}

TEST(TargaExportSettings, DefaultsPutsAndDirtyCycle) {
  Exporter e;
  BYTE depth = 0;
  LONG rle = -1;
  EXPECT_EQ(e->get_BitDepth(&depth), S_OK);
  EXPECT_EQ(e->get_RLE(&rle), S_OK);
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(rle, 0);
  EXPECT_EQ(e->IsDirty(), S_FALSE);

  struct Row {
    BYTE put;
    BYTE expected;
  };
  const Row rows[] = {{16, 16}, {8, 16}, {24, 24}, {0, 24}, {33, 24}, {32, 32}, {255, 32}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.put));
    ScriptedStream s;
    ASSERT_EQ(e->Save(&s, TRUE), S_OK);
    ASSERT_EQ(e->IsDirty(), S_FALSE);
    EXPECT_EQ(e->put_BitDepth(row.put), S_OK);
    EXPECT_EQ(e->IsDirty(), S_OK);  // also for an ignored value
    EXPECT_EQ(e->get_BitDepth(&depth), S_OK);
    EXPECT_EQ(depth, row.expected);
  }
  EXPECT_EQ(e->put_RLE(5), S_OK);
  EXPECT_EQ(e->get_RLE(&rle), S_OK);
  EXPECT_EQ(rle, 5);

  ScriptedStream keep;
  EXPECT_EQ(e->Save(&keep, FALSE), S_OK);
  EXPECT_EQ(e->IsDirty(), S_OK);
  EXPECT_EQ(keep.bytes, Record(32, 5));
  EXPECT_EQ(e->Save(&keep, TRUE), S_OK);
  EXPECT_EQ(e->IsDirty(), S_FALSE);
  EXPECT_EQ(e->Save(nullptr, TRUE), E_POINTER);
}

TEST(TargaExportSettings, IdentitiesSizeAndPages) {
  Exporter e;
  CLSID clsid{};
  EXPECT_EQ(e->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TargaExport);
  EXPECT_EQ(e->GetClassID(nullptr), E_POINTER);
  ULARGE_INTEGER size{};
  EXPECT_EQ(e->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 21u);
  CAUUID pages{};
  EXPECT_EQ(e->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_TargaProp);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(e->GetPages(nullptr), E_POINTER);

  void* persist = nullptr;
  EXPECT_EQ(e.holder->QueryInterface(IID_IPersist, &persist), E_NOINTERFACE);
  EXPECT_EQ(persist, nullptr);
  comrt::ComPtr<ITargaExportCtrl> ctrl;
  EXPECT_EQ(e.holder->QueryInterface(IID_ITargaExportCtrl, reinterpret_cast<void**>(ctrl.Put())),
            S_OK);
}

TEST(TargaExportSettings, LoadRecords) {
  struct Row {
    const char* name;
    Bytes record;
    HRESULT failWith;
    HRESULT expected;
    BYTE depthAfter;
    LONG rleAfter;
    HRESULT dirtyAfter;
  };
  Bytes foreign = Record(16, 1);
  std::memcpy(foreign.data(), &CLSID_BitmapExport, 16);
  Bytes cutInRle = Record(16, 7);
  cutInRle.resize(19);
  Bytes cutInMarker = Record(16, 7);
  cutInMarker.resize(9);
  const Row rows[] = {
      {"valid", Record(24, -3), S_OK, S_OK, 24, -3, S_FALSE},
      {"depth 8 ignored, RLE loaded", Record(8, 2), S_OK, S_OK, 32, 2, S_FALSE},
      {"BitmapExport's own marker", foreign, S_OK, E_FAIL, 32, 0, S_OK},
      {"cut inside the marker", cutInMarker, S_OK, E_FAIL, 32, 0, S_OK},
      {"cut inside RLE keeps the depth", cutInRle, S_OK, E_FAIL, 16, 0, S_OK},
      {"empty", Bytes(), S_OK, E_FAIL, 32, 0, S_OK},
      {"stream failure", Record(24, 1), STG_E_READFAULT, E_FAIL, 32, 0, S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Exporter e;
    e->put_RLE(0);  // dirty, so that a failed Load shows it kept the flag
    ScriptedStream s;
    s.bytes = row.record;
    s.failWith = row.failWith;
    EXPECT_EQ(e->Load(&s), row.expected);
    BYTE depth = 0;
    LONG rle = 0;
    e->get_BitDepth(&depth);
    e->get_RLE(&rle);
    EXPECT_EQ(depth, row.depthAfter);
    EXPECT_EQ(rle, row.rleAfter);
    EXPECT_EQ(e->IsDirty(), row.dirtyAfter);
  }
  Exporter e;
  EXPECT_EQ(e->Load(nullptr), E_POINTER);
  ScriptedStream failing;
  failing.failWith = STG_E_MEDIUMFULL;
  EXPECT_EQ(e->Save(&failing, TRUE), E_FAIL);
}

TEST(TargaExportSettings, RoundTripThroughRuntimeMemoryStream) {
  Exporter a;
  a->put_BitDepth(16);
  a->put_RLE(9);
  comrt::ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  ASSERT_EQ(a->Save(stream.operator->(), TRUE), S_OK);
  LARGE_INTEGER zero{};
  ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  Exporter b;
  ASSERT_EQ(b->Load(stream.operator->()), S_OK);
  BYTE depth = 0;
  LONG rle = 0;
  b->get_BitDepth(&depth);
  b->get_RLE(&rle);
  EXPECT_EQ(depth, 16);
  EXPECT_EQ(rle, 9);
}

TEST_F(TargaExportFiles, HeaderAndPixelBytes) {
  const Bytes two = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ExportBytes(24, 0, 2, 1, two),
            (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(ExportBytes(32, 0, 2, 1, two),
            (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
  const Bytes white = {255, 255, 255, 0, 255, 255, 255, 9};
  EXPECT_EQ(ExportBytes(16, 0, 2, 1, white),
            (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0, 0xFF, 0x7F, 0xFF, 0x7F}));
  const Bytes run = ExportBytes(24, 5, 2, 1, two);
  ASSERT_GE(run.size(), 18u);
  EXPECT_EQ(run[2], 10);
}

TEST_F(TargaExportFiles, RunLengthPacketsAreCutPerRow) {
  auto pixels = [](std::initializer_list<int> ids) {
    Bytes row;
    for (int id : ids)
      row.insert(row.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id + 1),
                             static_cast<uint8_t>(id + 2), 0x77});
    return row;
  };
  struct Row {
    const char* name;
    Bytes row;
    Bytes packets;
  };
  Bytes equal130;
  for (int i = 0; i < 130; ++i) equal130.insert(equal130.end(), {1, 2, 3, 0});
  Bytes raw130 = pixels({});
  for (int i = 0; i < 130; ++i) raw130.insert(raw130.end(), {static_cast<uint8_t>(i), 0, 0, 0});
  Bytes expectedRaw130 = {0x7F};
  for (int i = 0; i < 128; ++i)
    expectedRaw130.insert(expectedRaw130.end(), {static_cast<uint8_t>(i), 0, 0});
  expectedRaw130.insert(expectedRaw130.end(), {0x01, 128, 0, 0, 129, 0, 0});
  const Row rows[] = {
      {"four equal", pixels({1, 1, 1, 1}), {0x83, 1, 2, 3}},
      {"130 equal", equal130, {0xFF, 1, 2, 3, 0x81, 1, 2, 3}},
      {"three different", pixels({1, 4, 7}), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"A A B", pixels({1, 1, 4}), {0x81, 1, 2, 3, 0x00, 4, 5, 6}},
      {"A B C C", pixels({1, 4, 7, 7}), {0x01, 1, 2, 3, 4, 5, 6, 0x81, 7, 8, 9}},
      {"130 different", raw130, expectedRaw130},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LONG width = static_cast<LONG>(row.row.size() / 4);
    Bytes twoRows = row.row;
    twoRows.insert(twoRows.end(), row.row.begin(), row.row.end());
    const Bytes file = ExportBytes(24, 1, width, 2, twoRows);
    Bytes expected = row.packets;
    expected.insert(expected.end(), row.packets.begin(), row.packets.end());  // each row anew
    ASSERT_GT(file.size(), 18u);
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), expected);
  }
}

TEST_F(TargaExportFiles, ReadBackByOurReader) {
  const LONG width = 150, height = 5;  // more than one 64-pixel dither slice per row
  const Bytes data = TestPicture(width, height);
  for (uint8_t depth : {16, 24, 32}) {
    SCOPED_TRACE(static_cast<int>(depth));
    for (uint32_t ms : {0u, 5u, 999u}) {
      g_milliseconds = ms;
      Bytes expected = data;
      if (depth == 24) {
        for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
      } else if (depth == 16) {
        vx::DitherPhase phase = vx::DitherPhase::FromMilliseconds(ms);
        for (size_t i = 0; i < expected.size(); i += 4) {
          const uint16_t w = phase.Reduce(data[i], data[i + 1], data[i + 2]);
          expected[i] = vx::Expand5(w);
          expected[i + 1] = vx::Expand5(w >> 5);
          expected[i + 2] = vx::Expand5(w >> 10);
          expected[i + 3] = 255;
        }
      }
      const Bytes plain = ExportBytes(depth, 0, width, height, data);
      const Bytes rle = ExportBytes(depth, 1, width, height, data);
      EXPECT_LT(rle.size(), plain.size());
      EXPECT_EQ(ReadBack(plain), expected);
      EXPECT_EQ(ReadBack(rle), expected);
    }
  }
}

TEST_F(TargaExportFiles, ReadBackByPillow) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "Pillow not installed";
  const LONG width = 37, height = 5;
  const Bytes data = TestPicture(width, height);
  for (uint8_t depth : {16, 24, 32}) {
    for (LONG rle : {0, 1}) {
      SCOPED_TRACE(std::to_string(depth) + (rle ? " rle" : " plain"));
      const Bytes file = ExportBytes(depth, rle, width, height, data);
      const Bytes ours = ReadBack(file);
      const auto path = dir_ / "pillow.tga";
      const auto raw = dir_ / "pillow.raw";
      vxtest::WriteFileBytes(path, file);
      // Pillow gives rows top-down as R, G, B, A.
      const std::string script = "from PIL import Image; im = Image.open('" + path.string() +
                                 "').convert('RGBA'); open('" + raw.string() +
                                 "', 'wb').write(im.tobytes())";
      ASSERT_EQ(vxtest::RunCommand(python + " -c \"" + script + "\""), 0);
      const Bytes theirs = vxtest::ReadFileBytes(raw);
      ASSERT_EQ(theirs.size(), ours.size());
      for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
          const uint8_t* o = &ours[(static_cast<size_t>(y) * width + x) * 4];
          const uint8_t* t = &theirs[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
          // Pillow widens 5-bit channels by scaling; the top five bits agree.
          const int shift = depth == 16 ? 3 : 0;
          EXPECT_EQ(o[2] >> shift, t[0] >> shift);
          EXPECT_EQ(o[1] >> shift, t[1] >> shift);
          EXPECT_EQ(o[0] >> shift, t[2] >> shift);
          if (depth == 32) {
            EXPECT_EQ(o[3], t[3]);
          }
        }
      }
    }
  }
}

TEST_F(TargaExportFiles, ReplacesALongerFileAndCutsSizesTo16Bits) {
  const auto path = dir_ / "out.tga";
  vxtest::WriteFileBytes(path, Bytes(5000, 0xEE));
  const Bytes data = TestPicture(3, 2);
  EXPECT_EQ(ExportBytes(24, 0, 3, 2, data).size(), 18u + 3 * 2 * 3);

  // 65538 x 1 keeps width 2: the file holds the first two pixels, nothing past them is read.
  const Bytes wide = TestPicture(65538, 1);
  const Bytes file = ExportBytes(32, 0, 65538, 1, wide);
  ASSERT_EQ(file.size(), 18u + 2 * 4);
  EXPECT_EQ(file[12], 2);
  EXPECT_EQ(file[13], 0);
  EXPECT_EQ(Bytes(file.begin() + 18, file.end()), Bytes(wide.begin(), wide.begin() + 8));
}

TEST_F(TargaExportFiles, FailuresReturnEFail) {
  const Bytes data = TestPicture(64, 64);
  BYTE* pixels = const_cast<BYTE*>(data.data());
  if (std::filesystem::exists("/dev/full")) {
    comrt::Bstr full(u"/dev/full");
    for (uint8_t depth : {16, 24, 32}) {
      for (LONG rle : {0, 1}) {
        SCOPED_TRACE(std::to_string(depth) + (rle ? " rle" : " plain"));
        Exporter e;
        e->put_BitDepth(depth);
        e->put_RLE(rle);
        EXPECT_EQ(e->Export(full.Get(), 64, 64, pixels), E_FAIL);
        EXPECT_EQ(e->Export(full.Get(), 1, 1, pixels), E_FAIL);  // fails only when flushed
      }
    }
  }
  struct Row {
    const char* name;
    bool nullName;
    bool nullData;
    LONG width;
    LONG height;
  };
  const Row rows[] = {
      {"null name", true, false, 4, 4},
      {"null data", false, true, 4, 4},
      {"negative width", false, false, -1, 4},
      {"negative height", false, false, 4, -4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Exporter e;
    const auto path = dir_ / "never.tga";
    comrt::Bstr name(vxtest::Wide(path));
    EXPECT_EQ(e->Export(row.nullName ? nullptr : name.Get(), row.width, row.height,
                        row.nullData ? nullptr : pixels),
              E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  Exporter e;
  comrt::Bstr missingDir(vxtest::Wide(dir_ / "no" / "such" / "dir.tga"));
  EXPECT_EQ(e->Export(missingDir.Get(), 4, 4, pixels), E_FAIL);
}

}  // namespace
