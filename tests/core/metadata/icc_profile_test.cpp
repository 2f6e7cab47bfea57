// Colour profiles: profiles made with Little CMS read with their description, damaged ones do
// not.
#include "core/metadata/icc_profile.h"

#include <gtest/gtest.h>

#include "tests/core/metadata/icc_maker.h"

namespace {

using vx::Bytes;

TEST(IccProfileCase, MadeProfilesReadWithTheirDescription) {
  // With 0 points the curves are plain gammas and the profile stays small. With 17000 points of 2
  // bytes in three distinct curves, the tables alone take 102000 bytes, which passes the 100000
  // checked below.
  const struct {
    const char* name;
    Bytes profile;
    const char* description;
  } rows[] = {
      {"small", vxtest::MakeIccProfile("Small test RGB", 0), "Small test RGB"},
      {"100 KB", vxtest::MakeIccProfile("Large test RGB", 17000), "Large test RGB"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(vx::IccProfileReadable(r.profile));
    EXPECT_EQ(vx::IccProfileDescription(r.profile), r.description);
  }
  EXPECT_GT(rows[1].profile.size(), 100000u);
  EXPECT_LT(rows[0].profile.size(), 4096u);
}

TEST(IccProfileCase, DamagedProfilesAreUnreadable) {
  const Bytes good = vxtest::MakeIccProfile("Small test RGB", 0);
  Bytes cut = good;
  // The header still declares the full length, so the eight missing bytes contradict it.
  cut.resize(good.size() - 8);
  Bytes noSignature = good;
  // Offset 36 is the first letter of the header's acsp signature.
  noSignature[36] = 'x';
  Bytes shortDeclared = good;
  // The first four bytes are the profile size, big-endian: 0, 0, 0, 16 declares 16 bytes, less
  // than the 128-byte header.
  shortDeclared[0] = shortDeclared[1] = shortDeclared[2] = 0;
  shortDeclared[3] = 16;
  const struct {
    const char* name;
    Bytes profile;
  } rows[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 128)},
      {"cut short of its declared size", cut},
      {"no acsp signature", noSignature},
      {"declares less than a header", shortDeclared},
      {"zeros", Bytes(4096, 0)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(vx::IccProfileReadable(r.profile));
    EXPECT_EQ(vx::IccProfileDescription(r.profile), "");
  }
}

}  // namespace
