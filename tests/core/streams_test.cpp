// Stream chains: what a chain does (reads and writes through every stream, closes and destroys
// each once, top first), pass-through and owning families, file streams over the buffered file
// layer (names, seeks, truncation, short reads, byte reads).
#include "core/streams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Shared destructor log of the Logged types below. Null switches logging off. A test points it at
// a local vector, and it has to be null again before that vector dies, since a Logged object
// destroyed later would push into dead memory.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& what) {
  if (g_log != nullptr) g_log->push_back(what);
}

struct LoggedFilter : vx::InputFilter {
  ~LoggedFilter() override { Log("head"); }
};
// A derived destructor body runs before the base class releases what it owns, so this stream logs
// "middle" before the file stream it holds logs "file".
struct LoggedStream : vx::InputStream {
  using vx::InputStream::InputStream;
  ~LoggedStream() override { Log("middle"); }
};
struct LoggedFile : vx::FileInputStream {
  using vx::FileInputStream::FileInputStream;
  ~LoggedFile() override { Log("file"); }
};

// Counts the writes it passes down.
struct CountingOutput : vx::OutputStream {
  using vx::OutputStream::OutputStream;
  int32_t Write(const uint8_t* buffer, int32_t length) override {
    // Counting comes before the base class passes the bytes on, so a test can check both the
    // number of calls and what reached the file.
    ++writes;
    return vx::OutputStream::Write(buffer, length);
  }
  int writes = 0;
};

// Records every write it is given.
struct RecordingOutput : vx::OutputStream {
  int32_t Write(const uint8_t*, int32_t length) override {
    // The buffer is not read and nothing lies beneath, so the recorded lengths show exactly which
    // calls got past the filter above.
    lengths.push_back(length);
    return length;
  }
  std::vector<int32_t> lengths;
};

// Listing the directory opens a descriptor of its own, which is counted too. The number is
// therefore useful only as a difference between two calls.
long OpenFiles() { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); }

// Read system calls made by this process so far.
long ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  // Extraction stops at white space, so the key keeps its colon. A missing file or key ends the
  // loop and gives -1, which the caller takes as a reason to skip.
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

class StreamsTest : public ::testing::Test {
 protected:
  // Byte i holds i modulo 256, so in files of up to 256 bytes a byte read back tells its own
  // offset.
  fs::path MakeFile(const std::string& name, size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    fs::path path = dir_ / name;
    vxtest::WriteFileBytes(path, bytes);
    return path;
  }
  // A logged head over a logged owning stream over a logged file stream on name.
  static vx::InputChain LoggedChain(const std::u16string& name) {
    // The chain takes the head and the top separately. The file belongs to the middle stream, not
    // to the chain itself, so it goes when that stream closes or dies.
    return vx::InputChain(
        std::make_unique<LoggedFilter>(),
        std::make_unique<LoggedStream>(std::make_unique<LoggedFile>(name.c_str())));
  }
  vxtest::TempDir dir_;
};

TEST_F(StreamsTest, ChainReadsThroughEveryStreamAndDestroysEachOnceTopFirst) {
  const std::u16string name = vxtest::Wide(MakeFile("a", 16));
  std::vector<std::string> log;
  g_log = &log;
  const long before = OpenFiles();
  {
    const vx::InputChain chain = LoggedChain(name);
    chain.head()->Open(vx::OpenMode::Read);  // reaches the file through the middle stream
    EXPECT_EQ(OpenFiles(), before + 1);
    EXPECT_EQ(chain.top()->mode(), vx::OpenMode::Read);
    uint8_t b[3] = {0xFF, 0xFF, 0xFF};
    ASSERT_EQ(chain.head()->Read(b, 3), 3);
    EXPECT_EQ(b[2], 2);
    ASSERT_EQ(chain.head()->Read(b, 1), 1);
    EXPECT_EQ(b[0], 3);
  }
  g_log = nullptr;
  // The top goes first and takes the file it owns with it. The head, which reads through the top,
  // goes last.
  EXPECT_EQ(log, (std::vector<std::string>{"middle", "file", "head"}));
  EXPECT_EQ(OpenFiles(), before);
}

TEST_F(StreamsTest, AClosedTopIsNotClosedOrDestroyedAgain) {
  const std::u16string name = vxtest::Wide(MakeFile("a", 16));
  std::vector<std::string> log;
  g_log = &log;
  const long before = OpenFiles();
  {
    const vx::InputChain chain = LoggedChain(name);
    chain.head()->Open(vx::OpenMode::Read);
    // Closing an owning stream destroys what it holds, so the descriptor count drops at once while
    // the middle object itself stays alive in the chain.
    chain.top()->Close();  // the file goes now, with its stream
    EXPECT_EQ(OpenFiles(), before);
    EXPECT_EQ(log, std::vector<std::string>{"file"});
    uint8_t b = 0;
    // The head still reaches a live top, but nothing is left beneath that, so the read fails with
    // an error.
    EXPECT_EQ(vxtest::Thrown<Errors>([&] { chain.head()->Read(&b, 1); }), ERR_BAD_ARGUMENT);
  }
  g_log = nullptr;
  // "file" was logged by the Close. Ending the chain adds just "middle" and "head", which shows
  // that the file was not destroyed a second time.
  EXPECT_EQ(log, (std::vector<std::string>{"file", "middle", "head"}));
  EXPECT_EQ(OpenFiles(), before);
}

TEST_F(StreamsTest, AChainMovedOverAnotherDestroysTheOldOneTopFirst) {
  std::vector<std::string> log;
  vx::InputChain chain(std::make_unique<LoggedFilter>(), std::make_unique<LoggedStream>());
  g_log = &log;
  // The replacement is built from plain, unlogged classes, so whatever is logged here comes from
  // the old chain.
  chain =
      vx::InputChain(std::make_unique<vx::InputFilter>(),
                     std::make_unique<vx::FileInputStream>(vxtest::Wide(MakeFile("m", 4)).c_str()));
  EXPECT_EQ(log, (std::vector<std::string>{"middle", "head"}));
  chain.head()->Open(vx::OpenMode::Read);
  uint8_t b[4] = {};
  EXPECT_EQ(chain.head()->Read(b, 4), 4);  // the new head reads from the new top
  EXPECT_EQ(b[3], 3);
  g_log = nullptr;
}

TEST_F(StreamsTest, WritesThroughTheChainReachTheFile) {
  const fs::path path = dir_ / "w";
  auto counting = std::make_unique<CountingOutput>(
      std::make_unique<vx::FileOutputStream>(vxtest::Wide(path).c_str()));
  // Taken before the move. Moving the unique_ptr hands over ownership but leaves the object where
  // it is, so the pointer stays good as long as the chain lives.
  const CountingOutput* middle = counting.get();
  const vx::OutputChain chain(std::make_unique<vx::OutputFilter>(), std::move(counting));
  chain.head()->Open(vx::OpenMode::Create | vx::OpenMode::Write);
  const uint8_t bytes[5] = {5, 6, 7, 8, 9};
  EXPECT_EQ(chain.head()->Write(bytes, 3), 3);
  EXPECT_EQ(chain.head()->Write(bytes + 3, 2), 2);
  // The file is read back while the chain is still alive, so the buffered bytes must be out by
  // now; no destructor has flushed them.
  chain.top()->Finish();
  // The head's writes of 3 and 2 bytes arrive as two writes, neither merged nor split.
  EXPECT_EQ(middle->writes, 2);
  EXPECT_EQ(vxtest::ReadFileBytes(path), (Bytes{5, 6, 7, 8, 9}));
}

TEST_F(StreamsTest, PassThroughCloseLeavesTheStreamBeneathOpen) {
  const std::u16string name = vxtest::Wide(MakeFile("b", 16));
  auto owned = std::make_unique<vx::FileInputStream>(name.c_str());
  vx::FileInputStream* file = owned.get();
  const vx::InputChain chain(std::make_unique<vx::InputFilter>(), std::move(owned));
  chain.head()->Open(vx::OpenMode::Read);
  EXPECT_TRUE(file->isOpen());
  // Closing the head detaches only the filter. The file stays open at offset 0, so the direct read
  // below gets the first byte.
  chain.head()->Close();
  EXPECT_TRUE(file->isOpen());
  // Starts as 0xFF because the expected byte is 0, so a read that stored nothing would show.
  uint8_t b = 0xFF;
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { chain.head()->Read(&b, 1); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(file->Read(&b, 1), 1);
  EXPECT_EQ(b, 0);
}

TEST_F(StreamsTest, OwningCloseDestroysTheStreamBeneath) {
  std::vector<std::string> log;
  g_log = &log;
  vx::InputStream owner(std::make_unique<LoggedStream>());
  owner.Open(vx::OpenMode::Read);
  EXPECT_EQ(owner.mode(), vx::OpenMode::Read);
  owner.Close();
  EXPECT_EQ(log, std::vector<std::string>{"middle"});
  uint8_t b = 0;
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { owner.Read(&b, 1); }), ERR_BAD_ARGUMENT);
  g_log = nullptr;
  // The owner is still in scope here. The entry comes from Close alone, and the failed read after
  // it destroyed nothing more.
  EXPECT_EQ(log, std::vector<std::string>{"middle"});
  vx::InputStream alone;
  alone.Open(vx::OpenMode::Read);
  EXPECT_EQ(alone.mode(), vx::OpenMode{});  // nothing beneath: the mode is not stored
}

TEST_F(StreamsTest, SeekOrigins) {
  const std::u16string name = vxtest::Wide(MakeFile("c", 100));
  vx::FileInputStream file(name.c_str());
  file.Open(vx::OpenMode::Read);
  uint8_t b[10];
  ASSERT_EQ(file.Read(b, 10), 10);
  struct Row {
    int64_t offset;
    int32_t origin;
    int64_t position;
  };
  // The ten bytes read above leave the position at 10, so the first row gives 10 + 5 = 15. The
  // second counts back from the end: 100 - 10 = 90. The last builds on the third: 20 - 4 = 16.
  const Row rows[] = {{5, vx::ORIGIN_CURRENT, 15},
                      {-10, vx::ORIGIN_END, 90},
                      {20, vx::ORIGIN_BEGIN, 20},
                      {-4, vx::ORIGIN_CURRENT, 16}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.origin);
    EXPECT_EQ(file.Seek(row.offset, row.origin), row.position);
    ASSERT_EQ(file.Read(b, 1), 1);
    EXPECT_EQ(b[0], row.position);
    // Takes back the byte just read, so that the next relative row starts from row.position.
    // Without it the last row would land on 21 - 4 = 17.
    file.Seek(-1, vx::ORIGIN_CURRENT);
  }
  EXPECT_THROW(file.Seek(0, 3), Errors);
  try {
    file.Seek(0, -1);
  } catch (Errors e) {
    EXPECT_EQ(e, ERR_BAD_ARGUMENT);
  }
  EXPECT_THROW(file.Seek(-1, vx::ORIGIN_BEGIN), Errors);  // before the start: ERR_SEEK
}

TEST_F(StreamsTest, DefaultSeekMovesNothing) {
  const std::u16string name = vxtest::Wide(MakeFile("d", 16));
  vx::InputStream owner(std::make_unique<vx::FileInputStream>(name.c_str()));
  owner.Open(vx::OpenMode::Read);
  uint8_t b = 0xFF;
  ASSERT_EQ(owner.Read(&b, 1), 1);
  // The owning stream does not pass the seek on to the file, although that could seek. It answers
  // -1, and the next read continues with byte 1, not byte 10.
  EXPECT_EQ(owner.Seek(10, vx::ORIGIN_BEGIN), -1);
  ASSERT_EQ(owner.Read(&b, 1), 1);
  EXPECT_EQ(b, 1);
}

TEST_F(StreamsTest, NamesKeepAtMost255CodeUnits) {
  const std::u16string exact(255, u'x');
  // 255 units are kept whole and 300 are cut to the first 255, while a null name becomes an empty
  // one.
  const std::u16string longer(300, u'y');
  EXPECT_EQ(std::u16string(vx::FileInputStream(exact.c_str()).name()), exact);
  EXPECT_EQ(std::u16string(vx::FileOutputStream(longer.c_str()).name()), longer.substr(0, 255));
  EXPECT_EQ(std::u16string(vx::FileInputStream(nullptr).name()), u"");
}

// A name too long to keep whole opens nothing, rather than the file its first 255 units name.
TEST_F(StreamsTest, ACutNameOpensNothing) {
  // Starting from a shorter path, each round adds 7 characters, so the folder ends at 200 to 206.
  // With the separator and 100 n's the full path has 301 to 307, and cutting it at 255 falls
  // inside the run of n's. The cut name therefore lies in the same existing folder and can be a
  // real file.
  fs::path folder = dir_.path();
  while (folder.string().size() < 200) folder /= "folder";
  fs::create_directories(folder);
  const std::string full = (folder / std::string(100, 'n')).string();
  const std::string prefix = full.substr(0, 255);
  // A decoy: with this file in place, opening the cut name would succeed, so the exception shows
  // that it was not tried.
  vxtest::WriteFileBytes(prefix, Bytes(16, 1));
  vx::FileInputStream in(vxtest::Wide(full).c_str());
  EXPECT_THROW(in.Open(vx::OpenMode::Read), Errors);
  EXPECT_FALSE(in.isOpen());
  // The decoy must go before the output half, where a file appearing under the cut name is the
  // sign of a wrong open.
  fs::remove(prefix);
  vx::FileOutputStream out(vxtest::Wide(full).c_str());
  EXPECT_THROW(out.Open(vx::OpenMode::Create | vx::OpenMode::Write), Errors);
  EXPECT_FALSE(fs::exists(prefix));
}

TEST_F(StreamsTest, CreateTruncatesAndWriteAloneNeedsAnExistingFile) {
  const fs::path path = MakeFile("e", 100);
  {
    vx::FileOutputStream out(vxtest::Wide(path).c_str());
    out.Open(vx::OpenMode::Create | vx::OpenMode::Write);
    const uint8_t bytes[3] = {7, 8, 9};
    EXPECT_EQ(out.Write(bytes, 3), 3);
    out.Finish();
  }
  // Three bytes remain of the former 100, so Create emptied the old file first.
  EXPECT_EQ(vxtest::ReadFileBytes(path), (Bytes{7, 8, 9}));

  const fs::path missing = dir_ / "missing";
  vx::FileOutputStream out(vxtest::Wide(missing).c_str());
  try {
    out.Open(vx::OpenMode::Write);
    ADD_FAILURE() << "opened a missing file";
  } catch (Errors e) {
    EXPECT_EQ(e, ERR_OPEN);
  }
  // The failed open must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(missing));
  vx::FileInputStream in(vxtest::Wide(missing).c_str());
  EXPECT_THROW(in.Open(vx::OpenMode::Read), Errors);
}

TEST_F(StreamsTest, FinishReportsAFailedFlush) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // On Linux this device accepts an open but fails every write for lack of space. The one byte
  // fits the buffer, so the error first shows when Finish flushes.
  vx::FileOutputStream out(u"/dev/full");
  out.Open(vx::OpenMode::Write);
  const uint8_t byte = 1;
  EXPECT_EQ(out.Write(&byte, 1), 1);  // buffered
  EXPECT_THROW(out.Finish(), Errors);
  // The stream is closed even though its flush failed.
  EXPECT_FALSE(out.isOpen());
}

TEST_F(StreamsTest, ShortReadsOnlyAtTheEnd) {
  const std::u16string name = vxtest::Wide(MakeFile("f", 10));
  vx::FileInputStream file(name.c_str());
  file.Open(vx::OpenMode::Read);
  uint8_t b[8];
  // Ten bytes read in steps of 8 give 8, then 2 (bytes 8 and 9), then 0 at the end. ReadExactly
  // turns such a short count into an exception.
  EXPECT_EQ(file.Read(b, 8), 8);
  EXPECT_EQ(file.Read(b, 8), 2);
  EXPECT_EQ(b[1], 9);
  EXPECT_EQ(file.Read(b, 8), 0);
  EXPECT_THROW(vx::ReadExactly(file, b, 1), Errors);
}

TEST_F(StreamsTest, SingleByteReadsThroughTheChainAreBuffered) {
  if (ReadCalls() < 0) GTEST_SKIP() << "no /proc/self/io";
  constexpr size_t kSize = 200000;
  const std::u16string name = vxtest::Wide(MakeFile("g", kSize));
  const vx::InputChain chain(std::make_unique<vx::InputFilter>(),
                             std::make_unique<vx::FileInputStream>(name.c_str()));
  chain.head()->Open(vx::OpenMode::Read);
  const long before = ReadCalls();
  bool ordered = true;
  for (size_t i = 0; i < kSize; ++i) {
    uint8_t b = 0;
    ASSERT_EQ(chain.head()->Read(&b, 1), 1);
    ordered = ordered && b == static_cast<uint8_t>(i);
  }
  EXPECT_TRUE(ordered);
  // The limit is 200 system calls for 200000 one-byte reads. A 4096-byte buffer would need about
  // 49, which leaves room for the calls that reading the counter itself costs.
  EXPECT_LT(ReadCalls() - before, static_cast<long>(kSize / 1000));
}

TEST_F(StreamsTest, OutputFilterChecksItsArguments) {
  auto recording = std::make_unique<RecordingOutput>();
  const RecordingOutput& sink = *recording;
  const vx::OutputChain chain(std::make_unique<vx::OutputFilter>(), std::move(recording));
  vx::OutputFilter& filter = *chain.head();
  const uint8_t b = 0;
  EXPECT_EQ(filter.Write(&b, 0), 0);
  // An empty write is not swallowed: it passes the filter and is recorded as a length of 0.
  EXPECT_EQ(sink.lengths, std::vector<int32_t>{0});
  struct Row {
    const uint8_t* buffer;
    int32_t length;
  };
  for (const Row& row : {Row{nullptr, 1}, Row{&b, -1}}) {
    try {
      filter.Write(row.buffer, row.length);
      ADD_FAILURE() << "accepted";
    } catch (Errors e) {
      EXPECT_EQ(e, ERR_BAD_BUFFER);
    }
  }
  // Still the one entry from the empty write, so both bad calls were stopped before they reached
  // the sink.
  EXPECT_EQ(sink.lengths.size(), 1u);
}

}  // namespace
