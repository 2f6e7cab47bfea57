// The batch as a whole: planned before anything is written, one file's failure never the
// batch's, limits on pictures and memory, signals and other users leaving no litter and no
// false success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;
using vxtest::PillowView;

// The text of a string field of a one-line JSON object (no escapes in it).
std::string JsonText(const std::string& line, const std::string& field) {
  const std::string key = "\"" + field + "\":\"";
  const size_t start = line.find(key);
  if (start == std::string::npos) return {};
  const size_t from = start + key.size();
  return line.substr(from, line.find('"', from) - from);
}

class Batch : public vxtest::CommandTest {
 protected:
  // Files in the folder (recursively) other than the test's own.
  std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir / folder, ec), end; !ec && it != end;
         it.increment(ec))
      if (!it->is_directory()) found.push_back(it->path().lexically_relative(dir.path()).string());
    return found;
  }
};

TEST_F(Batch, InputsThatMeetInOneOutputOrAnOutputOfTheWrongTypeWriteNothing) {
  Copy("rgb.png", "a.png");
  Copy("rgb24.bmp", "a.bmp");
  Copy("rgb.png", "sub/a.png");
  Copy("rgb.png", "left/x.png");
  Copy("rgb24.bmp", "right/x.bmp");
  struct Row {
    std::vector<std::string> args;
    std::string named;  // what the usage error must say
  };
  const Row rows[] = {
      {{"convert", "a.png", "a.bmp", "-d", "out", "-t", "jpg", "--overwrite"},
       "a.png and a.bmp would both be written to out/a.jpg"},
      {{"convert", "a.png", "a.bmp", "-d", "out", "-t", "jpg"}, "a.png and a.bmp would both"},
      {{"convert", "a.png", "sub/a.png", "a.bmp", "-d", "out", "-t", "bmp"},
       "a.png, sub/a.png and a.bmp would all be written to out/a.bmp"},
      {{"convert", "a.png", "a.png", "-d", "out", "-t", "png"}, "a.png and a.png would both"},
      {{"convert", "-r", "left", "right", "-d", "out", "-t", "png"},
       "left/x.png and right/x.bmp would both be written to out/x.png"},
      {{"convert", "a.png", "-o", "out/zz.jpg", "-t", "png"},
       "-o out/zz.jpg names JPEG Files but -t png asks for PNG Files"},
      {{"convert", "a.png", "-o", "out/zz.png", "-t", "bogus"}, "no export format 'bogus'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.named);
    const CommandRun r = Run(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(row.named), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out")) << "something was written";
  }
}

TEST_F(Batch, AnOutputNameTheSystemRefusesFailsThatFileAlone) {
  const std::string longName(300, 'x');
  CommandRun r = Run({"convert", "rgb.png", "-o", longName + ".png"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("rgb.png: cannot write: the output name is longer than the file system"),
            std::string::npos)
      << r.err;
  // A folder name too long for the system: every file says so, the process does not abort.
  r = Run({"convert", "rgb.png", "rgb24.bmp", "-d", longName + "/out", "-t", "png"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("rgb.png: cannot write: cannot make the folder"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("rgb24.bmp: cannot write: cannot make the folder"), std::string::npos);
  EXPECT_NE(r.err.find("File name too long"), std::string::npos);
  EXPECT_NE(r.err.find("0 converted, 0 skipped, 2 failed"), std::string::npos);
}

// A 1 KiB BMP that declares 20000 x 20000 pixels of run-length data: the buffer alone is
// 1.6 GB.
std::vector<uint8_t> RunLengthBomb() {
  std::vector<uint8_t> file(14 + 40 + 1024, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size() + 2));
  put32(10, 14 + 40 + 1024);
  put32(14, 40);
  put32(18, 20000);
  put32(22, 20000);
  file[26] = 1;  // planes
  file[28] = 8;  // bits per pixel
  file[30] = 1;  // BI_RLE8
  put32(46, 256);
  file.push_back(0);  // end of bitmap
  file.push_back(1);
  return file;
}

TEST_F(Batch, RunningOutOfMemoryFailsThatFileAlone) {
  if (vxtest::kSanitized) GTEST_SKIP() << "no small address space under AddressSanitizer";
  vxtest::WriteFileBytes(dir / "bomb.bmp", RunLengthBomb());
  vxtest::RunOptions limited;
  limited.addressLimit = uint64_t{1536} << 20;
  const CommandRun r = Run(
      {"convert", "bomb.bmp", "rgb.png", "-d", "out", "-t", "png", "--max-pixels", "0"}, limited);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("bomb.bmp: cannot read: out of memory"), std::string::npos) << r.err;
  EXPECT_EQ(PillowView(dir / "out" / "rgb.png"), "RGB 32x32");
  EXPECT_NE(r.err.find("1 converted, 0 skipped, 1 failed"), std::string::npos) << r.err;
}

// A valid PNG header declaring 16384 x 32767 pixels, with next to no data behind it.
std::vector<uint8_t> PixelBomb() {
  std::string script =
      "import struct, sys, zlib\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', "
      "zlib.crc32(t + d))\n"
      "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', "
      "16384, 32767, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(b'\\0' * 64)) + "
      "chunk(b'IEND', b''))\n";
  std::string out;
  vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\"", &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

TEST_F(Batch, PicturesOverTheLimitsAreRefusedBeforeAnyBufferExists) {
  vxtest::WriteFileBytes(dir / "bomb.png", PixelBomb());
  ASSERT_LT(fs::file_size(dir / "bomb.png"), 200u);
  for (int i = 0; i < 8; ++i) Copy("rgb.png", "many/p" + std::to_string(i) + ".png");
  // An address space of 300 MiB: the bomb's 2 GiB buffer could not even be tried.
  vxtest::RunOptions small;
  if (!vxtest::kSanitized) small.addressLimit = uint64_t{300} << 20;
  struct Row {
    std::vector<std::string> args;
    std::string said;
    int status;
  };
  const Row rows[] = {
      {{"convert", "bomb.png", "rgb.png", "-d", "out", "-t", "bmp", "--jobs", "4"},
       "bomb.png: cannot read: the picture is 16384 x 32767 = 536854528 pixels, more than "
       "--max-pixels 268435456",
       1},
      {{"convert", "rgb.png", "-o", "small.bmp", "--max-pixels", "1000"},
       "the picture is 32 x 32 = 1024 pixels, more than --max-pixels 1000",
       1},
      {{"convert", "rgb.png", "-o", "tight.bmp", "--max-memory", "4000"},
       "the pixels need 4.0 KiB, more than --max-memory 3.9 KiB",
       1},
      // Room for one picture at a time: the workers wait their turn and all convert.
      {{"convert", "-r", "many", "-d", "turns", "-t", "bmp", "--jobs", "4", "--max-memory", "5K"},
       "8 converted, 0 skipped, 0 failed",
       0},
      {{"convert", "rgb.png", "-o", "x.png", "--max-memory", "lots"}, "takes a byte count", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.said);
    const CommandRun r = Run(row.args, small);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
  }
  EXPECT_EQ(PillowView(dir / "out" / "rgb.bmp"), "RGB 32x32");
  EXPECT_EQ(FilesUnder("turns").size(), 8u);
}

TEST_F(Batch, AFolderThatCannotBeWrittenSaysSo) {
  if (!vxtest::CanDropOverrides()) GTEST_SKIP() << "no user namespace to drop root's override";
  fs::create_directory(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  vxtest::RunOptions owner;
  owner.asOwnerOnly = true;
  ASSERT_EQ(Run({"register"}).status, 0);
  for (const char* folder : {"ro", "ro/sub"}) {
    SCOPED_TRACE(folder);
    const CommandRun r = Run({"convert", "rgb.png", "-d", folder, "-t", "bmp"}, owner);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
  }
  fs::permissions(dir / "ro", fs::perms::owner_all);
}

// Waits until the batch has started writing (a temporary or an output shows), at most 20 s.
bool WaitForWriting(const vxtest::CommandProcess& process, const fs::path& out) {
  for (int i = 0; i < 2000 && process.Running(); ++i) {
    std::error_code ec;
    if (fs::exists(out, ec) && !fs::is_empty(out, ec)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Every output in out is a whole picture of size x size, as Pillow decodes it; the names of
// those that are not.
std::string DamagedOutputs(const fs::path& out, int size) {
  std::string script =
      "import os, sys\nfrom PIL import Image\nbad = []\n"
      "for f in sorted(os.listdir(sys.argv[1])):\n"
      "    try:\n        im = Image.open(os.path.join(sys.argv[1], f)); im.load()\n"
      "        assert im.size == (int(sys.argv[2]),) * 2\n"
      "    except Exception:\n        bad.append(f)\nprint(' '.join(bad))\n";
  std::string bad;
  vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\" '" + out.string() + "' " +
                         std::to_string(size),
                     &bad);
  while (!bad.empty() && bad.back() == '\n') bad.pop_back();
  return bad;
}

TEST_F(Batch, SignalsStopTheBatchAndLeaveNoTemporary) {
  MakeNoisePng("noise.png", 1024);
  std::vector<std::string> args = {"convert", "-d", "out", "-t", "png", "--jobs", "4"};
  for (int i = 0; i < 40; ++i) {
    Copy("noise.png", "in/n" + std::to_string(i) + ".png");
    args.push_back("in/n" + std::to_string(i) + ".png");
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(dir / "out");
    vxtest::CommandProcess batch(dir.path(), args);
    ASSERT_TRUE(WaitForWriting(batch, dir / "out"));
    batch.Signal(signal);
    const CommandRun r = batch.Wait();
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_NE(r.err.find(std::string("interrupted by SIG") + sigabbrev_np(signal)),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not done"), std::string::npos) << r.err;
    EXPECT_TRUE(vxtest::Temporaries(dir.path()).empty());
    EXPECT_EQ(DamagedOutputs(dir / "out", 1024), "");
  }
}

int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// A batch interrupted at random points of its run, then resumed with --skip-existing. Longer
// runs: VX_INTERRUPT_FILES=200 VX_INTERRUPT_ROUNDS=20.
TEST_F(Batch, AnInterruptedBatchResumesWithoutLitterOrDamage) {
  const int files = EnvNumber("VX_INTERRUPT_FILES", 40);
  const int rounds = EnvNumber("VX_INTERRUPT_ROUNDS", 4);
  MakeNoisePng("noise.png", 512);
  for (int i = 0; i < files; ++i) Copy("noise.png", "in/n" + std::to_string(i) + ".png");
  const std::vector<std::string> args = {"convert", "-r",  "in",     "-d", "out",
                                         "-t",      "png", "--jobs", "4",  "--skip-existing"};
  // How long the whole batch takes here, so that the signals fall inside it: timed on the
  // second run, since the first one also registers the module.
  ASSERT_EQ(Run(args).status, 0);
  fs::remove_all(dir / "out");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(args).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::mt19937 random(12);
  int interrupted = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dir / "out");
    vxtest::CommandProcess batch(dir.path(), args);
    // Somewhere in the first three quarters of the batch.
    const auto at = random() % (whole.count() * 3 / 4 + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(at));
    batch.Signal(round % 2 == 0 ? SIGINT : SIGTERM);
    const CommandRun r = batch.Wait();
    interrupted += r.status != 0;
    EXPECT_TRUE(r.status == 0 || r.status == 130 || r.status == 143) << r.status << r.err;
    ASSERT_TRUE(vxtest::Temporaries(dir.path()).empty());
    ASSERT_EQ(DamagedOutputs(dir / "out", 512), "");
  }
  EXPECT_GT(interrupted, 0);
  RecordProperty("interrupted_rounds", interrupted);
  const CommandRun last = Run(args);
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(FilesUnder("out").size(), static_cast<size_t>(files));
  EXPECT_EQ(DamagedOutputs(dir / "out", 512), "");
}

// Another user with write access to the output folder: swaps every temporary file it can
// reach for a link, and notes the modes of the temporary folders it sees.
class LinkSwapper {
 public:
  LinkSwapper(const fs::path& out, const fs::path& loot) : out_(out), loot_(loot) {
    thread_ = std::thread([this] {
      while (!stop_) Sweep();
    });
  }
  ~LinkSwapper() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int swaps() const { return swaps_; }
  const std::set<fs::perms>& folderModes() const { return modes_; }

 private:
  void Sweep() {
    std::error_code ec;
    for (fs::directory_iterator it(out_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().find(".vximgio-") == std::string::npos) continue;
      if (!fs::is_directory(it->symlink_status())) {
        Swap(it->path());
        continue;
      }
      std::error_code inner;
      const fs::perms mode = fs::status(it->path(), inner).permissions();
      if (!inner) modes_.insert(mode & fs::perms::all);
      for (fs::directory_iterator f(it->path(), inner), e; !inner && f != e; f.increment(inner))
        Swap(f->path());
    }
  }
  void Swap(const fs::path& file) {
    std::error_code ec;
    if (fs::is_symlink(file, ec) || !fs::is_regular_file(file, ec)) return;
    fs::rename(file, loot_ / ("stolen" + std::to_string(swaps_)), ec);
    if (!ec) fs::create_symlink(loot_ / "decoy", file, ec);
    if (!ec) ++swaps_;
  }

  fs::path out_;
  fs::path loot_;
  std::atomic<bool> stop_{false};
  int swaps_ = 0;
  std::set<fs::perms> modes_;
  std::thread thread_;
};

// Whatever the other user manages, no file is reported written that is not.
TEST_F(Batch, ATemporarySwappedByAnotherUserIsNeverReportedAsWritten) {
  MakeNoisePng("noise.png", 512);
  std::vector<std::string> args = {"convert", "-d", "out", "-t", "png", "--jobs", "4", "--json"};
  for (int i = 0; i < 30; ++i) {
    Copy("noise.png", "in/n" + std::to_string(i) + ".png");
    args.push_back("in/n" + std::to_string(i) + ".png");
  }
  fs::create_directory(dir / "out");
  LinkSwapper other(dir / "out", dir.path());
  const CommandRun r = Run(args);
  other.Stop();
  EXPECT_GT(other.swaps(), 0) << "the attack never took place";
  EXPECT_EQ(other.folderModes(), std::set<fs::perms>{fs::perms::owner_all});
  std::istringstream lines(r.out);
  int reported = 0;
  for (std::string line; std::getline(lines, line); ++reported) {
    const std::string output = JsonText(line, "output");
    SCOPED_TRACE(line);
    if (line.find("\"ok\":true") == std::string::npos) {
      EXPECT_NE(JsonText(line, "error").find("replaced"), std::string::npos);
      continue;
    }
    EXPECT_FALSE(fs::is_symlink(dir / output));
    EXPECT_EQ(PillowView(dir / output), "L 512x512");
  }
  EXPECT_EQ(reported, 30) << r.out << r.err;
}

}  // namespace
