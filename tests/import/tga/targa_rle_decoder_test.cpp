// The run-length stream on its own: requests of any size resume the pending packet exactly.
#include "import/tga/targa_rle_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/thrown.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Serves bytes in pieces of at most `piece`, as a file layer may.
class MemoryStream : public vx::InputStream {
 public:
  MemoryStream(Bytes bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  int32_t Read(uint8_t* buffer, int32_t length) override {
    const size_t n = std::min({static_cast<size_t>(length), bytes_.size() - pos_, piece_});
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<int32_t>(n);
  }

 private:
  Bytes bytes_;
  size_t piece_;
  size_t pos_ = 0;
};

TEST(TargaRleDecoder, ResumesPacketsAcrossRequests) {
  // Run of 3 (A), raw of 2 (B, C), run of 3 (D); 2-byte pixels.
  const Bytes packets = {0x82, 'A', 'a', 0x01, 'B', 'b', 'C', 'c', 0x82, 'D', 'd'};
  const Bytes expected = {'A', 'a', 'A', 'a', 'A', 'a', 'B', 'b',
                          'C', 'c', 'D', 'd', 'D', 'd', 'D', 'd'};
  for (size_t piece : {1u, 3u, 64u}) {
    for (int32_t request : {2, 4, 8, 16}) {
      SCOPED_TRACE(std::to_string(piece) + " byte pieces, " + std::to_string(request) +
                   " byte requests");
      vx::TargaRleDecoder rle(2, std::make_unique<MemoryStream>(packets, piece));
      Bytes out(expected.size());
      for (size_t at = 0; at < out.size(); at += static_cast<size_t>(request)) {
        ASSERT_EQ(rle.Read(out.data() + at, request), request);
      }
      EXPECT_EQ(out, expected);
      uint8_t more[2];
      EXPECT_EQ(vxtest::Thrown<Errors>([&] { rle.Read(more, 2); }), ERR_READ);  // no packet left
    }
  }
}

TEST(TargaRleDecoder, RefusesBadRequestsAndMissingData) {
  uint8_t out[8] = {};
  vx::TargaRleDecoder alone(4, nullptr);
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { alone.Read(out, 4); }), ERR_BAD_ARGUMENT);

  // The run's value is cut short.
  vx::TargaRleDecoder rle(3, std::make_unique<MemoryStream>(Bytes{0x81, 1, 2}, 64));
  EXPECT_EQ(rle.Read(out, 0), 0);
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { rle.Read(out, 4); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { rle.Read(out, 3); }), ERR_READ);
}

}  // namespace
