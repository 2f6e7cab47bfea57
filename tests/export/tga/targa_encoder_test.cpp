// The Targa row encoder and run-length stream on their own, over a stream that records writes.
#include "export/tga/targa_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/formats/tga_format.h"
#include "export/tga/targa_rle_encoder.h"
#include "tests/support/thrown.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the file at the end of a chain. The chain owns the stream but not the vector, so a
// test can read the bytes afterwards; the vector must outlive the stream.
class RecordingStream : public vx::OutputStream {
 public:
  explicit RecordingStream(Bytes* sink) : sink_(sink) {}
  int32_t Write(const uint8_t* buffer, int32_t length) override {
    sink_->insert(sink_->end(), buffer, buffer + length);
    return length;
  }

 private:
  Bytes* sink_;
};

vx::TargaHeader Header(uint16_t width, uint8_t depth, uint8_t mapType = 0) {
  vx::TargaHeader h;
  // Type 2 is uncompressed true colour. With a height of 1, a single row is the whole picture.
  h.imageType = 2;
  h.colorMapType = mapType;
  h.width = width;
  h.height = 1;
  h.pixelDepth = depth;
  return h;
}

TEST(TargaEncoder, RefusesWhatItCannotServe) {
  Bytes sink;
  const Bytes row(8, 1);
  EXPECT_EQ(vxtest::Thrown<Errors>([] {
              vx::TargaEncoder e;
              // A colour map type of 2 is refused in Initialize already, while the cases below
              // pass it and fail on Write.
              e.Initialize(Header(2, 24, 2));
            }),
            ERR_BAD_FORMAT);
  struct Row {
    const char* name;
    uint8_t depth;
    int32_t length;
    Errors expected;
  };
  // With a width of 2 a row is 8 bytes of BGRA. 7 isn't whole pixels and 4 is only one pixel; -4
  // is a multiple of 4 but gets the buffer error.
  const Row rows[] = {
      {"length not a multiple of 4", 24, 7, ERR_BAD_ARGUMENT},
      {"length not one row", 24, 4, ERR_BAD_ARGUMENT},
      {"depth 8", 8, 8, ERR_UNSUPPORTED},
      {"negative length", 24, -4, ERR_BAD_BUFFER},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto encoder = std::make_unique<vx::TargaEncoder>();
    encoder->Initialize(Header(2, r.depth));
    const vx::OutputChain chain(std::move(encoder), std::make_unique<RecordingStream>(&sink));
    EXPECT_EQ(vxtest::Thrown<Errors>([&] { chain.head()->Write(row.data(), r.length); }),
              r.expected);
  }
  // None of the refused writes let a byte through to the stream.
  EXPECT_TRUE(sink.empty());
}

TEST(TargaRleEncoder, ArgumentsAndEmptyWrites) {
  Bytes sink;
  vx::TargaRleEncoder alone(3, nullptr);
  const Bytes pixels = {1, 2, 3, 1, 2, 3};
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { alone.Write(pixels.data(), 6); }),
            ERR_BAD_ARGUMENT);  // nothing beneath

  vx::TargaRleEncoder rle(3, std::make_unique<RecordingStream>(&sink));
  EXPECT_EQ(rle.Write(pixels.data(), 0), 0);
  // A negative length is handed back unchanged, without an error or output.
  EXPECT_EQ(rle.Write(pixels.data(), -3), -3);
  EXPECT_TRUE(sink.empty());
  // Five bytes aren't a whole number of 3-byte pixels.
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { rle.Write(pixels.data(), 5); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(rle.Write(pixels.data(), 6), 6);
  EXPECT_EQ(rle.Write(pixels.data(), 3), 3);  // nothing carried over from the last write
  // 0x81 is a run packet (top bit set) with count 1 + 1 = 2, and 0x00 a raw packet of one pixel.
  // The third equal pixel came in a separate Write, so it gets a packet of its own.
  EXPECT_EQ(sink, (Bytes{0x81, 1, 2, 3, 0x00, 1, 2, 3}));
}

}  // namespace
