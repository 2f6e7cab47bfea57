// PNG through the command: each kind of picture in the colour type it needs, with every pixel
// as Pillow read the input; a grey JPEG's grey profile kept; and a tree shared out by --shard
// among processes that know nothing of each other.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/metadata/icc_maker.h"
#include "tests/support/tmux_session.h"
#include "tests/tools/command_fixture.h"

namespace {

using vxtest::CommandRun;
namespace fs = std::filesystem;

class PngCommand : public vxtest::CommandTest {
 protected:
  // Runs a Pillow script with the test's folder as its first argument.
  void Pillow(const std::string& script, const std::string& more = "") {
    vxtest::WriteFileBytes(dir / "script.py", std::vector<uint8_t>(script.begin(), script.end()));
    ASSERT_EQ(vxtest::RunCommand(vxtest::PillowPython() + " '" + (dir / "script.py").string() +
                                 "' '" + dir.path().string() + "' " + more),
              0);
  }
  std::string PillowSays(const std::string& script, const std::string& more) {
    vxtest::WriteFileBytes(dir / "look.py", std::vector<uint8_t>(script.begin(), script.end()));
    std::string out;
    vxtest::RunCommand(vxtest::PillowPython() + " '" + (dir / "look.py").string() + "' '" +
                           dir.path().string() + "' " + more + " 2>&1",
                       &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

constexpr const char* kMakeKinds = R"(
import sys
from PIL import Image
d = sys.argv[1]
rgb = Image.new('RGB', (40, 24))
for y in range(24):
    for x in range(40):
        rgb.putpixel((x, y), (6 * x, 10 * y, (x * y) % 256))
rgb.save(d + '/photo.jpg', quality=90)
rgb.convert('L').save(d + '/gray.png')
alpha = Image.new('L', (40, 24))
for y in range(24):
    for x in range(40):
        alpha.putpixel((x, y), (x * 6 + y) % 256)
la = rgb.convert('LA'); la.putalpha(alpha); la.save(d + '/gray_alpha.png')
rgba = rgb.convert('RGBA'); rgba.putalpha(alpha); rgba.save(d + '/rgba.png')
rgb.convert('RGBA').save(d + '/opaque_rgba.png')
rgb.quantize(12).save(d + '/palette.png')
rgb.quantize(12).save(d + '/palette_trns.png', transparency=5)
)";

// The output's mode, whether it has a transparency chunk, and whether its pixels are the
// input's as Pillow reads both.
constexpr const char* kCompare = R"(
import sys
from PIL import Image
d = sys.argv[1]
a = Image.open(d + '/' + sys.argv[2]).convert('RGBA')
b = Image.open(d + '/' + sys.argv[3])
print(b.mode, 'transparency' in b.info, a.tobytes() == b.convert('RGBA').tobytes())
)";

TEST_F(PngCommand, EachKindOfPictureGetsTheColourTypeItNeeds) {
  ASSERT_NO_FATAL_FAILURE(Pillow(kMakeKinds));
  const struct {
    const char* input;
    const char* set;  // --set, or none
    const char* expected;
  } rows[] = {
      {"photo.jpg", nullptr, "RGB False True"},
      {"gray.png", nullptr, "L False True"},
      {"gray_alpha.png", nullptr, "LA False True"},
      {"rgba.png", nullptr, "RGBA False True"},
      {"opaque_rgba.png", nullptr, "RGB False True"},
      {"palette.png", nullptr, "P False True"},
      {"palette_trns.png", nullptr, "P True True"},
      {"gray.png", "colortype=rgba", "RGBA False True"},
      {"palette.png", "colortype=gray", "L False False"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.input) + " " + (row.set ? row.set : ""));
    std::vector<std::string> args = {"convert", row.input, "-o", "out.png", "--overwrite"};
    if (row.set != nullptr) args.insert(args.end(), {"--set", row.set});
    const CommandRun r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PillowSays(kCompare, std::string(row.input) + " out.png"), row.expected);
  }
  // A palette is only forced on a picture whose colours fit one.
  const CommandRun many =
      Run({"convert", "photo.jpg", "-o", "many.png", "--set", "colortype=palette"});
  EXPECT_EQ(many.status, 1);
  EXPECT_FALSE(fs::exists(dir / "many.png"));
}

TEST_F(PngCommand, AGreyJpegKeepsItsGreyProfile) {
  const std::vector<uint8_t> profile = vxtest::MakeGreyIccProfile("grey for the test");
  vxtest::WriteFileBytes(dir / "grey.icc", profile);
  ASSERT_NO_FATAL_FAILURE(Pillow(R"(
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new('L', (24, 16))
for y in range(16):
    for x in range(24):
        im.putpixel((x, y), 10 * x + y)
im.save(d + '/grey.jpg', icc_profile=open(d + '/grey.icc', 'rb').read(), quality=95)
)"));
  const CommandRun r = Run({"convert", "grey.jpg", "-o", "grey.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PillowSays(R"(
import sys
from PIL import Image
d = sys.argv[1]
im = Image.open(d + '/grey.png')
print(im.mode, im.info.get('icc_profile') == open(d + '/grey.icc', 'rb').read())
)",
                       ""),
            "L True");
}

// Three shards, three processes at once, one output folder: every output written exactly
// once, by the shard its name belongs to; a shard run again with --skip-existing has nothing
// left to do.
TEST_F(PngCommand, ShardsShareATreeWithoutTalking) {
  std::vector<std::string> expected;
  for (int i = 0; i < 14; ++i) {
    const std::string name = (i % 3 == 0 ? "photos/sub/p" : "photos/p") + std::to_string(i);
    Copy("rgb.png", name + ".png");
    expected.push_back("out/" + name.substr(7) + ".bmp");
  }
  const auto shardArgs = [](int k, const std::string& more) {
    std::vector<std::string> args = {
        "convert", "-r",  "photos", "-d",      "out",
        "-t",      "bmp", "--json", "--shard", std::to_string(k) + "/3"};
    if (!more.empty()) args.push_back(more);
    return args;
  };
  // Registered first: machines of a batch engine each have their own registry, while these
  // three share one, whose first registration they would otherwise race for.
  ASSERT_EQ(Run({"register"}).status, 0);
  std::vector<std::unique_ptr<vxtest::CommandProcess>> shards;
  for (int k = 1; k <= 3; ++k)
    shards.push_back(std::make_unique<vxtest::CommandProcess>(dir.path(), shardArgs(k, "")));
  std::map<std::string, int> written;  // output -> the shard that wrote it
  for (int k = 1; k <= 3; ++k) {
    const CommandRun r = shards[k - 1]->Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    while ((at = r.out.find("\"output\":\"", at)) != std::string::npos) {
      at += 10;
      const std::string output = r.out.substr(at, r.out.find('"', at) - at);
      EXPECT_EQ(written.count(output), 0u) << output << " written twice";
      written[output] = k;
    }
  }
  ASSERT_EQ(written.size(), expected.size());
  int busyShards = 0;
  for (int k = 1; k <= 3; ++k) {
    bool any = false;
    for (const auto& [output, shard] : written) any = any || shard == k;
    busyShards += any;
  }
  EXPECT_EQ(busyShards, 3) << "14 names spread over every shard";
  for (const std::string& output : expected) {
    SCOPED_TRACE(output);
    EXPECT_EQ(written.count(output), 1u);
    EXPECT_EQ(vxtest::PillowView(dir / output), "RGB 32x32");
  }
  const CommandRun again = vxtest::RunVximgio(dir.path(), shardArgs(2, "--skip-existing"));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(
      again.out.find("\"skipped\":true") == std::string::npos,
      std::none_of(written.begin(), written.end(), [](const auto& w) { return w.second == 2; }));
  EXPECT_EQ(again.out.find("\"width\""), std::string::npos) << again.out;
}

// configure shows the command's own colour type (auto) before anything is stored, keeps what
// is confirmed beside the record, and settings --reset gives the command's defaults back.
TEST_F(PngCommand, ConfigurePngShowsAndKeepsTheCommandsColourType) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "no tmux";
  ASSERT_EQ(Run({"register"}).status, 0);
  vxtest::TmuxSession tmux(dir);
  const std::string command = "cd '" + dir.path().string() +
                              "' && COMRT_REGISTRY=registry.db XDG_CONFIG_HOME=config " +
                              VXIMGIO_COMMAND " configure png; sleep 30";
  ASSERT_EQ(tmux.Run("new-session -d -x 80 -y 24 \"" + command + "\""), 0);
  ASSERT_TRUE(tmux.WaitFor("Row filter:")) << tmux.Pane();
  for (const char* text : {"Color type:", "[Automatic", "[Adaptive"}) {
    EXPECT_NE(tmux.Pane().find(text), std::string::npos) << text << "\n" << tmux.Pane();
  }
  // From the slider: Tab to Interlaced, the colour type and the filter; Down picks "None".
  ASSERT_EQ(tmux.Run("send-keys Tab Tab Tab Down Enter"), 0);
  const std::string configured = "png   level=6 interlaced=off colortype=auto filter=none";
  for (int i = 0; i < 100 && Run({"settings"}).out.find(configured) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(Run({"settings"}).out.find(configured), std::string::npos) << tmux.Pane();
  ASSERT_EQ(Run({"settings", "--reset", "png"}).status, 0);
  EXPECT_NE(Run({"settings"})
                .out.find("png   level=6 interlaced=off colortype=auto "
                          "filter=adaptive"),
            std::string::npos);
}

}  // namespace
