// Outputs and temporaries: --overwrite keeps the replaced file's mode and owner and writes
// through a link; --skip-existing skips only a file with something in it; -o makes no folder;
// -r says what it leaves out; the folders of a killed run go with the next run that writes
// there, a live run's stay; a full disk and an unwritable registry or settings folder are
// named; a lone - is an image on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/small_file_system.h"
#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;
using vxtest::PillowView;

struct stat Stat(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

class Outputs : public vxtest::CommandTest {
 protected:
  std::set<fs::path> TemporariesIn(const std::string& folder) {
    const std::vector<fs::path> found = vxtest::Temporaries(dir / folder);
    return {found.begin(), found.end()};
  }

  // Waits until a temporary shows in folder while the process runs, at most 20 s.
  bool WaitForTemporary(const vxtest::CommandProcess& process, const std::string& folder) {
    for (int i = 0; i < 2000 && process.Running(); ++i) {
      if (!TemporariesIn(folder).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(Outputs, OverwriteKeepsTheModeAndOwnerAndWritesThroughALink) {
  ASSERT_EQ(Run({"register"}).status, 0);
  const bool root = ::geteuid() == 0;
  struct Row {
    const char* name;
    const char* output;  // what -o names
    const char* file;    // the file that is replaced
    mode_t mode;
    bool otherOwner;  // owned by another user and group (root alone can give files away)
  };
  const Row rows[] = {
      {"mode 600", "private.png", "private.png", 0600, false},
      {"mode 640 of another owner", "theirs.png", "theirs.png", 0640, true},
      {"a link to a file elsewhere", "link.png", "elsewhere/target.png", 0604, false},
      {"a link to a link", "chain.png", "elsewhere/target.png", 0600, false},
  };
  fs::create_directory(dir / "elsewhere");
  fs::create_symlink("elsewhere/target.png", dir / "link.png");
  fs::create_symlink("link.png", dir / "chain.png");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.otherOwner && !root) continue;
    Copy("rgb24.bmp", row.file);  // a BMP under a PNG name: replaced, it becomes a PNG
    fs::permissions(dir / row.file, static_cast<fs::perms>(row.mode));
    if (row.otherOwner) {
      ASSERT_EQ(::chown((dir / row.file).c_str(), 1234, 5678), 0);
    }
    const struct stat before = Stat(dir / row.file);
    const CommandRun r = Run({"convert", "rgb.png", "-o", row.output, "--overwrite"});
    ASSERT_EQ(r.status, 0) << r.err;
    const struct stat after = Stat(dir / row.file);
    EXPECT_EQ(PillowView(dir / row.file), "RGB 32x32");
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_mode & 07777, row.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced whole, not written over";
    if (std::string(row.output) != row.file) {
      EXPECT_TRUE(fs::is_symlink(dir / row.output));
    }
  }
  EXPECT_TRUE(vxtest::Temporaries(dir.path()).empty());
  // A link to nothing is not followed into a new file.
  fs::create_symlink("nowhere/none.png", dir / "dangling.png");
  const CommandRun r = Run({"convert", "rgb.png", "-o", "dangling.png", "--overwrite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rgb.png: cannot write: the output is a link to nothing"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
}

TEST_F(Outputs, SkipExistingSkipsOnlyAFileWithSomethingInIt) {
  struct Row {
    const char* input;
    const char* what;  // what is where its output goes
    const char* said;  // in the line, or empty for a skip
    const char* view;  // what Pillow sees there afterwards
  };
  const Row rows[] = {
      {"a", "a file", "", "RGB 127x64"},
      {"b", "a link to a file", "", "RGB 127x64"},
      {"c", "an empty file", "c.png -> out/c.png (32x32)", "RGB 32x32"},
      {"d", "a folder", "d.png: cannot write: the output is a folder", ""},
      {"e", "a link to nothing",
       "e.png: cannot write: the output is a link to nothing (a dangling link)", ""},
  };
  std::vector<std::string> args = {"convert"};
  for (const Row& row : rows) {
    Copy("rgb.png", std::string(row.input) + ".png");
    args.push_back(std::string(row.input) + ".png");
  }
  Copy("rgb24.bmp", "out/a.png");
  Copy("rgb24.bmp", "kept.png");
  fs::create_symlink("../kept.png", dir / "out/b.png");
  vxtest::WriteFileBytes(dir / "out/c.png", {});
  fs::create_directory(dir / "out/d.png");
  fs::create_symlink("nowhere.png", dir / "out/e.png");
  args.insert(args.end(), {"-d", "out", "-t", "png", "--skip-existing", "-j", "1"});
  const CommandRun r = Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("1 converted, 2 skipped, 2 failed"), std::string::npos) << r.err;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (*row.said != 0) {
      EXPECT_NE((r.out + r.err).find(row.said), std::string::npos) << r.out << r.err;
    }
    const fs::path output = dir / "out" / (std::string(row.input) + ".png");
    EXPECT_EQ(PillowView(output), row.view);
  }
  EXPECT_TRUE(fs::is_directory(dir / "out/d.png"));
  EXPECT_TRUE(fs::is_symlink(dir / "out/e.png"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.png"));
  EXPECT_FALSE(fs::exists(dir / "out/nowhere.png"));
}

TEST_F(Outputs, DashOMakesNoFolderAndSaysSo) {
  Copy("rgb.png", "notafolder");
  struct Row {
    const char* output;
    const char* said;
  } rows[] = {
      {"missing/x.bmp",
       "rgb.png: cannot write: missing: no such folder (-o makes no folder; -d "
       "DIR does)"},
      {"notafolder/x.bmp", "rgb.png: cannot write: notafolder is not a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    const CommandRun r = Run({"convert", "rgb.png", "-o", row.output});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  ASSERT_EQ(Run({"convert", "rgb.png", "-d", "made/here", "-t", "bmp"}).status, 0);
  EXPECT_EQ(PillowView(dir / "made/here/rgb.bmp"), "RGB 32x32");
}

TEST_F(Outputs, RecursiveSaysWhatItLeavesOut) {
  Copy("rgb.png", "tree/image.png");
  Copy("rgb.png", "tree/sub/deep.png");
  ASSERT_EQ(::mkfifo((dir / "tree/pipe.png").c_str(), 0600), 0);
  fs::create_symlink("gone.png", dir / "tree/dangling.png");
  fs::create_symlink("/dev/null", dir / "tree/device.jpg");
  fs::create_symlink("sub", dir / "tree/loop");
  fs::create_symlink("image.png", dir / "tree/alias.png");  // a link to an image is converted
  vxtest::WriteFileBytes(dir / "tree/notes.txt", {'x'});    // not an image's name: no word
  const CommandRun r = Run({"convert", "-r", "tree", "-d", "out", "-t", "bmp", "-j", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string leftOut;
  for (size_t at = 0; (at = r.err.find("vximgio: left out ", at)) != std::string::npos;) {
    const size_t end = r.err.find('\n', at);
    leftOut += r.err.substr(at + 9, end - at - 9) + "\n";
    at = end;
  }
  EXPECT_EQ(leftOut,
            "left out tree/dangling.png: a link to nothing\n"
            "left out tree/device.jpg: a device\n"
            "left out tree/loop: a link to a folder (not followed)\n"
            "left out tree/pipe.png: a FIFO\n");
  EXPECT_NE(r.err.find("3 converted, 0 skipped, 0 failed"), std::string::npos) << r.err;
  EXPECT_EQ(PillowView(dir / "out/alias.bmp"), "RGB 32x32");
  EXPECT_EQ(PillowView(dir / "out/sub/deep.bmp"), "RGB 32x32");
}

// A run killed with SIGKILL cannot remove its own private folder; the next run that writes
// into that folder does, and leaves the folder of a run that is still writing there alone. The
// live run starts first, so that the killed run's own first folder meets it too.
TEST_F(Outputs, AKilledRunsFoldersGoWithTheNextRunAndALiveRunsStay) {
  MakeNoisePng("noise.png", 1024);
  MakeNoisePng("large.png", 3072);  // seconds to write at level 9
  ASSERT_EQ(Run({"register"}).status, 0);
  vxtest::CommandProcess live(
      dir.path(), {"convert", "large.png", "-d", "out", "-t", "png", "--set", "level=9"});
  ASSERT_TRUE(WaitForTemporary(live, "out"));
  const std::set<fs::path> alive = TemporariesIn("out");
  std::vector<std::string> args = {"convert", "-d",      "out", "-t", "png",
                                   "--set",   "level=9", "-j",  "2"};
  for (int i = 0; i < 4; ++i) {
    Copy("noise.png", "in/n" + std::to_string(i) + ".png");
    args.push_back("in/n" + std::to_string(i) + ".png");
  }
  std::set<fs::path> dead;
  {
    vxtest::CommandProcess killed(dir.path(), args);
    for (int i = 0; i < 2000 && killed.Running() && TemporariesIn("out").size() <= alive.size();
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait().status, 128 + SIGKILL);
    for (const fs::path& t : TemporariesIn("out")) {
      if (alive.count(t) == 0 && t.parent_path() == dir / "out") dead.insert(t);
    }
  }
  ASSERT_FALSE(dead.empty()) << "the killed run left nothing to clean";
  for (const fs::path& t : alive) EXPECT_TRUE(fs::exists(t)) << "the killed run took " << t;
  const CommandRun next = Run({"convert", "rgb.png", "-o", "out/next.bmp"});
  EXPECT_EQ(next.status, 0) << next.err;
  ASSERT_TRUE(live.Running()) << "the live run ended too soon to tell";
  for (const fs::path& t : dead) EXPECT_FALSE(fs::exists(t)) << t;
  for (const fs::path& t : alive) EXPECT_TRUE(fs::exists(t)) << t;
  const CommandRun finished = live.Wait();
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_TRUE(TemporariesIn("out").empty());
  EXPECT_EQ(PillowView(dir / "out/large.png"), "L 3072x3072");
}

// On a file system with no room left (a tmpfs of 1 MiB, smaller than any of the files) the line
// says so, for every format, and nothing stays.
TEST_F(Outputs, AFullDiskIsNamed) {
  // Random colours, which no format compresses: every file written is near 2 MB.
  ASSERT_EQ(vxtest::RunCommand(vxtest::PillowPython() +
                               " -c \"import os, sys; from PIL import Image; "
                               "Image.frombytes('RGB', (800, 800), os.urandom(800 * 800 * 3))"
                               ".save(sys.argv[1])\" '" +
                               (dir / "noise.png").string() + "'"),
            0);
  ASSERT_EQ(Run({"register"}).status, 0);
  fs::create_directory(dir / "full");
  const struct {
    const char* output;
    std::vector<std::string> set;
  } rows[] = {{"full/x.png", {}},
              {"full/x.bmp", {}},
              {"full/x.tga", {"--set", "rle=on"}},
              {"full/x.jpg", {"--set", "quality=100"}},
              {"full/x.webp", {"--set", "lossless=on"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.output);
    const fs::path errors = dir / "errors.txt";
    const int result = vxtest::RunWithSmallFileSystem(dir / "full", 1 << 20, [&] {
      std::vector<std::string> args = {"convert", "noise.png", "-o", row.output};
      args.insert(args.end(), row.set.begin(), row.set.end());
      const CommandRun r = Run(args);
      std::ofstream(errors) << r.err;
      const bool clean = vxtest::Temporaries(dir / "full").empty() && fs::is_empty(dir / "full");
      return r.status * 2 + (clean ? 0 : 1);
    });
    if (result == vxtest::kNoSmallFileSystem) GTEST_SKIP() << vxtest::kNoSmallFileSystemReason;
    const std::vector<uint8_t> bytes = vxtest::ReadFileBytes(errors);
    const std::string err(bytes.begin(), bytes.end());
    EXPECT_EQ(result, 2) << "status 1 and nothing left in the full folder; " << err;
    EXPECT_NE(err.find("noise.png: cannot write: no space left on device\n"), std::string::npos)
        << err;
  }
}

TEST_F(Outputs, ALoneDashIsAnImageOnStandardInput) {
  const std::vector<uint8_t> bmp = vxtest::ReadFileBytes(dir / "rgb24.bmp");
  vxtest::RunOptions piped;
  piped.input.assign(bmp.begin(), bmp.end());
  CommandRun r = Run({"convert", "-", "-o", "from-stdin.png"}, piped);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("- -> from-stdin.png (127x64)"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("read by its content"), std::string::npos) << r.err;
  EXPECT_EQ(vxtest::PillowPixels(dir / "from-stdin.png"), vxtest::PillowPixels(dir / "rgb24.bmp"));
  r = Run({"info", "--json", "-", "rgb.png"}, piped);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"file\":\"-\",\"ok\":true,\"format\":\"bmp\",\"width\":127,", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("{\"file\":\"rgb.png\",\"ok\":true,\"format\":\"png\""), std::string::npos);
  // Names come from --from-list alone, - for standard input.
  vxtest::RunOptions names;
  names.input = "rgb.png\nrgb24.bmp\n";
  r = Run({"convert", "--from-list", "-", "-d", "listed", "-t", "tga"}, names);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PillowView(dir / "listed/rgb.tga"), "RGBA 32x32");
  EXPECT_EQ(PillowView(dir / "listed/rgb24.tga"), "RGBA 127x64");
  vxtest::RunOptions junk;
  junk.input = "not an image";
  r = Run({"convert", "-", "-o", "junk.png"}, junk);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("-: cannot open: "), std::string::npos) << r.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "-", "-d", "out", "-t", "png"},
        std::vector<std::string>{"convert", "-", "--from-list", "-", "-o", "x.png"},
        std::vector<std::string>{"info", "-", "-"}}) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    EXPECT_EQ(Run(args, piped).status, 2);
  }
  EXPECT_TRUE(vxtest::Temporaries(dir.path()).empty());
}

// Where the registry or the settings cannot be written, the line names the file and the folder
// in the way, not a bare result code.
TEST_F(Outputs, AnUnwritableRegistryOrSettingsFolderIsNamed) {
  if (!vxtest::CanDropOverrides()) GTEST_SKIP() << "no user namespace to drop root's override";
  ASSERT_EQ(Run({"register"}).status, 0);
  fs::create_directories(dir / "locked/vximgio");
  vxtest::WriteFileBytes(dir / "locked/vximgio/settings.db", {'d', 'a', 'm', 'a', 'g', 'e', 'd'});
  fs::permissions(dir / "locked/vximgio", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  vxtest::RunOptions owner;
  owner.asOwnerOnly = true;
  owner.registry = (dir / "locked/registry.db").string();
  CommandRun r = Run({"formats"}, owner);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("DllRegisterServer failed: the component registry " + owner.registry +
                       " cannot be made: the folder " + (dir / "locked").string() +
                       " cannot be written\n"),
            std::string::npos)
      << r.err;
  owner.registry.clear();
  owner.configHome = (dir / "locked").string();
  r = Run({"settings", "--reset"}, owner);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot move the damaged settings file " +
                       (dir / "locked/vximgio/settings.db").string() + " aside (the folder " +
                       (dir / "locked/vximgio").string() + " cannot be written)"),
            std::string::npos)
      << r.err;
  fs::permissions(dir / "locked", fs::perms::owner_all);
  fs::permissions(dir / "locked/vximgio", fs::perms::owner_all);
}

}  // namespace
