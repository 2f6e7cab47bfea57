// Damaged inputs through the command: written all the same with a line that says from which
// row the pixels are not the file's, "damaged" in JSON, exit status 3, --strict failing them,
// and info --verify decoding to tell. The damaged JPEGs are cut or altered in the test from a
// photo of the corpus; Pillow, told to load cut files, says where its decode first differs
// from the whole photo's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;

class VximgioDamage : public vxtest::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (IsSkipped()) return;
    const std::vector<uint8_t> photo =
        vxtest::ReadFileBytes(vxtest::Sample("jpeg/go/video-001.jpeg"));
    vxtest::WriteFileBytes(dir / "photo.jpg", photo);
    // Cut to 40 % of its length, as a transfer that stopped would leave it.
    vxtest::WriteFileBytes(
        dir / "cut.jpg", std::vector<uint8_t>(photo.begin(), photo.begin() + photo.size() * 2 / 5));
    // Three bytes of padding before the end marker: libjpeg warns, nothing is lost.
    std::vector<uint8_t> padded(photo.begin(), photo.end() - 2);
    padded.insert(padded.end(), {0, 0, 0, 0xFF, 0xD9});
    vxtest::WriteFileBytes(dir / "padded.jpg", padded);
    // A PNG cut in its image data: libpng fails the read, which the line then names.
    MakeNoisePng("noise.png", 256);
    const std::vector<uint8_t> png = vxtest::ReadFileBytes(dir / "noise.png");
    vxtest::WriteFileBytes(dir / "cut_png.png",
                           std::vector<uint8_t>(png.begin(), png.begin() + png.size() * 3 / 5));
  }

  // The first row (counted from 1) where Pillow's decode of file differs from the photo's.
  std::string PillowFirstDifferingRow(const std::string& file) {
    const std::string script =
        "import sys; from PIL import Image, ImageFile; ImageFile.LOAD_TRUNCATED_IMAGES = True; "
        "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB'); "
        "w = a.size[0] * 3; x = a.tobytes(); y = b.tobytes(); "
        "print(next(r + 1 for r in range(a.size[1]) if x[r*w:(r+1)*w] != y[r*w:(r+1)*w]))";
    std::string printed;
    EXPECT_EQ(
        vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\" '" +
                               (dir / file).string() + "' '" + (dir / "photo.jpg").string() + "'",
                           &printed),
        0);
    while (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed;
  }
};

struct DamageRow {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> inOut;      // each found on standard output
  std::vector<std::string> inErr;      // each found on standard error
  std::vector<std::string> notInOut;   // none found on standard output
  std::vector<std::string> written;    // outputs that exist, 150 x 103 to Pillow
  std::vector<std::string> unwritten;  // outputs that do not
};

TEST_F(VximgioDamage, DamagedInputsAreWrittenAndSaidOrFailedWithStrict) {
  const std::string row = PillowFirstDifferingRow("cut.jpg");
  ASSERT_FALSE(row.empty());
  const std::string lost = "the data ends at row " + row + " of 103";
  const DamageRow rows[] = {
      {"one cut file",
       {"convert", "cut.jpg", "-o", "cut.png"},
       3,
       {"cut.jpg -> cut.png (150x103); damaged: " + lost, "(Premature end of JPEG file)"},
       {"1 converted (1 from a damaged input), 0 skipped, 0 failed"},
       {},
       {"cut.png"},
       {}},
      {"json",
       {"convert", "cut.jpg", "-o", "cut.png", "--json"},
       3,
       {"\"ok\":true", "\"damaged\":\"" + lost},
       {},
       {"\"recovered\""},
       {"cut.png"},
       {}},
      {"strict",
       {"convert", "cut.jpg", "-o", "cut.png", "--strict"},
       1,
       {},
       {"cut.jpg: cannot read: damaged (--strict): " + lost, "0 converted, 0 skipped, 1 failed"},
       {},
       {},
       {"cut.png"}},
      {"a whole and a cut file",
       {"convert", "rgb.png", "cut.jpg", "-d", "out", "-t", "bmp"},
       3,
       {"rgb.png -> out/rgb.bmp (32x32)\n", "cut.jpg -> out/cut.bmp (150x103); damaged: " + lost},
       {"2 converted (1 from a damaged input), 0 skipped, 0 failed"},
       {},
       {"out/cut.bmp"},
       {}},
      {"a failure outweighs the damage",
       {"convert", "missing.jpg", "cut.jpg", "-d", "out", "-t", "png"},
       1,
       {"damaged: " + lost},
       {"missing.jpg: cannot open: not found", "1 failed"},
       {},
       {"out/cut.png"},
       {}},
      {"padding before the end is no damage",
       {"convert", "padded.jpg", "-o", "padded.png", "--json"},
       0,
       {"\"ok\":true", "\"recovered\":\"the decoder went past a fault (Corrupt JPEG data: "},
       {"1 converted, 0 skipped, 0 failed"},
       {"\"damaged\""},
       {"padded.png"},
       {}},
      {"info --verify",
       {"info", "--verify", "rgb.png", "cut.jpg", "padded.jpg"},
       3,
       {"; whole\n", "cut.jpg: JPEG", "; damaged: " + lost, "padded.jpg: JPEG",
        "; whole, though the decoder went past a fault"},
       {},
       {},
       {},
       {}},
      {"info --verify --json",
       {"info", "--verify", "--json", "rgb.png", "cut.jpg"},
       3,
       {"\"file\":\"rgb.png\",\"ok\":true", "\"whole\":true}",
        "\"whole\":false,\"damaged\":\"" + lost},
       {},
       {},
       {},
       {}},
      {"a cut PNG fails and its line says where",
       {"convert", "cut_png.png", "-o", "cut.bmp"},
       1,
       {},
       {"cut_png.png: cannot read: the data ends at row ",
        " of 256; the rows from there down are not the file's (Read Error)"},
       {},
       {},
       {"cut.bmp"}},
      {"info without --verify reads no pixel",
       {"info", "cut.jpg"},
       0,
       {"cut.jpg: JPEG"},
       {},
       {"damaged", "whole"},
       {},
       {}},
  };
  for (const DamageRow& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(dir / "out");
    fs::remove(dir / "cut.png");
    fs::remove(dir / "padded.png");
    const CommandRun run = Run(r.args);
    EXPECT_EQ(run.status, r.status) << run.err;
    for (const std::string& text : r.inOut)
      EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    for (const std::string& text : r.inErr)
      EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    for (const std::string& text : r.notInOut)
      EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    for (const std::string& file : r.written) {
      const std::string view = vxtest::PillowView(dir / file);
      EXPECT_EQ(view.substr(view.find(' ') + 1), "150x103") << file << ": " << view;
    }
    for (const std::string& file : r.unwritten) EXPECT_FALSE(fs::exists(dir / file)) << file;
  }
}

}  // namespace
