// GIF decoding: the first frame equals Pillow's (plain, interlaced, local and global tables,
// transparency, later frames ignored), sits on a transparent canvas when it is smaller than the
// screen, widens the canvas when it reaches past it, and bad files (damaged or cut LZW data,
// too little data for the frame) fail cleanly.
#include "webgif/codec/gif_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.h"
#include "tests/modules/webgif/support/file_test.h"
#include "tests/modules/webgif/support/gif_files.h"
#include "tests/modules/webgif/support/pillow_frame.h"
#include "tests/support/read_back.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vxtest::GifFrame;
using vxtest::GifPicture;
using vxtest::Thrown;

vxtest::ReadOutcome Decode(const fs::path& path) { return vxtest::ReadWith<vx::GifReader>(path); }

// The colour that a frame's index shows: its table's entry, alpha 0 for the transparency
// index, opaque black past the table.
std::array<uint8_t, 4> Shown(const GifPicture& p, const GifFrame& f, uint8_t index) {
  const auto& map = f.localMap.empty() ? p.globalMap : f.localMap;
  if (index >= map.size()) return {0, 0, 0, static_cast<uint8_t>(index == f.transparent ? 0 : 255)};
  const GifColorType& c = map[index];
  return {c.Blue, c.Green, c.Red, static_cast<uint8_t>(index == f.transparent ? 0 : 255)};
}

// The buffer the first frame must give, worked out from the description.
Bytes Expected(const GifPicture& p) {
  Bytes out(static_cast<size_t>(p.width) * p.height * 4, 0);
  const GifFrame& f = p.frames.front();
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const auto pixel = Shown(p, f, f.indices[static_cast<size_t>(y) * f.width + x]);
      const size_t at =
          (static_cast<size_t>(p.height - 1 - (f.top + y)) * p.width + f.left + x) * 4;
      std::copy(pixel.begin(), pixel.end(), &out[at]);
    }
  }
  return out;
}

GifFrame Frame(int left, int top, int width, int height, int colours) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = vxtest::Indices(width, height, colours);
  return f;
}

GifPicture Screen(int width, int height, std::vector<GifFrame> frames, int globalColours = 16) {
  GifPicture p;
  p.width = width;
  p.height = height;
  if (globalColours > 0) p.globalMap = vxtest::ColourTable(globalColours);
  p.frames = std::move(frames);
  return p;
}

class GifReaderTest : public vxtest::FileTest {
 protected:
  fs::path WriteGif(const std::string& name, const GifPicture& picture) {
    const Bytes bytes = vxtest::WriteGif(picture);
    EXPECT_FALSE(bytes.empty()) << "giflib wrote nothing for " << name;
    return Write(name, bytes);
  }
};

GifFrame Interlaced(GifFrame f) {
  f.interlace = true;
  return f;
}

GifFrame WithLocalTable(GifFrame f, int colours) {
  f.localMap = vxtest::ColourTable(colours, 9);
  f.indices = vxtest::Indices(f.width, f.height, colours);
  return f;
}

GifFrame WithTransparency(GifFrame f, int index) {
  f.transparent = index;
  return f;
}

TEST_F(GifReaderTest, FirstFrameIsTheDescriptionAndPillowsFirstFrame) {
  const struct {
    const char* name;
    GifPicture picture;
    int alphaDepth;
  } cases[] = {
      {"one pixel", Screen(1, 1, {Frame(0, 0, 1, 1, 2)}, 2), 0},
      {"global table", Screen(23, 17, {Frame(0, 0, 23, 17, 16)}), 0},
      {"local table wins", Screen(23, 17, {WithLocalTable(Frame(0, 0, 23, 17, 16), 64)}), 0},
      {"local table and no global one", Screen(9, 5, {WithLocalTable(Frame(0, 0, 9, 5, 4), 4)}, 0),
       0},
      {"interlaced, 21 rows", Screen(13, 21, {Interlaced(Frame(0, 0, 13, 21, 16))}), 0},
      {"interlaced, 3 rows", Screen(13, 3, {Interlaced(Frame(0, 0, 13, 3, 16))}), 0},
      {"interlaced, 256 colours",
       Screen(40, 37, {Interlaced(WithLocalTable(Frame(0, 0, 40, 37, 16), 256))}), 0},
      {"transparency index", Screen(11, 8, {WithTransparency(Frame(0, 0, 11, 8, 16), 3)}), 8},
      {"later frames ignored",
       Screen(10, 10, {Frame(0, 0, 10, 10, 16), WithLocalTable(Frame(2, 2, 5, 5, 4), 4)}), 0},
      {"animated, interlaced and transparent",
       Screen(16, 12,
              {Interlaced(WithTransparency(Frame(0, 0, 16, 12, 16), 0)),
               WithTransparency(Frame(4, 4, 8, 8, 16), 1)}),
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = WriteGif("frame.gif", c.picture);
    const vxtest::ReadOutcome d = Decode(path);
    ASSERT_EQ(d.openError, 0);
    ASSERT_EQ(d.readError, 0);
    EXPECT_EQ(d.width, c.picture.width);
    EXPECT_EQ(d.height, c.picture.height);
    EXPECT_EQ(d.alphaDeep, c.alphaDepth);
    EXPECT_EQ(d.buffer, Expected(c.picture));
    const vxtest::PillowFrame pillow = vxtest::PillowFirstFrame(path, dir_ / "pillow.raw");
    if (!pillow.read) continue;
    EXPECT_EQ(d.buffer, pillow.pixels);
  }
}

// Pillow fills the screen around a smaller first frame with a colour of the table; here that
// part is transparent black, and only the frame itself is compared with Pillow.
TEST_F(GifReaderTest, SmallerFirstFrameLiesOnATransparentCanvas) {
  const GifPicture cases[] = {
      Screen(20, 15, {Frame(3, 5, 9, 6, 16)}),
      Screen(20, 15, {WithTransparency(Interlaced(Frame(11, 0, 9, 15, 16)), 2)}),
      Screen(20, 15, {Frame(0, 14, 20, 1, 16)}),
  };
  for (const GifPicture& p : cases) {
    const GifFrame& f = p.frames.front();
    SCOPED_TRACE(testing::Message() << "frame at " << f.left << "," << f.top);
    const fs::path path = WriteGif("offset.gif", p);
    const vxtest::ReadOutcome d = Decode(path);
    ASSERT_EQ(d.readError, 0);
    EXPECT_EQ(d.alphaDeep, 8);
    EXPECT_EQ(d.buffer, Expected(p));
    const vxtest::PillowFrame pillow = vxtest::PillowFirstFrame(path, dir_ / "pillow.raw");
    if (!pillow.read) continue;
    ASSERT_EQ(pillow.pixels.size(), d.buffer.size());
    for (int y = 0; y < f.height; ++y) {
      const size_t at = (static_cast<size_t>(p.height - 1 - (f.top + y)) * p.width + f.left) * 4;
      EXPECT_TRUE(std::equal(&d.buffer[at], &d.buffer[at] + f.width * 4, &pillow.pixels[at]))
          << "frame row " << y;
    }
  }
}

// A table of two colours with 8-bit codes: the indices past it are opaque black.
TEST_F(GifReaderTest, IndexPastTheTableIsOpaqueBlack) {
  GifPicture p = Screen(8, 2, {Frame(0, 0, 8, 2, 2)}, 256);
  p.frames[0].indices = {0, 1, 2, 3, 200, 255, 1, 0, 7, 7, 7, 7, 0, 0, 1, 1};
  Bytes file = vxtest::WriteGif(p);
  ASSERT_FALSE(file.empty());
  // Cut the global table to its first two entries and say so in the screen descriptor.
  Bytes cut = file;
  cut.erase(cut.begin() + 13 + 6, cut.begin() + 13 + 768);
  cut[10] = static_cast<uint8_t>(cut[10] & 0xF8);
  GifPicture shown = p;
  shown.globalMap.resize(2);
  const vxtest::ReadOutcome d = Decode(Write("short_table.gif", cut));
  ASSERT_EQ(d.readError, 0);
  EXPECT_EQ(d.buffer, Expected(shown));
}

// A first frame that reaches past the screen, or a screen of 0 x 0, widens the canvas to the
// frame's extent, as Pillow reads it: the same size, the frame's rectangle the same pixels
// (Pillow fills the rest with a colour of the table, here it stays transparent black).
TEST_F(GifReaderTest, FrameBeyondTheScreenWidensTheCanvasAsPillowReadsIt) {
  const struct {
    const char* name;
    GifPicture picture;
    int width, height;
  } cases[] = {
      {"past the right edge", Screen(10, 10, {Frame(5, 0, 6, 10, 16)}), 11, 10},
      {"past the bottom", Screen(10, 10, {Frame(0, 9, 10, 2, 16)}), 10, 11},
      {"larger than the screen", Screen(10, 10, {Frame(0, 0, 11, 12, 16)}), 11, 12},
      {"a screen of 0 x 0", Screen(0, 0, {Frame(0, 0, 7, 5, 16)}), 7, 5},
      {"a screen of 0 x 0, frame offset", Screen(0, 0, {Frame(2, 3, 7, 5, 16)}), 9, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = WriteGif("beyond.gif", c.picture);
    const vxtest::ReadOutcome d = Decode(path);
    ASSERT_EQ(d.openError, 0);
    ASSERT_EQ(d.readError, 0);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    const GifFrame& f = c.picture.frames.front();
    EXPECT_EQ(d.alphaDeep, f.width == c.width && f.height == c.height ? 0 : 8);
    GifPicture canvas = c.picture;
    canvas.width = c.width;
    canvas.height = c.height;
    EXPECT_EQ(d.buffer, Expected(canvas));
    if (vxtest::PillowPython().empty()) continue;
    const vxtest::PillowFrame pillow = vxtest::PillowFirstFrame(path, dir_ / "pillow.raw");
    ASSERT_TRUE(pillow.read);
    ASSERT_EQ(pillow.width, c.width);
    ASSERT_EQ(pillow.height, c.height);
    for (int y = f.top; y < f.top + f.height; ++y) {
      const size_t at = (static_cast<size_t>(c.height - 1 - y) * c.width + f.left) * 4;
      const auto from = static_cast<std::ptrdiff_t>(at);
      const auto to = from + f.width * 4;
      EXPECT_TRUE(
          std::equal(d.buffer.begin() + from, d.buffer.begin() + to, pillow.pixels.begin() + from))
          << "row " << y;
    }
  }
}

// The image data of a one-frame file without extensions begins after the header, the screen
// descriptor, the global table and the image descriptor; then come the code size byte and the
// first sub-block's length.
size_t FirstDataByte(const GifPicture& p) { return 6 + 7 + p.globalMap.size() * 3 + 10 + 2; }

TEST_F(GifReaderTest, DamagedOrCutImageDataFailsKeepingTheRowsBefore) {
  const GifPicture p = Screen(64, 64, {Frame(0, 0, 64, 64, 16)});
  const Bytes good = vxtest::WriteGif(p);
  const vxtest::ReadOutcome whole = Decode(Write("whole.gif", good));
  ASSERT_EQ(whole.readError, 0);
  Bytes damaged = good;
  // Codes of all ones, far past the next free code, some rows in.
  for (size_t i = FirstDataByte(p) + 200; i < FirstDataByte(p) + 240; ++i) damaged[i] = 0xFF;
  const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() * 3 / 4));
  for (const auto& [name, bytes] : {std::pair{"damaged", damaged}, std::pair{"cut", cut}}) {
    SCOPED_TRACE(name);
    const vxtest::ReadOutcome d = Decode(Write("bad.gif", bytes));
    ASSERT_EQ(d.openError, 0);
    EXPECT_EQ(d.readError, ERR_READ);
    // The top rows came before the damage and are in place, at the buffer's end.
    const size_t row = 64 * 4;
    EXPECT_TRUE(std::equal(d.buffer.end() - 4 * row, d.buffer.end(), whole.buffer.end() - 4 * row));
  }
}

TEST_F(GifReaderTest, FilesThatAreNoUsableGifFailAtOpen) {
  const Bytes good = vxtest::WriteGif(Screen(4, 4, {Frame(0, 0, 4, 4, 4)}, 4));
  // giflib writes no file without a table: the global one is taken out of a written file.
  Bytes noTable = good;
  noTable.erase(noTable.begin() + 13, noTable.begin() + 13 + 12);
  noTable[10] = 0;
  const Bytes trailerOnly = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, ';'};
  const Bytes zeroScreen = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 4, 0, 0, 0, 0, ';'};
  const struct {
    const char* name;
    Bytes bytes;
    Errors opened;
  } cases[] = {
      {"empty", {}, ERR_BAD_FORMAT},
      {"text", {'G', 'I', 'F', 'T', ' ', 'c', 'a', 'r', 'd', '\n'}, ERR_BAD_FORMAT},
      {"cut in the screen descriptor", Bytes(good.begin(), good.begin() + 9), ERR_BAD_FORMAT},
      {"cut before the first frame", Bytes(good.begin(), good.begin() + 6 + 7 + 12),
       ERR_BAD_FORMAT},
      {"no frame", trailerOnly, ERR_BAD_FORMAT},
      {"empty screen", zeroScreen, ERR_BAD_FORMAT},
      {"no colour table", noTable, ERR_UNSUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(Write("bad.gif", c.bytes)).openError, c.opened);
  }
  EXPECT_EQ(Decode(dir_ / "missing.gif").openError, ERR_OPEN);
}

TEST_F(GifReaderTest, TheFileStaysOpenUntilCloseAndTheFrameReadsOnce) {
  const fs::path path = WriteGif("a.gif", Screen(4, 4, {Frame(0, 0, 4, 4, 4)}, 4));
  const size_t before = vxtest::OpenFileCount();
  const std::u16string name = vxtest::Wide(path);
  {
    vx::GifReader decoder;
    decoder.Open(name.c_str());
    EXPECT_EQ(vxtest::OpenFileCount(), before + 1);
    Bytes pixels(4 * 4 * 4);
    decoder.ReadImage(pixels.data());
    EXPECT_EQ(Thrown<Errors>([&] { decoder.ReadImage(pixels.data()); }), ERR_READ);
    decoder.Close();
    EXPECT_EQ(vxtest::OpenFileCount(), before);
    decoder.Open(name.c_str());
  }
  EXPECT_EQ(vxtest::OpenFileCount(), before);
  // A refused file is closed too.
  vxtest::WriteFileBytes(path, {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, ';'});
  vx::GifReader refused;
  EXPECT_EQ(Thrown<Errors>([&] { refused.Open(name.c_str()); }), ERR_BAD_FORMAT);
  refused.Close();
  EXPECT_EQ(vxtest::OpenFileCount(), before);
}

}  // namespace

namespace {

// Pillow's count of the file's frames, or -1 when Pillow cannot tell.
int PillowFrameCount(const fs::path& file) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) return -1;
  std::string printed;
  const std::string script =
      "import sys; from PIL import Image; print(Image.open(sys.argv[1]).n_frames)";
  if (vxtest::RunCommand(python + " -c \"" + script + "\" '" + file.string() + "' 2>/dev/null",
                         &printed) != 0)
    return -1;
  return std::atoi(printed.c_str());
}

TEST_F(GifReaderTest, CountsTheFramesWithoutLosingItsPlaceInTheFirst) {
  // The frame with a local table comes last: giflib's encoder loses a local table that a
  // frame without one follows.
  const GifPicture three = Screen(
      20, 16,
      {Interlaced(WithTransparency(Frame(0, 0, 20, 16, 16), 2)),
       WithTransparency(Frame(1, 1, 18, 14, 16), 5), WithLocalTable(Frame(3, 2, 9, 7, 4), 4)});
  const Bytes threeBytes = vxtest::WriteGif(three);
  ASSERT_FALSE(threeBytes.empty());
  // Cut inside the third frame's data: its descriptor is there, its data not whole.
  const Bytes cutInThird(threeBytes.begin(), threeBytes.end() - 20);
  // The first frame whole, then the start of a descriptor cut after three of its bytes.
  Bytes afterFirst;
  {
    const Bytes one = vxtest::WriteGif(Screen(20, 16, {three.frames[0]}));
    afterFirst.assign(one.begin(), one.end() - 1);  // the first frame whole, no trailer
    afterFirst.insert(afterFirst.end(), {0x2C, 0, 0, 0});
  }
  const struct {
    const char* name;
    Bytes bytes;
    int32_t frames;
    bool pillowAgrees;  // Pillow counts the same file (it refuses the damaged ones)
  } cases[] = {
      {"one frame", vxtest::WriteGif(Screen(5, 4, {Frame(0, 0, 5, 4, 4)}, 4)), 1, true},
      {"three frames, extensions between them", threeBytes, 3, true},
      {"cut in the third frame's data", cutInThird, 3, false},
      {"cut in the second frame's descriptor", afterFirst, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write("frames.gif", c.bytes);
    if (c.pillowAgrees) {
      EXPECT_EQ(PillowFrameCount(path), c.frames);
    }
    const std::u16string name = vxtest::Wide(path);
    vx::GifReader reader;
    reader.Open(name.c_str());
    EXPECT_EQ(reader.FrameCount(), c.frames);
    EXPECT_EQ(reader.FrameCount(), c.frames);  // counted once, kept
    // The count took nothing from the decoder: the first frame is still whole.
    Bytes pixels(static_cast<size_t>(reader.width()) * reader.height() * 4);
    reader.ReadImage(pixels.data());
    const vxtest::ReadOutcome plain = Decode(path);
    EXPECT_EQ(pixels, plain.buffer);
  }
}

}  // namespace
