// The example PPM module: files that ImageMagick and Pillow write read as their decoders see
// them, both of its outputs read back by them, its record kept by the exporters' rules, a cut
// file reported from the row where it ends, and its page at 80 x 24.
#include <algorithm>
#include <string>

#include "comrt/bstr.h"
#include "comrt/storage.h"
#include "tests/modules/tiff/support/tiff_files.h"
#include "tests/pages/page_test_support.h"
#include "vximgio/vximgio_ppm.h"

namespace {

using namespace pagetest;
using comrt::Bstr;
using vxtest::TempDir;
namespace fs = std::filesystem;

// Both tools are needed: Pillow serves as the reference decoder, while ImageMagick writes sample
// files and identifies ours. Tests that depend on them skip when either is missing.
bool HaveOracles() {
  return !vxtest::PillowPython().empty() && vxtest::HaveTool("convert", "imagemagick");
}

// Commands run inside folder, so they can use bare file names. The parentheses make the
// redirection cover the whole command. The path is put between single quotes and so must not
// contain one itself.
bool Shell(const fs::path& folder, const std::string& command) {
  return vxtest::RunCommand("cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1") ==
         0;
}

// A 29 x 17 picture whose channels all vary, by Pillow.
bool MakeSource(const fs::path& folder) {
  // The data runs row by row, x fastest, and wraps modulo 256. Pixel (28, 16), the last, is (268,
  // 324, -26) before wrapping and (12, 68, 230) after it, as Python's modulo is not negative here.
  return Shell(folder, vxtest::PillowPython() +
                           " -c \"from PIL import Image\n"
                           "im = Image.new('RGB', (29, 17))\n"
                           "im.putdata([((x * 9 + y) % 256, (y * 15 + x * 3) % 256, "
                           "(250 - x * 7 - y * 5) % 256) for y in range(17) for x in range(29)])\n"
                           "im.save('source.png')\"");
}

// The fields start out as failure or "nothing found", so a step that did not run cannot pass for a
// success.
struct Imported {
  HRESULT created = E_FAIL;
  HRESULT imported = E_FAIL;
  LONG width = 0, height = 0;
  std::vector<BYTE> pixels;
  tagVXT_DAMAGE damage = VXT_DAMAGE_NONE;
  LONG firstRow = -1;
};

// Our import of file; the buffer starts as 0xA5 bytes, so what Import leaves alone shows.
Imported Import(const fs::path& file) {
  Imported out;
  // Creating opens the file and yields the dimensions, which size the buffer for the import.
  // Damage is asked for last, because it describes the import that has just run.
  const auto creator =
      Create<IZUZavezImportCreator>(CLSID_PpmImageImportCreator, IID_IZUZavezImportCreator);
  if (!creator) return out;
  Bstr name(vxtest::Wide(file));
  ComPtr<IZUZavezImport> image;
  out.created = creator->Create(name.Get(), image.Put());
  // A file refused at this point leaves imported at E_FAIL, the size at 0 x 0 and the buffer
  // empty.
  if (out.created != S_OK) return out;
  image->GetDimensions(&out.width, &out.height);
  // Four bytes a pixel. The cast to size_t comes first so that the product is not computed in 32
  // bits. A 29 x 17 picture takes 1972 bytes.
  out.pixels.assign(static_cast<size_t>(out.width) * out.height * 4, 0xA5);
  out.imported = image->Import(out.pixels.data(), static_cast<LONG>(out.pixels.size()));
  ComPtr<IZUZavezImportDamage> damage;
  // Asked whether or not the import succeeded. If the interface is absent, the damage stays at
  // none and the row at -1.
  if (image->QueryInterface(IID_IZUZavezImportDamage, damage.PutVoid()) == S_OK)
    damage->GetDamage(&out.damage, &out.firstRow, nullptr);
  return out;
}

TEST(PpmModule, FilesOtherToolsWroteReadAsTheirDecodersSeeThem) {
  if (!HaveOracles()) GTEST_SKIP() << "Pillow or ImageMagick missing";
  TempDir dir;
  ASSERT_TRUE(MakeSource(dir.path()));
  // deep.png's 16-bit samples are no multiples of 257, so that the reduction's rounding shows.
  ASSERT_TRUE(Shell(dir.path(), "convert -seed 3 -size 29x17 plasma:fractal -depth 16 deep.png"));
  // Pillow is the reference decoder: it rounds samples of any maximum to 8 bits, as the reader
  // does; ImageMagick's own 8-bit output cuts them.
  const struct {
    const char* file;
    const char* command;
  } rows[] = {
      {"magick.ppm", "convert source.png magick.ppm"},
      {"plain.ppm", "convert source.png -compress none plain.ppm"},
      {"deep.ppm", "convert deep.png deep.ppm"},
      {"plain-deep.ppm", "convert deep.png -compress none plain-deep.ppm"},
      {"ten-bits.ppm", "convert deep.png -depth 10 ten-bits.ppm"},
      {"pillow.ppm", nullptr},
  };
  // Written before the loop because Pillow makes this file, not convert; its row has a null
  // command for that reason.
  ASSERT_TRUE(Shell(dir.path(), vxtest::PillowPython() +
                                    " -c \"from PIL import Image\n"
                                    "Image.open('source.png').save('pillow.ppm')\""));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    if (row.command != nullptr) {
      ASSERT_TRUE(Shell(dir.path(), row.command));
    }
    int width = 0, height = 0;
    // The reference is decoded from the same file that our import reads, not from the source
    // picture. Whatever the writing tool did to the samples therefore affects both sides alike.
    const std::vector<BYTE> reference = vxtest::PillowPixels(dir / row.file, &width, &height);
    ASSERT_FALSE(reference.empty());
    const Imported got = Import(dir / row.file);
    ASSERT_EQ(got.created, S_OK);
    EXPECT_EQ(got.imported, S_OK);
    EXPECT_EQ(got.width, width);
    EXPECT_EQ(got.height, height);
    // No tolerance is given: a single step of rounding in the 16-bit or 10-bit files would fail
    // the row.
    EXPECT_EQ(vxtest::MaxDifference(got.pixels, reference), 0);
    EXPECT_EQ(got.damage, VXT_DAMAGE_NONE);
  }
}

TEST(PpmModule, BothOutputsReadBackAsThePictureWithoutItsAlpha) {
  if (!HaveOracles()) GTEST_SKIP() << "Pillow or ImageMagick missing";
  TempDir dir;
  std::vector<BYTE> picture(31 * 9 * 4);
  // 37 is odd, so the 1116 bytes run through all 256 values, and the alpha bytes vary as well.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(i * 37 + 11);
  std::vector<BYTE> opaque = picture;
  // PPM has no alpha channel. The exporter drops the varied alpha, and both readers fill in 255,
  // so this copy is what must come back.
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  const auto exporter = Create<IZUZavezExport>(CLSID_PpmExport, IID_IZUZavezExport);
  ASSERT_TRUE(exporter);
  ComPtr<IPpmExportCtrl> settings;
  // A second interface of the same object, so put_Plain governs the next Export. One exporter
  // writes both variants in turn.
  ASSERT_EQ(exporter->QueryInterface(IID_IPpmExportCtrl, settings.PutVoid()), S_OK);
  for (const LONG plain : {0, 1}) {
    SCOPED_TRACE(plain);
    ASSERT_EQ(settings->put_Plain(plain), S_OK);
    const fs::path file = dir / ("out" + std::to_string(plain) + ".ppm");
    Bstr name(vxtest::Wide(file));
    ASSERT_EQ(exporter->Export(name.Get(), 31, 9, picture.data()), S_OK);
    const std::vector<uint8_t> bytes = vxtest::ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), plain != 0 ? "P3" : "P6");
    if (plain != 0) {
      const std::string text(bytes.begin(), bytes.end());
      size_t start = 0;
      // The length counted leaves out the newline. The search starts again just behind each
      // newline found, so every line that ends in one is measured.
      for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        EXPECT_LE(end - start, 70u) << "a line longer than Netpbm allows";
        start = end + 1;
      }
    }
    const vxtest::PillowFrame pillow = vxtest::PillowFirstFrame(file, dir / "p.raw");
    ASSERT_TRUE(pillow.read);
    EXPECT_EQ(pillow.pixels, opaque);
    std::string magick;
    ASSERT_EQ(vxtest::RunCommand("identify -format '%m %w %h %z' '" + file.string() + "'", &magick),
              0);
    // Format, width, height and bit depth. Binary and plain files are both reported as PPM, which
    // is why the first two bytes are checked separately above.
    EXPECT_EQ(magick, "PPM 31 9 8");
    EXPECT_EQ(Import(file).pixels, opaque);
  }
}

TEST(PpmModule, TheRecordKeepsTheExportersRules) {
  const auto exporter = Create<IZUZavezExport>(CLSID_PpmExport, IID_IZUZavezExport);
  ASSERT_TRUE(exporter);
  ComPtr<IPpmExportCtrl> settings;
  ComPtr<IPersistStream> persist;
  ASSERT_EQ(exporter->QueryInterface(IID_IPpmExportCtrl, settings.PutVoid()), S_OK);
  ASSERT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
  ULARGE_INTEGER size{};
  ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
  // 16 bytes for the class id that serves as marker and 4 for the switch.
  EXPECT_EQ(size.QuadPart, 20u);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  // 7 is no proper switch value: it is accepted, sets the dirty flag and is stored as 1, as the
  // record below shows.
  ASSERT_EQ(settings->put_Plain(7), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  // TRUE asks Save to clear the dirty flag, so the next check must find the exporter clean.
  ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  STATSTG stat{};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 20u);
  // The marker, then the switch as 1 (any non-zero value), little-endian.
  std::vector<BYTE> record(20);
  LARGE_INTEGER start{};
  ULONG got = 0;
  // Save left the position behind the record, so the stream has to be rewound before reading.
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(stream->Read(record.data(), 20, &got), S_OK);
  EXPECT_EQ(std::vector<BYTE>(record.begin(), record.begin() + 16),
            std::vector<BYTE>(reinterpret_cast<const BYTE*>(&CLSID_PpmExport),
                              reinterpret_cast<const BYTE*>(&CLSID_PpmExport) + 16));
  EXPECT_EQ(std::vector<BYTE>(record.begin() + 16, record.end()), (std::vector<BYTE>{1, 0, 0, 0}));
  const struct {
    const char* name;
    std::vector<BYTE> tail;  // after the marker
    bool otherMarker;
    HRESULT expected;
    LONG plain;  // after the Load
  } rows[] = {
      {"raw", {0, 0, 0, 0}, false, S_OK, 0},
      {"plain", {1, 0, 0, 0}, false, S_OK, 1},
      {"a value no put stores", {2, 0, 0, 0}, false, E_FAIL, 1},
      {"cut short", {0, 0}, false, E_FAIL, 1},
      {"another exporter's marker", {0, 0, 0, 0}, true, E_FAIL, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from plain and clean. A refused Load must leave the 1 in place, and the row
    // that stores 0 shows that a good Load really replaces it.
    ASSERT_EQ(settings->put_Plain(1), S_OK);
    // Saved just to clear the dirty flag that put_Plain set; what lands in this stream is not read
    // again.
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);  // clean, plain
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(&CLSID_PpmExport),
                            reinterpret_cast<const BYTE*>(&CLSID_PpmExport) + 16);
    // One changed bit is enough to make the marker foreign, while the length and the switch stay
    // valid.
    if (row.otherMarker) bytes[0] ^= 1;
    bytes.insert(bytes.end(), row.tail.begin(), row.tail.end());
    ComPtr<IStream> in;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, in.Put()), S_OK);
    ASSERT_EQ(in->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    ASSERT_EQ(in->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(persist->Load(in.Get()), row.expected);
    LONG plain = -1;
    ASSERT_EQ(settings->get_Plain(&plain), S_OK);
    EXPECT_EQ(plain, row.plain);
    // Holds after failed loads as well: they change neither the value nor the flag.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
  }
}

TEST(PpmModule, AFileCutShortSaysFromWhichRowAndOneTooShortLeavesTheBufferAlone) {
  TempDir dir;
  const std::string header = "P6\n# made here\n5 4\n255\n";
  std::vector<uint8_t> whole(header.begin(), header.end());
  // 60 sample bytes, the file's four rows of 15. The values wrap past 255: sample 51 is 255 and
  // sample 52 is 4.
  for (int i = 0; i < 5 * 4 * 3; ++i) whole.push_back(static_cast<uint8_t>(i * 5));
  // Rows are counted from the file's top. Cutting 22 of the 60 sample bytes leaves 38, two full
  // rows of 15 and 8 bytes of the third, so the damage starts at row 2. With the header alone it
  // starts at row 0. In both cases even the complete rows are withheld from the buffer.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    HRESULT imported;
    tagVXT_DAMAGE damage;
    LONG firstRow;
    bool bufferTouched;
  } rows[] = {
      {"whole", whole, S_OK, VXT_DAMAGE_NONE, -1, true},
      {"two rows and a half", std::vector<uint8_t>(whole.begin(), whole.end() - 22), E_FAIL,
       VXT_DAMAGE_TRUNCATED, 2, false},
      {"the header alone", std::vector<uint8_t>(header.begin(), header.end()), E_FAIL,
       VXT_DAMAGE_TRUNCATED, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vxtest::WriteFileBytes(dir / "cut.ppm", row.bytes);
    const Imported got = Import(dir / "cut.ppm");
    ASSERT_EQ(got.created, S_OK);
    EXPECT_EQ(got.imported, row.imported);
    EXPECT_EQ(got.damage, row.damage);
    EXPECT_EQ(got.firstRow, row.firstRow);
    // Every byte must still be the fill value, so a single written byte counts as touched. The
    // whole file passes the opposite check at least through its alpha bytes of 255.
    EXPECT_EQ(std::all_of(got.pixels.begin(), got.pixels.end(), [](BYTE b) { return b == 0xA5; }),
              !row.bufferTouched);
  }
  // The top row, the file's first, is the buffer's last: its first pixel is samples 0, 5, 10.
  const Imported got = Import(dir / "cut.ppm");
  // cut.ppm still holds the header alone, which is enough for the dimensions. The buffer has 80
  // bytes, or 20 pixels; the last 5 are the top row, which starts at 15 * 4 = 60.
  const size_t top = (got.pixels.size() / 4 - 5) * 4;
  ASSERT_EQ(Import(dir / "cut.ppm").imported, E_FAIL);
  vxtest::WriteFileBytes(dir / "whole.ppm", whole);
  const Imported full = Import(dir / "whole.ppm");
  // The file stores red, green, blue as 0, 5, 10. The buffer holds blue first and adds an opaque
  // alpha.
  EXPECT_EQ(std::vector<BYTE>(full.pixels.begin() + top, full.pixels.begin() + top + 4),
            (std::vector<BYTE>{10, 5, 0, 255}));
  // In order: another format's magic, a width of zero, a maximum above 65535, a height that is no
  // number, and a width beyond 32 bits. All are refused at Create, before a caller could ask for
  // dimensions.
  for (const char* refused : {"P5\n1 1\n255\n\x01", "P6\n0 1\n255\n", "P6\n1 1\n70000\n\x01",
                              "P6 1 x 255 ", "P6\n99999999999 1\n255\n"}) {
    SCOPED_TRACE(refused);
    const std::string text(refused);
    vxtest::WriteFileBytes(dir / "bad.ppm", std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(Import(dir / "bad.ppm").created, E_FAIL);
  }
}

// The getter answers what the test placed in plain. The setter reports through Put, whose entries
// the test reads from puts, and does not assign plain.
class FakePpm : public Fake<IPpmExportCtrl> {
 public:
  FakePpm() : Fake(IID_IPpmExportCtrl) {}
  HRESULT get_Plain(LONG* v) override { return *v = plain, S_OK; }
  HRESULT put_Plain(LONG v) override { return Put("Plain", v); }
  LONG plain = 0;
};

TEST(PpmModule, ThePageShowsWholeAt80x24AndPutsTheSwitchToEveryExporter) {
  FakePpm first, second;
  // The two exporters disagree, 1 and 0. The box shows as set, so the page takes its state from
  // the first one.
  first.plain = 1;
  const auto page = CreatePage(CLSID_PpmProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  // The script is prepared before RunFrame and played while the page is up. The screen is examined
  // first, since the space key then changes the box.
  keys.Then([] {
        const std::string screen = FrameText();
        EXPECT_NE(screen.find("[x] Plain samples (decimal text, P3)"), std::string::npos) << screen;
        EXPECT_NE(screen.find("PPM"), std::string::npos) << screen;
        size_t lines = 0, start = 0;
        for (size_t end = screen.find('\n'); end != std::string::npos;
             end = screen.find('\n', start)) {
          EXPECT_LE(end - start, 80u) << screen;
          start = end + 1;
          ++lines;
        }
        // The last line has no newline to count, hence the one added.
        EXPECT_LE(lines + 1, 24u) << screen;
      })
      .Key(VK_SPACE)  // the focused check box, off
      .Key(VK_RETURN);
  EXPECT_EQ(RunFrame(page.Get(), {&first, &second}), S_OK);
  // Without this check a page that closed early would pass with its screen checks not run.
  EXPECT_TRUE(keys.Finished());
  EXPECT_EQ(first.puts, (std::vector<std::string>{"Plain=0"}));
  // The second exporter already held 0 and still receives the put: the page writes to both, not
  // just to those that differ.
  EXPECT_EQ(second.puts, (std::vector<std::string>{"Plain=0"}));
}

}  // namespace
