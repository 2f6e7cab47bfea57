// The folder every command test works in: its own registry and settings, two small sample
// images (rgb.png 32 x 32, rgb24.bmp 127 x 64), and ways to make more.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/command_runner.h"
#include "tests/tools/image_checks.h"

namespace vxtest {

// Under AddressSanitizer or ThreadSanitizer the command cannot run in a small address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CorpusDir().empty() || PillowPython().empty()) GTEST_SKIP() << "corpus or Pillow missing";
    std::filesystem::copy_file(Sample("png/pngsuite/basn2c08.png"), dir / "rgb.png");
    std::filesystem::copy_file(Sample("bmp/bmpsuite/g/rgb24.bmp"), dir / "rgb24.bmp");
  }

  CommandRun Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return RunVximgio(dir.path(), args, options);
  }

  // Copies one of the folder's files (or a corpus sample) to name, making its folder.
  void Copy(const std::filesystem::path& from, const std::string& name) {
    const std::filesystem::path to = dir / name;
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from.is_absolute() ? from : dir / from, to,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // A noisy RGB PNG of size x size made by Pillow, slow enough to export that a batch of them
  // can be caught in the middle.
  void MakeNoisePng(const std::string& name, int size) {
    const std::string script =
        "import sys; from PIL import Image; "
        "Image.effect_noise((int(sys.argv[2]),) * 2, 64).convert('RGB').save(sys.argv[1])";
    ASSERT_EQ(RunCommand(PillowPython() + " -c \"" + script + "\" '" + (dir / name).string() +
                         "' " + std::to_string(size)),
              0);
  }

  TempDir dir;
};

}  // namespace vxtest
