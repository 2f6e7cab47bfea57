// Registration that means what it says: a run registers a shipped module only into a registry
// that never held it, an unregistration (vximgio's or comrt-regsvr's) sticks until `vximgio
// register`, two installed copies sharing one registry say whose modules run, a registered
// library that was deleted is replaced with one line, and an input that no registered module
// can read says so instead of blaming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;

class CommandRegistration : public vxtest::CommandTest {
 protected:
  void SetUp() override {
    vxtest::CommandTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(Run({"convert", "rgb.png", "-o", "rgb.webp", "--set", "lossless=on"}).status, 0);
    fs::remove(dir / "registry.db");
  }

  // comrt-regsvr on the folder's registry; its exit status.
  int Regsvr(const std::string& args) {
    return vxtest::RunCommand("COMRT_REGISTRY='" + (dir / "registry.db").string() + "' " +
                              REGSVR_PATH + " " + args + " >/dev/null 2>&1");
  }

  // An installed copy: the command in name/bin, its modules in name/lib.
  fs::path Install(const std::string& name) {
    fs::path root = dir / name;
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib");
    fs::copy_file(VXIMGIO_COMMAND, root / "bin" / "vximgio");
    fs::copy_file(VX_MODULE_PATH, root / "lib" / "libvximgio.so");
    fs::copy_file(VX_WEBGIF_MODULE_PATH, root / "lib" / "libvximgio-webgif.so");
    return root;
  }

  CommandRun RunCopy(const fs::path& root, const std::vector<std::string>& args,
                     const std::string& module = {}) {
    vxtest::RunOptions options;
    options.command = (root / "bin" / "vximgio").string();
    options.module = module;
    return Run(args, options);
  }
};

// Each way of taking a module out of the registry leaves it out: no later run registers it
// again, and a file of its format says why it cannot be read, until `vximgio register`.
TEST_F(CommandRegistration, AnUnregistrationSticksUntilRegister) {
  const std::string webgif = std::string(" ") + VX_WEBGIF_MODULE_PATH;
  struct Row {
    const char* name;
    std::vector<std::string> registerFirst;  // comrt-regsvr arguments; empty: a vximgio run
    std::string unregister;                  // comrt-regsvr arguments; empty: vximgio unregister
  };
  const Row rows[] = {
      {"comrt-regsvr -u after the command's own registration", {}, "-u" + webgif},
      {"comrt-regsvr -u in a registry only comrt-regsvr wrote",
       {std::string(VX_MODULE_PATH), std::string(VX_WEBGIF_MODULE_PATH),
        std::string(VX_TIFF_MODULE_PATH)},
       "-u" + webgif},
      {"vximgio unregister", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(dir / "registry.db");
    fs::remove(dir / "back.png");
    if (row.registerFirst.empty()) {
      ASSERT_EQ(Run({"formats"}).status, 0);
    } else {
      for (const std::string& module : row.registerFirst) ASSERT_EQ(Regsvr(module), 0);
    }
    if (row.unregister.empty()) {
      ASSERT_EQ(Run({"unregister"}).status, 0);
    } else {
      ASSERT_EQ(Regsvr(row.unregister), 0);
    }
    for (int run = 0; run < 2; ++run) {
      const CommandRun r = Run({"convert", "rgb.webp", "-o", "back.png"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.find("registering"), std::string::npos) << r.err;
      if (row.unregister.empty()) {
        EXPECT_NE(r.err.find("vximgio: the vximgio module (libvximgio.so) was unregistered from "
                             "the component registry " +
                             (dir / "registry.db").string() +
                             "; `vximgio register` registers it again\n"),
                  std::string::npos)
            << r.err;
      } else {
        EXPECT_NE(r.err.find("rgb.webp: cannot open: no registered module reads it; "
                             "libvximgio-webgif.so is not registered (`vximgio register` "
                             "registers the modules that ship with vximgio)"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(Run({"version"})
                      .out.find("libvximgio-webgif.so (unregistered; `vximgio "
                                "register` registers it)"),
                  std::string::npos);
      }
    }
    ASSERT_EQ(Run({"register"}).status, 0);
    const CommandRun r = Run({"convert", "rgb.webp", "-o", "back.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vxtest::PillowPixels(dir / "back.png"), vxtest::PillowPixels(dir / "rgb.png"));
  }
}

// A file whose format the registered modules do read is that file's fault, whatever else is
// unregistered.
TEST_F(CommandRegistration, AnUnreadableFileOfARegisteredFormatIsStillBlamed) {
  ASSERT_EQ(Run({"formats"}).status, 0);
  ASSERT_EQ(Regsvr(std::string("-u ") + VX_WEBGIF_MODULE_PATH), 0);
  vxtest::WriteFileBytes(dir / "junk.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  const CommandRun r = Run({"info", "junk.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("junk.png: cannot open: not a readable image of that format, nor of any "
                       "other"),
            std::string::npos)
      << r.err;
}

TEST_F(CommandRegistration, TwoInstalledCopiesShareOneRegistry) {
  const fs::path a = Install("a");
  const fs::path b = Install("b");
  const std::string aLib = (a / "lib").string(), bLib = (b / "lib").string();
  ASSERT_EQ(RunCopy(a, {"formats"}).status, 0);
  // B runs A's modules and says so, once, on every command; --version names both.
  for (const char* command : {"info", "formats"}) {
    SCOPED_TRACE(command);
    const CommandRun r =
        RunCopy(b, {command, std::string(command) == "info" ? "rgb.webp" : "--raw"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string said = "vximgio: using the modules of another copy that the component registry ";
    for (const std::string& part :
         {std::string("names: "), aLib, std::string("/libvximgio.so (this command's is "), bLib,
          std::string("/libvximgio.so) and "), aLib,
          std::string("/libvximgio-webgif.so (this command's is "), bLib,
          std::string("/libvximgio-webgif.so); `vximgio register` registers this command's\n")})
      said += part;
    EXPECT_EQ(r.err, said);
  }
  const CommandRun version = RunCopy(b, {"--version"});
  EXPECT_NE(version.out.find("module: " + aLib +
                             "/libvximgio.so (registered, another copy's; "
                             "this command's is " +
                             bLib + "/libvximgio.so)\n"),
            std::string::npos)
      << version.out;
  EXPECT_EQ(RunCopy(a, {"info", "rgb.png"}).err, "");  // A's own: nothing to say
  // A's WebP module is deleted: B puts its own in its place, with one line, and reads WebP.
  fs::remove(a / "lib" / "libvximgio-webgif.so");
  EXPECT_NE(RunCopy(b, {"--version"})
                .out.find(aLib +
                          "/libvximgio-webgif.so (registered, but the "
                          "file is gone; this command's is " +
                          bLib + "/libvximgio-webgif.so)"),
            std::string::npos);
  CommandRun r = RunCopy(b, {"info", "rgb.webp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vximgio: the registered module " + aLib +
                       "/libvximgio-webgif.so no longer exists; registering " + bLib +
                       "/libvximgio-webgif.so in its place\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(RunCopy(b, {"--version"})
                .out.find("module: " + bLib +
                          "/libvximgio-webgif.so "
                          "(registered)\n"),
            std::string::npos);
  // Now B's is deleted, and A ships no WebP module to put in its place: the line names the
  // gone library instead of blaming the file.
  fs::remove(b / "lib" / "libvximgio-webgif.so");
  r = RunCopy(a, {"info", "rgb.webp"}, (a / "lib" / "libvximgio.so").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rgb.webp: cannot open: no registered module reads it: GIF Files and WebP "
                       "Files are registered to " +
                       bLib + "/libvximgio-webgif.so, which no longer exists"),
            std::string::npos)
      << r.err;
}

}  // namespace
