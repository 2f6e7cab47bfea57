// Storage files: opening and creating, damaged files, read-only mode, transactions, and several
// processes at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "comrt/alloc.h"
#include "storage_test_util.h"
#include "tests/support/read_only_media.h"
#include "tests/support/sync_recording_vfs.h"
#include "tests/support/test_support.h"

namespace {

using comrt::ComPtr;
using namespace storagetest;

// Drives storage files through the runtime's calls and checks the results in the same process, in
// a forked child, or in the raw bytes and mode bits on disk. The tests work in a temporary folder
// that belongs to the fixture, mostly on one settings.stg that Create makes and Open reopens.
// Inner scopes release a storage before its file is copied or damaged, because release is one of
// the moments at which held bytes are written. Children answer by exit status or pipe, since a
// gtest failure raised in a child would not reach the parent.
constexpr DWORD kDirect = STGM_READWRITE | STGM_SHARE_DENY_NONE;
// Changes made in this mode stay private to the storage until its Commit; without one they are
// dropped on release.
constexpr DWORD kTransacted = kDirect | STGM_TRANSACTED;

// Runs body in a child process and answers its exit status; the child touches nothing that the
// parent holds open.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit runs no atexit handlers or static destructors and flushes no stdio buffers copied from
  // the parent, and the child never goes on to the remaining tests.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal answers 100, above the codes 0 to 7 that the bodies here return, so
  // a crash is not mistaken for one of their results.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// gtest builds a new fixture object for each test, so each gets a folder of its own. The helpers
// use EXPECT because ASSERT needs a function that returns void; after a failed call they record it
// and still return.
class FileStorage : public ::testing::Test {
 protected:
  std::u16string Path(const char* name = "settings.stg") const { return vxtest::Wide(dir_ / name); }
  // Adds STGM_CREATE itself, so an existing file is replaced where the bare call would answer
  // STG_E_FILEALREADYEXISTS.
  ComPtr<IStorage> Create(DWORD mode = kDirect) {
    ComPtr<IStorage> storage;
    EXPECT_EQ(ComrtStgCreateStorageFile(Path().c_str(), mode | STGM_CREATE, storage.Put()), S_OK);
    return storage;
  }
  ComPtr<IStorage> Open(DWORD mode = kDirect) {
    ComPtr<IStorage> storage;
    EXPECT_EQ(ComrtStgOpenStorageFile(Path().c_str(), mode, storage.Put()), S_OK);
    return storage;
  }
  // What another process reads from the file now.
  std::string ReadElsewhere(const char16_t* name) {
    std::string seen;
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    // The child opens the file afresh, so it sees only what has reached the file and nothing that
    // the parent's storage or streams still hold. Exit status 1 means the storage did not open, 2
    // that the answer could not be sent whole.
    const int status = InChild([&] {
      close(pipeEnds[0]);
      ComPtr<IStorage> storage;
      if (ComrtStgOpenStorageFile(Path().c_str(), STGM_READ, storage.Put()) != S_OK) return 1;
      comrt::ComPtr<IStream> stream;
      const std::string text = [&] {
        const HRESULT hr =
            storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
        // A stream that does not open is told apart from an empty one, which comes back as an
        // empty string.
        if (FAILED(hr)) return std::string("missing");
        std::string bytes(256, '\0');
        ULONG read = 0;
        stream->Read(bytes.data(), 256, &read);
        return bytes.substr(0, read);
      }();
      // InChild waits for the child to end before the parent reads anything, so the text has to
      // fit into the pipe's buffer. The 256-byte limit above sees to that; a longer stream would
      // be seen cut off.
      return write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                               : 2;
    });
    // The parent's own write end has to be closed first, or read would never report the end of the
    // data and the loop below would hang.
    close(pipeEnds[1]);
    char chunk[256];
    ssize_t n = 0;
    while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
      seen.append(chunk, static_cast<size_t>(n));
    close(pipeEnds[0]);
    EXPECT_EQ(status, 0);
    return seen;
  }

  vxtest::TempDir dir_;
};

// The refused calls run against a file that already holds a stream, and that stream is read again
// afterwards to show that none of them harmed it.
TEST_F(FileStorage, OpeningAndCreatingResults) {
  // The value 1 is a marker that is never dereferenced: finding null afterwards shows that the
  // failed call itself cleared the result.
  IStorage* storage = reinterpret_cast<IStorage*>(0x1);
  EXPECT_EQ(ComrtStgOpenStorageFile(Path().c_str(), kDirect, &storage), STG_E_FILENOTFOUND);
  EXPECT_EQ(storage, nullptr);
  ComPtr<IStorage> created;
  ASSERT_EQ(ComrtStgCreateStorageFile(Path().c_str(), kDirect, created.Put()), S_OK);
  ASSERT_EQ(WriteStream(created.Get(), u"A", "old"), S_OK);
  created.Reset();

  struct Row {
    const char* what;
    std::function<HRESULT(IStorage**)> call;
    HRESULT hr;
  };
  const std::u16string path = Path();
  const std::u16string folder = vxtest::Wide(dir_.path());
  const Row rows[] = {
      {"create over a file",
       [&](IStorage** s) { return ComrtStgCreateStorageFile(path.c_str(), kDirect, s); },
       STG_E_FILEALREADYEXISTS},
      {"create read-only",
       [&](IStorage** s) { return ComrtStgCreateStorageFile(u"x", STGM_READ | STGM_CREATE, s); },
       STG_E_INVALIDFLAG},
      {"open with STGM_CREATE",
       [&](IStorage** s) {
         return ComrtStgOpenStorageFile(path.c_str(), kDirect | STGM_CREATE, s);
       },
       STG_E_INVALIDFLAG},
      {"bad access bits", [&](IStorage** s) { return ComrtStgOpenStorageFile(path.c_str(), 3, s); },
       STG_E_INVALIDFLAG},
      {"null path", [&](IStorage** s) { return ComrtStgOpenStorageFile(nullptr, kDirect, s); },
       STG_E_INVALIDNAME},
      {"lone surrogate",
       [&](IStorage** s) { return ComrtStgOpenStorageFile(u"a\xDC00", kDirect, s); },
       STG_E_INVALIDNAME},
      {"a folder",
       [&](IStorage** s) { return ComrtStgOpenStorageFile(folder.c_str(), kDirect, s); },
       STG_E_ACCESSDENIED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Set again for each row, since the row before left it null and would hide a call that does
    // not touch it.
    storage = reinterpret_cast<IStorage*>(0x1);
    EXPECT_EQ(row.call(&storage), row.hr);
    EXPECT_EQ(storage, nullptr);
  }
  EXPECT_EQ(ComrtStgOpenStorageFile(path.c_str(), kDirect, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(ReadStream(Open().Get(), u"A"), "old");

  // STGM_CREATE replaces the file with an empty storage.
  auto replaced = Create();
  EXPECT_TRUE(List(replaced.Get()).empty());
  STATSTG stat{};
  ASSERT_EQ(replaced->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(stat.pwcsName), path);
  // Create passed STGM_CREATE as well, but Stat reports only the access, sharing and transaction
  // bits the storage is open with.
  EXPECT_EQ(stat.grfMode, kDirect);
  // With STATFLAG_DEFAULT the name is allocated for the caller, who has to free it.
  CoTaskMemFree(stat.pwcsName);
}

TEST_F(FileStorage, DamagedAndForeignFilesFailCleanly) {
  {
    auto storage = Create();
    ASSERT_EQ(WriteStream(storage.Get(), u"A", std::string(5000, 'a')), S_OK);
  }
  const auto good = vxtest::ReadFileBytes(dir_ / "settings.stg");
  // The damage below starts at byte 1024, so a shorter file would come through it unchanged.
  ASSERT_GT(good.size(), 1024u);
  // SQLite could replay a leftover log into the file a row puts here and so change what is tested.
  // A missing file is no error for remove.
  std::filesystem::remove(dir_ / "settings.stg-wal");
  std::filesystem::remove(dir_ / "settings.stg-shm");

  auto foreign = [&] {
    sqlite3* db = nullptr;
    // A sound SQLite database with a table of its own: being readable by SQLite is not enough to
    // count as a storage.
    sqlite3_open((dir_ / "settings.stg").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE streams(name TEXT PRIMARY KEY, data BLOB)", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  };
  std::vector<uint8_t> damaged = good;
  // XOR with a nonzero value changes each byte it touches, for example 0x61 to 0x3B. The first
  // 1024 bytes stay whole, so the 100-byte SQLite header still looks right and the damage shows
  // only further in.
  for (size_t i = 1024; i < damaged.size(); ++i) damaged[i] ^= 0x5A;

  // Damage is named as such; a sound database of another program is refused as foreign.
  struct Row {
    const char* what;
    std::function<void()> make;
    HRESULT expected;
  };
  const Row rows[] = {
      {"empty file", [&] { vxtest::WriteFileBytes(dir_ / "settings.stg", {}); },
       STG_E_DOCFILECORRUPT},
      {"text",
       [&] {
         vxtest::WriteFileBytes(dir_ / "settings.stg", {'h', 'e', 'l', 'l', 'o'});
       },
       STG_E_DOCFILECORRUPT},
      {"header only",
       [&] {
         // 100 bytes are exactly the SQLite header, so the file begins like a database but lacks
         // even one full page.
         vxtest::WriteFileBytes(dir_ / "settings.stg", {good.begin(), good.begin() + 100});
       },
       STG_E_DOCFILECORRUPT},
      {"cut short",
       [&] {
         // SQLite pages are powers of two from 512 bytes up, so a cut at 1500 falls inside a page.
         vxtest::WriteFileBytes(dir_ / "settings.stg", {good.begin(), good.begin() + 1500});
       },
       STG_E_DOCFILECORRUPT},
      {"damaged pages", [&] { vxtest::WriteFileBytes(dir_ / "settings.stg", damaged); },
       STG_E_DOCFILECORRUPT},
      {"another program's database", foreign, STG_E_INVALIDHEADER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The foreign row depends on this: sqlite3_open would otherwise open the damaged file of the
    // row before, and its CREATE TABLE would fail.
    std::filesystem::remove(dir_ / "settings.stg");
    row.make();
    IStorage* storage = reinterpret_cast<IStorage*>(0x1);
    EXPECT_EQ(ComrtStgOpenStorageFile(Path().c_str(), kDirect, &storage), row.expected);
    EXPECT_EQ(storage, nullptr);
  }
}

TEST_F(FileStorage, ReadOnlyModeRefusesChanges) {
  {
    auto storage = Create();
    ASSERT_EQ(WriteStream(storage.Get(), u"A", "kept"), S_OK);
  }
  auto storage = Open(STGM_READ | STGM_SHARE_DENY_WRITE);
  ComPtr<IStream> stream;
  EXPECT_EQ(storage->CreateStream(u"B", kCreateMode, 0, 0, stream.Put()), STG_E_ACCESSDENIED);
  EXPECT_EQ(storage->OpenStream(u"A", nullptr, kOpenMode, 0, stream.Put()), STG_E_ACCESSDENIED);
  EXPECT_EQ(storage->DestroyElement(u"A"), STG_E_ACCESSDENIED);
  EXPECT_EQ(storage->RenameElement(u"A", u"C"), STG_E_ACCESSDENIED);
  // The same stream opens when only reading is asked for, so the refusal above was about the mode
  // and not about the stream.
  ASSERT_EQ(storage->OpenStream(u"A", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()),
            S_OK);
  EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  stream.Reset();
  // With nothing to write, Commit succeeds even on a read-only storage.
  EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(List(storage.Get()), (std::vector<Listed>{{u"A", 4}}));
}

TEST_F(FileStorage, DirectModeWritesThroughOnStreamCommitAndRelease) {
  auto storage = Create();
  ComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(u"A", kCreateMode, 0, 0, stream.Put()), S_OK);
  ASSERT_EQ(stream->Write("one", 3, nullptr), S_OK);
  // An empty string and not "missing": CreateStream has already put the stream into the file,
  // while the three bytes are still held by the open stream.
  EXPECT_EQ(ReadElsewhere(u"A"), "");
  ASSERT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(ReadElsewhere(u"A"), "one");
  // Releasing a direct storage writes what its open streams hold.
  ASSERT_EQ(stream->Write("two", 3, nullptr), S_OK);
  storage.Reset();
  EXPECT_EQ(ReadElsewhere(u"A"), "onetwo");
  // A stream that outlives its storage still hands its bytes over on release.
  ASSERT_EQ(stream->Write("six", 3, nullptr), S_OK);
  stream.Reset();
  // Each Write goes on from the stream's position, so the file grows from "one" to "onetwo" to
  // "onetwosix", and releasing the storage in between did not reset that position.
  EXPECT_EQ(ReadElsewhere(u"A"), "onetwosix");
}

TEST_F(FileStorage, TransactedChangesAppearOnlyAfterCommit) {
  {
    auto storage = Create();
    ASSERT_EQ(WriteStream(storage.Get(), u"A", "base"), S_OK);
  }
  auto storage = Open(kTransacted);
  ASSERT_EQ(WriteStream(storage.Get(), u"A", "changed"), S_OK);
  ASSERT_EQ(WriteStream(storage.Get(), u"B", "new"), S_OK);
  // The storage reads its own uncommitted changes, while another process still gets the committed
  // state.
  EXPECT_EQ(ReadStream(storage.Get(), u"A"), "changed");
  EXPECT_EQ(ReadElsewhere(u"A"), "base");
  EXPECT_EQ(ReadElsewhere(u"B"), "missing");

  EXPECT_EQ(storage->Revert(), S_OK);
  EXPECT_EQ(ReadStream(storage.Get(), u"A"), "base");
  // 0x80030002 is STG_E_FILENOTFOUND: B existed only in the reverted changes. The storage itself
  // stays usable and takes new changes below.
  EXPECT_EQ(ReadStream(storage.Get(), u"B"), "#80030002");

  ASSERT_EQ(WriteStream(storage.Get(), u"B", "kept"), S_OK);
  ASSERT_EQ(storage->DestroyElement(u"A"), S_OK);
  // An open stream's bytes go with the storage's Commit.
  ComPtr<IStream> open;
  ASSERT_EQ(storage->CreateStream(u"C", kCreateMode, 0, 0, open.Put()), S_OK);
  ASSERT_EQ(open->Write("live", 4, nullptr), S_OK);
  EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  // One Commit carries a deletion, a finished stream and a stream that is still open.
  EXPECT_EQ(ReadElsewhere(u"A"), "missing");
  EXPECT_EQ(ReadElsewhere(u"B"), "kept");
  EXPECT_EQ(ReadElsewhere(u"C"), "live");

  // Released without Commit: the change is dropped.
  ASSERT_EQ(WriteStream(storage.Get(), u"B", "dropped"), S_OK);
  open.Reset();
  storage.Reset();
  EXPECT_EQ(ReadElsewhere(u"B"), "kept");
}

TEST_F(FileStorage, WrittenInOneProcessReadInAnother) {
  // The child's storage is released when this lambda returns, which is before InChild calls _exit;
  // a storage still alive at _exit would never have its destructor run.
  const int status = InChild([&] {
    ComPtr<IStorage> storage;
    if (ComrtStgCreateStorageFile(Path().c_str(), kDirect, storage.Put()) != S_OK) return 1;
    return WriteStream(storage.Get(), u"9E87E2AE-FED8-4AC5-A989-922E36", "record") == S_OK ? 0 : 2;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadStream(Open().Get(), u"9E87E2AE-FED8-4AC5-A989-922E36"), "record");
}

TEST_F(FileStorage, TwoProcessesWritingAtOnce) {
  // The file has to exist before either writer starts, since they only open it.
  Create().Reset();
  constexpr int kStreams = 40;
  auto writer = [&](char tag) {
    // The tag is copied because the outer lambda's parameter is gone by the time the returned one
    // runs.
    return [&, tag] {
      ComPtr<IStorage> storage;
      if (ComrtStgOpenStorageFile(Path().c_str(), kDirect, storage.Put()) != S_OK) return 1;
      for (int i = 0; i < kStreams; ++i) {
        const std::u16string own = vxtest::Wide(std::string(1, tag) + std::to_string(i));
        if (WriteStream(storage.Get(), own.c_str(), std::string(1000, tag)) != S_OK) return 2;
        // Both write the shared stream too; each version must arrive whole.
        if (WriteStream(storage.Get(), u"shared", std::string(3000 + i, tag)) != S_OK) return 3;
      }
      return 0;
    };
  };
  // Forked by hand, because InChild waits for its child: two InChild calls would run the writers
  // one after the other and never at once.
  const pid_t first = fork();
  if (first == 0) _exit(writer('a')());
  const int second = InChild(writer('b'));
  int status = 0;
  waitpid(first, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(second, 0);

  auto storage = Open();
  const auto listed = List(storage.Get());
  // 40 streams tagged a, 40 tagged b and the shared one make 81.
  EXPECT_EQ(listed.size(), 2u * kStreams + 1);
  const std::string shared = ReadStream(storage.Get(), u"shared");
  ASSERT_GE(shared.size(), 3000u);
  // Which writer came last is left open, so the length may be anything from 3000 to 3039.
  // Comparing all bytes with the first one catches a version pieced together from both writers.
  EXPECT_EQ(shared, std::string(shared.size(), shared[0]));
  EXPECT_EQ(ReadStream(storage.Get(), u"b7"), std::string(1000, 'b'));
}

// A damaged file is set aside as it was, with the names of the streams that still read; a
// sound file, or another program's, stays where it is.
TEST_F(FileStorage, ADamagedFileIsSetAsideWithTheStreamsThatStillRead) {
  constexpr int kStreams = 30;
  std::set<std::u16string> all;
  {
    auto storage = Create();
    for (int i = 0; i < kStreams; ++i) {
      const std::u16string name = vxtest::Wide("S" + std::to_string(i));
      // 30 streams of 900 bytes are 27000 bytes of data, more than six pages of 4096 bytes hold,
      // which the page check below relies on.
      ASSERT_EQ(WriteStream(storage.Get(), name.c_str(), std::string(900, 'a' + i % 26)), S_OK);
      all.insert(name);
    }
  }
  // The child does nothing, so only the fork itself can matter. CloseIdleConnectionsByForking in
  // registry_test_util.h uses one in the same way, to have idle connections closed before a file
  // is looked at alone.
  InChild([] { return 0; });
  const auto good = vxtest::ReadFileBytes(dir_ / "settings.stg");
  const size_t pages = good.size() / 4096;
  // Leaves undamaged pages in front of the damage, whether three are cut off or one is zeroed.
  ASSERT_GT(pages, 6u);
  struct Row {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    bool someNamesRead;
  };
  const Row rows[] = {
      {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 3 * 4096); },
       true},
      {"a zeroed page",
       [&] {
         auto b = good;
         // Blanks the last page but one: with 10 pages, bytes 32768 up to 36864. The file keeps
         // its length, so the damage can be found only by reading the content.
         std::fill(b.begin() + (pages - 2) * 4096, b.begin() + (pages - 1) * 4096, 0);
         return b;
       },
       true},
      {"garbage", [&] { return std::vector<uint8_t>(good.size(), 0xA5); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<uint8_t> damaged = row.bytes();
    vxtest::WriteFileBytes(dir_ / "settings.stg", damaged);
    IStorage* storage = nullptr;
    // The failed open must leave the file in place, as setting it aside is a separate call.
    EXPECT_EQ(ComrtStgOpenStorageFile(Path().c_str(), kDirect, &storage), STG_E_DOCFILECORRUPT);
    comrt::TaskMem<OLECHAR> moved;
    comrt::TaskMem<OLECHAR> names;
    ASSERT_EQ(ComrtStgSetAsideDamagedFile(Path().c_str(), moved.Put(), names.Put()), S_OK);
    ASSERT_NE(moved.Get(), nullptr);
    const std::filesystem::path aside(std::u16string(moved.Get()));
    EXPECT_TRUE(aside.filename().string().starts_with("settings.stg.damaged-")) << aside;
    EXPECT_EQ(vxtest::ReadFileBytes(aside), damaged);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.stg"));
    size_t listed = 0;
    // The names lie one after another, each ended by a zero, with an empty name closing the list:
    // S1, 0, S2, 0, 0. The step is the length plus one, so 3 for S1. With no names at all the
    // first unit has to be zero already.
    for (const OLECHAR* p = names.Get(); *p != 0; p += std::char_traits<OLECHAR>::length(p) + 1) {
      EXPECT_EQ(all.count(p), 1u);
      ++listed;
    }
    EXPECT_EQ(listed > 0, row.someNamesRead) << listed;
    // Each kind of damage costs at least one stream, so a full list would name streams that no
    // longer read.
    EXPECT_LT(listed, all.size());
    std::filesystem::remove(aside);
  }

  // Not damaged: left alone.
  {
    auto storage = Create();
    ASSERT_EQ(WriteStream(storage.Get(), u"A", "kept"), S_OK);
  }
  comrt::TaskMem<OLECHAR> moved;
  comrt::TaskMem<OLECHAR> names;
  // S_FALSE is a success code too, so the exact value is compared: a SUCCEEDED check could not
  // tell "nothing to do" from "moved".
  EXPECT_EQ(ComrtStgSetAsideDamagedFile(Path().c_str(), moved.Put(), names.Put()), S_FALSE);
  EXPECT_EQ(moved.Get(), nullptr);
  EXPECT_EQ(ReadStream(Open().Get(), u"A"), "kept");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "foreign.db").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(ComrtStgSetAsideDamagedFile(Path("foreign.db").c_str(), moved.Put(), names.Put()),
            STG_E_INVALIDHEADER);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "foreign.db"));
}

// A storage file in a folder whose name is not UTF-8 is made, opened, named by Stat and set
// aside under one UTF-16 name, in which each byte that is no part of UTF-8 is U+DC80..U+DCFF.
TEST_F(FileStorage, AFolderWhoseNameIsNotUtf8) {
  // The UTF-16 unit is 0xDC00 plus the byte, so 0xFF becomes U+DCFF and 0xE9 becomes U+DCE9. 0xFF
  // never occurs in UTF-8, while 0xE9 would begin a three-byte sequence that is missing its other
  // two bytes here.
  const struct {
    const char* what;
    std::string folder;
    std::u16string wide;
  } rows[] = {{"0xFF", "set\xFF", u"set\xDCFF"},
              {"0xE9, as Latin-1 writes it", "caf\xE9", u"caf\xDCE9"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::filesystem::path folder = dir_ / row.folder;
    std::filesystem::create_directory(folder);
    const std::u16string path = vxtest::Wide(dir_.path()) + u"/" + row.wide + u"/s.stg";
    {
      ComPtr<IStorage> created;
      ASSERT_EQ(ComrtStgCreateStorageFile(path.c_str(), kDirect, created.Put()), S_OK);
      ASSERT_EQ(WriteStream(created.Get(), u"A", "kept"), S_OK);
    }
    // Looks under the raw bytes of the name, so a file made in a folder of some other spelling
    // would not pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "s.stg"));
    {
      ComPtr<IStorage> opened;
      ASSERT_EQ(ComrtStgOpenStorageFile(path.c_str(), kDirect, opened.Put()), S_OK);
      EXPECT_EQ(ReadStream(opened.Get(), u"A"), "kept");
      STATSTG stat{};
      ASSERT_EQ(opened->Stat(&stat, STATFLAG_DEFAULT), S_OK);
      EXPECT_EQ(std::u16string(stat.pwcsName), path);
      CoTaskMemFree(stat.pwcsName);
    }
    // These bytes have no SQLite header, so the file counts as damaged and not as another
    // program's.
    vxtest::WriteFileBytes(folder / "s.stg", std::vector<uint8_t>(8192, 0xA5));
    comrt::TaskMem<OLECHAR> moved;
    comrt::TaskMem<OLECHAR> names;
    ASSERT_EQ(ComrtStgSetAsideDamagedFile(path.c_str(), moved.Put(), names.Put()), S_OK);
    ASSERT_NE(moved.Get(), nullptr);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      left.push_back(entry.path().filename().string());
    }
    // A single entry means that the file was moved, not copied, and that no -wal or -shm file
    // stayed behind.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("s.stg.damaged-")) << left[0];
    EXPECT_EQ(std::u16string(moved.Get()),
              vxtest::Wide(dir_.path()) + u"/" + row.wide + u"/" + vxtest::Wide(left[0]));
  }
}

// What a process finds in a storage file it cannot write: 0 when all is as it should be.
int ReadUnwritableStorage(const std::u16string& path) {
  // Each step has its own code, so the exit status alone tells which one failed. Opening for
  // writing succeeds in both modes; the refusal comes at Commit when transacted, and already in
  // WriteStream when direct.
  ComPtr<IStorage> storage;
  if (ComrtStgOpenStorageFile(path.c_str(), kTransacted, storage.Put()) != S_OK) return 1;
  if (ReadStream(storage.Get(), u"A") != "kept") return 2;
  if (WriteStream(storage.Get(), u"B", "new") != S_OK) return 3;  // held until Commit
  if (storage->Commit(STGC_DEFAULT) != STG_E_ACCESSDENIED) return 4;
  ComPtr<IStorage> direct;
  if (ComrtStgOpenStorageFile(path.c_str(), kDirect, direct.Put()) != S_OK) return 5;
  if (ReadStream(direct.Get(), u"A") != "kept") return 6;
  return WriteStream(direct.Get(), u"C", "new") == STG_E_ACCESSDENIED ? 0 : 7;
}

TEST_F(FileStorage, AFileThatCannotBeWrittenServesReads) {
  {
    auto storage = Create();
    ASSERT_EQ(WriteStream(storage.Get(), u"A", "kept"), S_OK);
  }
  const std::u16string path = Path();
  // A read-only mount and an immutable file stop even root, which permission bits do not.
  const int mounted =
      vxtest::RunWithReadOnlyFolder(dir_.path(), [&path] { return ReadUnwritableStorage(path); });
  // Without the mount the test still goes on to the immutable file.
  if (mounted == vxtest::kNoReadOnlyMount) {
    std::printf("read-only mount skipped: %s\n", vxtest::kNoReadOnlyMountReason);
  } else {
    EXPECT_EQ(mounted, 0) << "read-only mount";
  }
  // As a local it is destroyed before the fixture's folder, whose removal an immutable file would
  // block.
  vxtest::ImmutableFile immutable(dir_ / "settings.stg");
  if (!immutable.Held()) GTEST_SKIP() << vxtest::ImmutableFile::kUnavailable;
  EXPECT_EQ(InChild([&path] { return ReadUnwritableStorage(path); }), 0) << "immutable file";
}

// A Commit that returned has reached the disk: nothing it wrote waits for a sync.
TEST_F(FileStorage, ACommitThatReturnedIsOnDisk) {
  // SQLite binds a file to its VFS on opening, so the recorder has to be there before Create.
  vxtest::SyncRecordingVfs vfs;
  {
    auto storage = Create(kTransacted);
    ASSERT_EQ(WriteStream(storage.Get(), u"A", "durable"), S_OK);
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(vfs.Unsynced(), std::vector<std::string>{});
    // An empty list would also come from a recorder that saw nothing; a counted sync of the log
    // shows that the commit passed through it.
    EXPECT_GE(vfs.Syncs("settings.stg-wal"), 1);
  }
  EXPECT_EQ(ReadStream(Open().Get(), u"A"), "durable");
}

TEST_F(FileStorage, ANewFileKeepsTheUmask) {
  // The expected modes are 0664 for mask 002 and 0600 for 077. The second pass replaces the file
  // of the first, so it also shows that the old mode is not taken over.
  for (const mode_t mask : {mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t old = umask(mask);
    auto storage = Create();
    // The umask belongs to the whole process, so it is put back at once. Files that first appear
    // in the write below must still follow the mask that was set during Create.
    umask(old);
    ASSERT_EQ(WriteStream(storage.Get(), u"A", "x"), S_OK);
    // The storage is still open here, because SQLite removes the -wal and -shm files when the last
    // connection closes.
    for (const std::string suffix : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      struct stat st {};
      ASSERT_EQ(stat(((dir_ / "settings.stg").string() + suffix).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
  }
}

}  // namespace
