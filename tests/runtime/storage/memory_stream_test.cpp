// The memory stream: transfer results, seeking, sizing, clones and copies.
#include <gtest/gtest.h>

#include <string>

#include "comrt/com_ptr.h"
#include "comrt/storage.h"

namespace {

using comrt::ComPtr;

// A failed creation is recorded by EXPECT_EQ but does not end the test, so the caller still gets
// the pointer back.
ComPtr<IStream> NewStream() {
  ComPtr<IStream> stream;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  return stream;
}

// Reads the whole stream without disturbing it: Stat gives the size, then the position is saved,
// moved to the start and put back. The step table relies on this, because it calls Content between
// steps that depend on the position.
std::string Content(IStream* stream) {
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  ULARGE_INTEGER saved{};
  // Moving by zero from the current place reports the position and changes nothing.
  stream->Seek({0}, STREAM_SEEK_CUR, &saved);
  stream->Seek({0}, STREAM_SEEK_SET, nullptr);
  std::string bytes(stat.cbSize.QuadPart, '\0');
  ULONG read = 0;
  // The request is for exactly the stream's size, so S_OK is due rather than S_FALSE. An empty
  // stream asks for 0 bytes, which must give S_OK too.
  EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
  // The saved position may lie beyond the end, as after the "shrink" step, where it is 9 with 2
  // bytes left.
  stream->Seek({static_cast<int64_t>(saved.QuadPart)}, STREAM_SEEK_SET, nullptr);
  return bytes;
}

uint64_t Position(IStream* stream) {
  ULARGE_INTEGER pos{};
  EXPECT_EQ(stream->Seek({0}, STREAM_SEEK_CUR, &pos), S_OK);
  return pos.QuadPart;
}

enum class Op { Write, Read, SeekSet, SeekCur, SeekEnd, SeekBadOrigin, SetSize };

// One row of a running script. The rows share one stream, so each starts from the position and
// bytes the row before left behind; adding or moving a row changes what later rows must expect.
struct Step {
  const char* what;
  Op op;
  int64_t arg;       // bytes to read, seek distance or new size
  std::string data;  // bytes to write, or bytes expected from a read
  HRESULT hr;
  uint64_t position;  // after the step
  std::string content;
};

TEST(MemoryStream, StepsGiveThePlatformResults) {
  // Worked through: "OO" written at 4 replaces the last byte of "hello" and adds one, giving
  // "hellOO" and position 6. Seeking to 8 leaves the size at 6; the next write fills bytes 6 and 7
  // with zeros and puts "x" at 8, for 9 bytes. Contents with zero bytes carry an explicit length,
  // since a plain literal would be cut at the first zero.
  const Step steps[] = {
      {"write all", Op::Write, 0, "hello", S_OK, 5, "hello"},
      {"rewind", Op::SeekSet, 0, "", S_OK, 0, "hello"},
      {"full read", Op::Read, 3, "hel", S_OK, 3, "hello"},
      {"short read", Op::Read, 10, "lo", S_FALSE, 5, "hello"},
      {"read at the end", Op::Read, 4, "", S_FALSE, 5, "hello"},
      {"empty read", Op::Read, 0, "", S_OK, 5, "hello"},
      {"seek before the start", Op::SeekCur, -6, "", STG_E_INVALIDFUNCTION, 5, "hello"},
      {"seek back from the end", Op::SeekEnd, -1, "", S_OK, 4, "hello"},
      {"unknown origin", Op::SeekBadOrigin, 0, "", STG_E_INVALIDFUNCTION, 4, "hello"},
      {"overwrite past the end", Op::Write, 0, "OO", S_OK, 6, "hellOO"},
      {"seek past the end", Op::SeekSet, 8, "", S_OK, 8, "hellOO"},
      {"read past the end", Op::Read, 1, "", S_FALSE, 8, "hellOO"},
      {"write after a gap", Op::Write, 0, "x", S_OK, 9, std::string("hellOO\0\0x", 9)},
      {"shrink", Op::SetSize, 2, "", S_OK, 9, "he"},
      {"grow with zeros", Op::SetSize, 4, "", S_OK, 9, std::string("he\0\0", 4)},
      {"grow past any memory", Op::SetSize, int64_t{1} << 62, "", STG_E_MEDIUMFULL, 9,
       std::string("he\0\0", 4)},
      {"seek far", Op::SeekSet, int64_t{1} << 62, "", S_OK, uint64_t{1} << 62,
       std::string("he\0\0", 4)},
      {"write far", Op::Write, 0, "y", STG_E_MEDIUMFULL, uint64_t{1} << 62,
       std::string("he\0\0", 4)},
  };
  auto stream = NewStream();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A filler value, so that a write which leaves the count untouched does not pass as one that
    // set it.
    ULONG count = 0xdeadbeef;
    // Sized only for reads: in other rows the argument can be negative or as large as 1 << 62,
    // which must not become a buffer length.
    std::string got(static_cast<size_t>(step.op == Op::Read ? step.arg : 0), '?');
    // No row expects this code, so a step that reached no case would fail the comparison below.
    HRESULT hr = E_UNEXPECTED;
    switch (step.op) {
      case Op::Write:
        hr = stream->Write(step.data.data(), static_cast<ULONG>(step.data.size()), &count);
        // A refused write must report 0 bytes, as in "write far".
        EXPECT_EQ(count, SUCCEEDED(hr) ? step.data.size() : 0u);
        break;
      case Op::Read:
        hr = stream->Read(got.data(), static_cast<ULONG>(step.arg), &count);
        // Only the counted bytes are compared. "short read" asks for 10 at position 3 of 5 and
        // gets 2, leaving eight fillers in the buffer.
        EXPECT_EQ(got.substr(0, count), step.data);
        break;
      case Op::SeekSet:
        hr = stream->Seek({step.arg}, STREAM_SEEK_SET, nullptr);
        break;
      case Op::SeekCur:
        hr = stream->Seek({step.arg}, STREAM_SEEK_CUR, nullptr);
        break;
      case Op::SeekEnd:
        hr = stream->Seek({step.arg}, STREAM_SEEK_END, nullptr);
        break;
      case Op::SeekBadOrigin:
        // The origins run from 0 to 2, so 3 names none of them.
        hr = stream->Seek({step.arg}, 3, nullptr);
        break;
      case Op::SetSize:
        hr = stream->SetSize({static_cast<uint64_t>(step.arg)});
        break;
    }
    EXPECT_EQ(hr, step.hr);
    // Checked after failed steps as well, which shows that a refused call moves nothing and
    // changes no bytes.
    EXPECT_EQ(Position(stream.Get()), step.position);
    EXPECT_EQ(Content(stream.Get()), step.content);
  }
}

TEST(MemoryStream, NullBuffersAndArgumentsFail) {
  auto stream = NewStream();
  ULONG count = 0xdeadbeef;
  // The count must be cleared even though the call fails; it is set to the filler again before the
  // write for the same reason.
  EXPECT_EQ(stream->Read(nullptr, 1, &count), STG_E_INVALIDPOINTER);
  EXPECT_EQ(count, 0u);
  count = 0xdeadbeef;
  EXPECT_EQ(stream->Write(nullptr, 1, &count), STG_E_INVALIDPOINTER);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->Clone(nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->CopyTo(nullptr, {1}, nullptr, nullptr), STG_E_INVALIDPOINTER);

  // A non-null start value shows that the failing call itself stores null. The pointer is never
  // followed.
  IStream* out = reinterpret_cast<IStream*>(0x1);
  int marker = 0;
  // The address of a local merely serves as a non-null handle, which this call must refuse.
  EXPECT_EQ(CreateStreamOnHGlobal(&marker, TRUE, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

TEST(MemoryStream, CloneSharesBytesButNotPosition) {
  auto stream = NewStream();
  ASSERT_EQ(stream->Write("abcdef", 6, nullptr), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.Put()), S_OK);
  // The clone starts where the original stood when it was cloned, not at 0.
  EXPECT_EQ(Position(clone.Get()), 6u);

  ASSERT_EQ(clone->Seek({0}, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(clone->Write("XY", 2, nullptr), S_OK);
  EXPECT_EQ(Content(stream.Get()), "XYcdef");
  // The clone's write ended at its own position 2, while the original stays at 6.
  EXPECT_EQ(Position(stream.Get()), 6u);

  // The bytes stay with the clone after the original goes.
  stream.Reset();
  EXPECT_EQ(Content(clone.Get()), "XYcdef");
}

TEST(MemoryStream, CopyToMovesBytesAndReportsCounts) {
  auto source = NewStream();
  ASSERT_EQ(source->Write("0123456789", 10, nullptr), S_OK);
  ASSERT_EQ(source->Seek({2}, STREAM_SEEK_SET, nullptr), S_OK);
  auto target = NewStream();
  // Both counts start at 99, so the copy has to store them itself.
  ULARGE_INTEGER read{99};
  ULARGE_INTEGER written{99};
  // Copying starts at the source's position: five bytes from 2 are "23456", and the source ends at
  // 7.
  EXPECT_EQ(source->CopyTo(target.Get(), {5}, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 5u);
  EXPECT_EQ(written.QuadPart, 5u);
  EXPECT_EQ(Content(target.Get()), "23456");
  EXPECT_EQ(Position(source.Get()), 7u);

  // More than is left copies what is left; a clone of the source as target must not deadlock.
  ComPtr<IStream> clone;
  ASSERT_EQ(source->Clone(clone.Put()), S_OK);
  // The clone starts at 7 like the source, so without this seek the copy would write over the
  // bytes it is reading.
  ASSERT_EQ(clone->Seek({0}, STREAM_SEEK_END, nullptr), S_OK);
  // Bytes 7 to 9 are left, so 3 are copied and the call still gives S_OK. They land at the end of
  // the shared bytes, making 13; the newly added ones must not be read in turn, or the count would
  // exceed 3.
  EXPECT_EQ(source->CopyTo(clone.Get(), {100}, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(Content(source.Get()), "0123456789789");
}

TEST(MemoryStream, StatAndTheSlotsWithoutWork) {
  auto stream = NewStream();
  ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
  STATSTG stat{};
  // Stat must replace this value with null even when the name is asked for, as this stream has
  // none.
  stat.pwcsName = reinterpret_cast<LPOLESTR>(0x1);
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stat.type, STGTY_STREAM);
  EXPECT_EQ(stat.cbSize.QuadPart, 3u);
  EXPECT_EQ(stream->Stat(&stat, 7), STG_E_INVALIDFLAG);

  EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  // Revert succeeds but undoes nothing: "abc" is still there afterwards.
  EXPECT_EQ(stream->Revert(), S_OK);
  EXPECT_EQ(Content(stream.Get()), "abc");
  EXPECT_EQ(stream->LockRegion({0}, {1}, 0), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->UnlockRegion({0}, {1}, 0), STG_E_INVALIDFUNCTION);

  ComPtr<ISequentialStream> sequential;
  EXPECT_EQ(stream.As(IID_ISequentialStream, sequential), S_OK);
  void* other = reinterpret_cast<void*>(0x1);
  // A refused interface must also clear the caller's pointer.
  EXPECT_EQ(stream->QueryInterface(IID_IStorage, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

}  // namespace
