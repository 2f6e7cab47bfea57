// Byte comparisons that say where two byte strings part: their sizes and the first offset at
// which they differ, with both values, instead of two unreadable dumps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxtest {

// For EXPECT_TRUE(SameBytes(actual, expected)).
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual,
                                            const std::vector<uint8_t>& expected) {
  const size_t common = std::min(actual.size(), expected.size());
  const auto parted = std::mismatch(actual.begin(), actual.begin() + common, expected.begin());
  const size_t at = static_cast<size_t>(parted.first - actual.begin());
  if (at == common && actual.size() == expected.size()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << actual.size() << " bytes, expected " << expected.size();
  if (at < common) {
    failure << "; first difference at offset " << at << ": 0x" << std::hex
            << static_cast<int>(actual[at]) << ", expected 0x" << static_cast<int>(expected[at]);
  } else {
    failure << "; equal up to the shorter one's end";
  }
  return failure;
}

}  // namespace vxtest
