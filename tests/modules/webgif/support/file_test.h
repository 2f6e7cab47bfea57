// The fixture of the WebP and GIF reader tests: a temporary folder and files written into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vxtest {

class FileTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = dir_ / name;
    WriteFileBytes(path, bytes);
    return path;
  }

  TempDir dir_;
};

}  // namespace vxtest
