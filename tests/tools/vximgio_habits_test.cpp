// What users of other batch converters expect: any file name, --, pipes, reading by content,
// folders, resuming, a dry run, --version, named settings errors, a progress line.
#include <gtest/gtest.h>

#include <sstream>

#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "tests/support/tmux_session.h"
#include "tests/tools/command_fixture.h"
#include "vximgio/vximgio.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;
using vxtest::PillowView;

// Fixture for running the command in a scratch folder and judging what it left. Exit statuses
// follow one scheme in these tests: 0 when all went well, 1 when an input or a stored setting
// failed, 2 when the command line itself is refused. Python adds an independent reader for the
// JSON the command prints.
class Habits : public vxtest::CommandTest {
 protected:
  // Runs a Python snippet with the folder as current directory and stdin as input.
  std::string Python(const std::string& script, const std::string& input = {}) {
    // Input travels through a file, so quotes, newlines and raw bytes need no shell quoting. It is
    // written even when empty, because the redirection below needs the file to exist.
    vxtest::WriteFileBytes(dir / "py-in.txt", std::vector<uint8_t>(input.begin(), input.end()));
    std::string out;
    // The script sits inside double quotes for the shell, so it must hold no double quote, dollar
    // sign or backtick; a sequence such as \xff passes unchanged. The exit status is dropped, but
    // standard error is merged in, so a traceback becomes the returned text and fails the caller's
    // comparison.
    vxtest::RunCommand("cd '" + dir.path().string() + "' && " + vxtest::PillowPython() + " -c \"" +
                           script + "\" < py-in.txt 2>&1",
                       &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

TEST_F(Habits, NamesThatAreNotUtf8TravelLosslesslyAndShowEscaped) {
  // The bytes FF and FE occur nowhere in valid UTF-8, so no decoder can take this name for
  // ordinary text. The dot after \xFE ends the hex escape; a hex digit there would be absorbed
  // into it.
  const std::string name = "x\xFF\xFE.png";
  Copy("rgb.png", name);
  CommandRun r = Run({"convert", name, "-d", "out", "-t", "bmp", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PillowView(dir / "out" / "x\xFF\xFE.bmp"), "RGB 32x32");
  // Strict UTF-8, valid JSON, and the escapes turn back into the very bytes.
  EXPECT_EQ(Python("import json, os, sys; o = json.loads(sys.stdin.buffer.read().decode('utf-8')); "
                   "print(os.fsencode(o['input']) == b'x\\xff\\xfe.png', "
                   "os.fsencode(o['output']) == b'out/x\\xff\\xfe.bmp')",
                   r.out),
            "True True");
  r = Run({"convert", name, "-o", "text.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Text output shows each bad byte as four visible characters, a backslash, x and two upper-case
  // hex digits, unlike the JSON form.
  EXPECT_NE(r.out.find("x\\xFF\\xFE.png -> text.jpg (32x32)"), std::string::npos) << r.out;
  r = Run({"info", "--json", name});
  EXPECT_NE(r.out.find("\"file\":\"x\\udcff\\udcfe.png\",\"ok\":true"), std::string::npos) << r.out;
}

TEST_F(Habits, DoubleDashEndsTheOptions) {
  Copy("rgb.png", "-dash.png");
  CommandRun r = Run({"info", "--", "-dash.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("-dash.png: PNG Files, 32 x 32"), std::string::npos) << r.out;
  r = Run({"convert", "-o", "dash.bmp", "--", "-dash.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PillowView(dir / "dash.bmp"), "RGB 32x32");
  EXPECT_EQ(Run({"info", "-dash.png"}).status, 2);  // without -- it is an option
}

TEST_F(Habits, ImagesThroughPipesBothWays) {
  const std::vector<uint8_t> png = vxtest::ReadFileBytes(dir / "rgb.png");
  vxtest::RunOptions piped;
  // Every row gets these bytes on standard input, including the last one, which reads rgb.png by
  // name and has to ignore them.
  piped.input.assign(png.begin(), png.end());
  struct Row {
    std::vector<std::string> args;
    std::string view;  // what Pillow sees in standard output, or in out.bmp
  };
  // A bare - says nothing about the format, so that output needs -t, while png:- and tga:- carry
  // it themselves. TGA output is expected as RGBA although the source is RGB.
  const Row rows[] = {
      {{"convert", "png:-", "-o", "out.bmp"}, ""},
      {{"convert", "png:-", "-o", "-", "-t", "jpg"}, "RGB 32x32"},
      {{"convert", "png:-", "-o", "tga:-", "--json"}, "RGBA 32x32"},
      {{"convert", "rgb.png", "-o", "png:-"}, "RGB 32x32"},
  };
  for (const Row& row : rows) {
    // Index 3 is the output argument in each row, for example tga:- in the third, so a new row has
    // to keep convert, input, -o, output in that order.
    SCOPED_TRACE(row.args[3]);
    const CommandRun r = Run(row.args, piped);
    ASSERT_EQ(r.status, 0) << r.err;
    if (row.view.empty()) {
      EXPECT_EQ(PillowView(dir / "out.bmp"), "RGB 32x32");
      continue;
    }
    // Standard output holds the image alone; every message went to standard error.
    vxtest::WriteFileBytes(dir / "piped", std::vector<uint8_t>(r.out.begin(), r.out.end()));
    EXPECT_EQ(PillowView(dir / "piped"), row.view);
    // The summary is looked for in standard error even for the --json row; a single line of it in
    // standard output would corrupt the image.
    EXPECT_NE(r.err.find("1 converted"), std::string::npos) << r.err;
  }
  // Checked before the refused commands below, so it covers the conversions that succeeded, to a
  // file and to a pipe.
  EXPECT_TRUE(vxtest::Temporaries(dir.path()).empty());
  // Three refusals: standard output without a format, two inputs for one output stream, and a
  // piped image sent to a folder, where it has no file name to derive the output's name from.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "rgb.png", "-o", "-"},
        std::vector<std::string>{"convert", "png:-", "png:-", "-o", "-", "-t", "bmp"},
        std::vector<std::string>{"convert", "png:-", "-d", "out", "-t", "bmp"}}) {
    EXPECT_EQ(Run(args, piped).status, 2) << args[1] << " " << args[2];
  }
}

TEST_F(Habits, AFileIsReadByItsContentWhenItsExtensionLies) {
  Copy("rgb.png", "photo.jpg");
  Copy("rgb24.bmp", "noextension");
  // Plain text under a .png name: neither the extension's format nor a search by content can open
  // it, so this row expects status 1 rather than a note.
  vxtest::WriteFileBytes(dir / "junk.png",
                         {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  struct Row {
    std::string input;
    int status;
    std::string said;
  };
  const Row rows[] = {
      {"photo.jpg", 0, "read by its content as png (its extension says jpg)"},
      {"noextension", 0,
       "read by its content as bmp (its name has no extension of a known format)"},
      {"junk.png", 1,
       "junk.png: cannot open: not a readable image of that format, nor of any other"},
  };
  fs::create_directories(dir / "out");  // -o makes no folder
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    // The extension is appended, not replaced, so photo.jpg becomes out/photo.jpg.tga and the last
    // extension decides the output format.
    const CommandRun r = Run({"convert", row.input, "-o", "out/" + row.input + ".tga"});
    EXPECT_EQ(r.status, row.status) << r.err;
    // Both streams are joined because a note on a successful read and an error need not appear on
    // the same one.
    EXPECT_NE((r.out + r.err).find(row.said), std::string::npos) << r.out << r.err;
  }
  EXPECT_EQ(PillowView(dir / "out" / "photo.jpg.tga"), "RGBA 32x32");
  EXPECT_EQ(PillowView(dir / "out" / "noextension.tga"), "RGBA 127x64");
  const CommandRun r = Run({"info", "--json", "photo.jpg"});
  EXPECT_NE(r.out.find("\"format\":\"png\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"read_as\":\"read by its content as png"), std::string::npos) << r.out;
}

TEST_F(Habits, FoldersAreWalkedAndMirrored) {
  Copy("rgb.png", "photos/a.png");
  Copy("rgb24.bmp", "photos/sub/b.bmp");
  Copy("rgb.png", "photos/sub/deeper/c.png");
  vxtest::WriteFileBytes(dir / "photos" / "notes.txt", {'h', 'i'});
  // The output folder lies inside the tree; it is not walked into.
  for (int round = 0; round < 2; ++round) {
    // The second round is the real test. By then photos/jpeg holds three JPEGs; walking into it
    // would add them to the inputs, so the count would no longer be 3 skipped and a
    // photos/jpeg/jpeg folder would appear. In both rounds notes.txt is passed over without
    // counting as a failure.
    SCOPED_TRACE(round);
    const CommandRun r =
        Run({"convert", "-r", "photos", "-d", "photos/jpeg", "-t", "jpg", "--skip-existing"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(round == 0 ? "3 converted, 0 skipped" : "0 converted, 3 skipped"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(PillowView(dir / "photos/jpeg/a.jpg"), "RGB 32x32");
  EXPECT_EQ(PillowView(dir / "photos/jpeg/sub/b.jpg"), "RGB 127x64");
  EXPECT_EQ(PillowView(dir / "photos/jpeg/sub/deeper/c.jpg"), "RGB 32x32");
  EXPECT_FALSE(fs::exists(dir / "photos/jpeg/jpeg"));
  // Without -r the folder is one failed input, giving status 1, yet rgb.png after it is still
  // converted.
  const CommandRun r = Run({"convert", "photos", "rgb.png", "-d", "flat", "-t", "png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("photos: cannot open: is a folder (-r converts what it holds)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(PillowView(dir / "flat/rgb.png"), "RGB 32x32");
}

TEST_F(Habits, AFolderThatCannotBeReadIsAFailureNotASilence) {
  if (!vxtest::CanDropOverrides()) GTEST_SKIP() << "no user namespace to drop root's override";
  Copy("rgb.png", "tree/a.png");
  Copy("rgb.png", "tree/locked/b.png");
  fs::permissions(dir / "tree/locked", fs::perms::none);
  ASSERT_EQ(Run({"register"}).status, 0);
  vxtest::RunOptions owner;
  owner.asOwnerOnly = true;
  const CommandRun r = Run({"convert", "-r", "tree", "-d", "out", "-t", "bmp"}, owner);
  // Permissions come back before any check, since an ordinary user cannot empty a folder that has
  // none.
  fs::permissions(dir / "tree/locked", fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tree/locked: cannot open: the folder cannot be read"), std::string::npos)
      << r.err;
  // The unreadable folder fails alone; its readable sibling is still converted.
  EXPECT_EQ(PillowView(dir / "out/a.bmp"), "RGB 32x32");
}

TEST_F(Habits, SkipExistingResumesABatch) {
  for (const char* name : {"a.png", "b.png", "c.png"}) Copy("rgb.png", std::string("in/") + name);
  ASSERT_EQ(Run({"convert", "in/a.png", "in/b.png", "-d", "out", "-t", "bmp"}).status, 0);
  vxtest::WriteFileBytes(dir / "out/b.bmp", {'k', 'e', 'p', 't'});  // an output is never redone
  CommandRun r =
      Run({"convert", "-r", "in", "-d", "out", "-t", "bmp", "--skip-existing", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // a.bmp and b.bmp exist already and only c.png is left, hence 1 and 2. Skipping is no failure,
  // so the status stays 0 and the JSON line says ok as well as skipped.
  EXPECT_NE(r.err.find("1 converted, 2 skipped, 0 failed"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("{\"input\":\"in/b.png\",\"output\":\"out/b.bmp\",\"format\":\"bmp\","
                       "\"ok\":true,\"skipped\":true}"),
            std::string::npos)
      << r.out;
  // The four bytes are no BMP, so their survival shows that existence alone decides a skip, not
  // whether the output is a usable image.
  EXPECT_EQ(vxtest::ReadFileBytes(dir / "out/b.bmp"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_EQ(PillowView(dir / "out/c.bmp"), "RGB 32x32");
  // Without it the existing outputs fail; with a failure the status says so.
  r = Run({"convert", "-r", "in", "-d", "out", "-t", "bmp"});
  EXPECT_EQ(r.status, 1);
  // All three fail, c.png included, because the resumed run above has just written out/c.bmp.
  EXPECT_NE(r.err.find("0 converted, 0 skipped, 3 failed"), std::string::npos) << r.err;
  // Skipping and overwriting contradict each other, so the pair is refused as a usage error.
  EXPECT_EQ(Run({"convert", "-r", "in", "-d", "out", "-t", "bmp", "--skip-existing", "--overwrite"})
                .status,
            2);
}

TEST_F(Habits, ADryRunPrintsThePlanAndWritesNothing) {
  Copy("rgb.png", "in/a.png");
  Copy("rgb24.bmp", "in/b.bmp");
  Copy("rgb24.bmp", "done/b.png");
  CommandRun r = Run({"convert", "-r", "in", "-d", "done", "-t", "png", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The whole output is compared, which fixes the order as well. An existing output is only marked
  // here and leaves the status at 0, although a real run without --skip-existing would fail on it.
  EXPECT_EQ(r.out, "in/a.png -> done/a.png\nin/b.bmp -> done/b.png (exists)\n");
  r = Run({"convert", "-r", "in", "-d", "new", "-t", "png", "-n", "--json", "--skip-existing"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Nothing exists in new, so --skip-existing changes neither action.
  EXPECT_EQ(Python("import json, sys; print([json.loads(l)['action'] for l in sys.stdin])", r.out),
            "['convert', 'convert']");
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_FALSE(fs::exists(dir / "done/a.png"));
}

TEST_F(Habits, VersionNamesTheModule) {
  ASSERT_EQ(Run({"register"}).status, 0);
  for (const char* how : {"--version", "version"}) {
    SCOPED_TRACE(how);
    const CommandRun r = Run({how});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("vximgio 1.", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("libvximgio.so (registered)"), std::string::npos) << r.out;
  }
}

// Writes a settings file whose JPEG and PNG records are damaged.
void WriteDamagedRecords(const fs::path& file) {
  // The ASSERT checks in here return from this helper only, not from the test that called it. The
  // storage is released on return, before the command opens the file.
  comrt::ComPtr<IStorage> storage;
  const std::u16string name = vxtest::Wide(file);
  ASSERT_EQ(ComrtStgCreateStorageFile(name.c_str(), STGM_READWRITE, storage.Put()), S_OK);
  for (const CLSID& clsid : {CLSID_JpegExport, CLSID_PngExport}) {
    // A GUID in braces takes 38 characters and a terminator, so 64 is ample.
    OLECHAR text[64];
    StringFromGUID2(clsid, text, 64);
    comrt::ComPtr<IStream> stream;
    // Names in a compound file are limited to 31 characters. Skipping the opening brace and taking
    // 30 drops the last six hex digits and the closing brace. The name has to match the one the
    // command looks up, or the damage would go unnoticed.
    const std::u16string record(text + 1, 30);
    ASSERT_EQ(storage->CreateStream(record.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                    0, 0, stream.Put()),
              S_OK);
    ASSERT_EQ(stream->Write("damaged", 7, nullptr), S_OK);
  }
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
}

TEST_F(Habits, SettingsErrorsAreNamed) {
  for (const char* command : {"convert", "settings"}) {
    SCOPED_TRACE(command);
    const CommandRun r =
        std::string(command) == "convert"
            ? Run({"convert", "rgb.png", "-o", "a.jpg", "--settings", "missing.db"})
            : Run({"settings", "--settings", "missing.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the settings file missing.db does not exist"), std::string::npos)
        << r.err;
  }
  fs::create_directories(dir / "config/vximgio");
  WriteDamagedRecords(dir / "config/vximgio/settings.db");
  const std::string damaged = "the stored jpg settings in " +
                              (dir / "config/vximgio/settings.db").string() +
                              " are damaged; `vximgio settings --reset jpg` restores the defaults";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings"}, std::vector<std::string>{"configure", "jpg"},
        std::vector<std::string>{"convert", "rgb.png", "-o", "a.jpg"}}) {
    SCOPED_TRACE(args[0]);
    const CommandRun r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(damaged), std::string::npos) << r.err;
    // configure needs a terminal and has none here, so this shows that the damaged record is
    // reported before that complaint.
    EXPECT_EQ(r.err.find("terminal"), std::string::npos) << r.err;
  }
  // Inside a terminal too, configure names the damaged record rather than the terminal.
  if (vxtest::HaveTmux()) {
    // This session passes a relative config folder, so the search below leaves out the path. The
    // trailing sleep keeps the pane open after configure exits, so its message can still be read.
    vxtest::TmuxSession tmux(dir);
    const std::string command = "cd '" + dir.path().string() +
                                "' && COMRT_REGISTRY=registry.db XDG_CONFIG_HOME=config " +
                                VXIMGIO_COMMAND " configure jpg; sleep 30";
    ASSERT_EQ(tmux.Run("new-session -d -x 200 -y 10 \"" + command + "\""), 0);
    EXPECT_TRUE(tmux.WaitFor("are damaged; `vximgio settings --reset jpg`")) << tmux.Pane();
  }
  EXPECT_EQ(Run({"settings", "--reset", "jpg"}).status, 0);
  CommandRun r = Run({"settings"});
  EXPECT_EQ(r.status, 1);  // the PNG record is still damaged
  // Resetting one format restores that one alone: jpg shows its default quality while png is still
  // listed as damaged. The reset without a name further down then repairs png too.
  EXPECT_NE(r.out.find("quality=75"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("png   (damaged)"), std::string::npos) << r.out;
  EXPECT_EQ(Run({"settings", "--reset"}).status, 0);
  r = Run({"settings"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("level=6"), std::string::npos) << r.out;
  EXPECT_EQ(Run({"settings", "--reset", "gif"}).status, 2);
}

TEST_F(Habits, TheProgressLineCountsFailuresAndTimeLeftAndASummaryEnds) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "no tmux";
  MakeNoisePng("noise.png", 768);
  std::string inputs;
  for (int i = 0; i < 24; ++i) {
    Copy("noise.png", "in/n" + std::to_string(i) + ".png");
    inputs += " in/n" + std::to_string(i) + ".png";
  }
  // Only the first four of the eight PNG signature bytes, so this input is sure to fail.
  vxtest::WriteFileBytes(dir / "in/broken.png", {0x89, 'P', 'N', 'G'});
  ASSERT_EQ(Run({"register"}).status, 0);
  vxtest::TmuxSession tmux(dir);
  // The broken file comes first and there is a single job, so its failure is already counted when
  // the line starts to estimate the time left.
  const std::string command = "cd '" + dir.path().string() + "' && COMRT_REGISTRY=registry.db " +
                              VXIMGIO_COMMAND " convert in/broken.png" + inputs +
                              " -d out -t png --jobs 1; sleep 30";
  ASSERT_EQ(tmux.Run("new-session -d -x 120 -y 10 \"" + command + "\""), 0);
  EXPECT_TRUE(tmux.WaitFor(" left")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  // The total is the 24 copies plus the broken file. The final summary has to add up to the same:
  // 24 + 0 + 1 = 25.
  EXPECT_NE(pane.find("/25"), std::string::npos) << pane;
  EXPECT_NE(pane.find("1 failed"), std::string::npos) << pane;
  EXPECT_NE(pane.find("images/s"), std::string::npos) << pane;
  EXPECT_TRUE(tmux.WaitFor("24 converted, 0 skipped, 1 failed in")) << tmux.Pane();
}

}  // namespace
