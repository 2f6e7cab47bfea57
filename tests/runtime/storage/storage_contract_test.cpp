// What every storage does with its streams: the memory storage and the storage file alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "storage_test_util.h"
#include "tests/support/test_support.h"

namespace {

using comrt::ComPtr;
using namespace storagetest;

// One way to make a storage. The name becomes part of the test's name, so it must be unique and
// use only characters GoogleTest accepts there; the directory is for kinds that need a file.
struct Kind {
  const char* name;
  std::function<HRESULT(const vxtest::TempDir&, IStorage**)> make;
};

class StorageContract : public ::testing::TestWithParam<Kind> {
 protected:
  // A fatal failure here keeps the test body from running with a null storage.
  void SetUp() override { ASSERT_EQ(GetParam().make(dir_, storage_.Put()), S_OK); }
  // Declared before the storage so that it is destroyed after it: the storage lets go of its file
  // while the directory object still exists.
  vxtest::TempDir dir_;
  ComPtr<IStorage> storage_;
};

TEST_P(StorageContract, CreateOpenReplace) {
  ASSERT_EQ(WriteStream(storage_.Get(), u"Settings", "first"), S_OK);
  EXPECT_EQ(ReadStream(storage_.Get(), u"Settings"), "first");
  // Names compare without regard to case.
  EXPECT_EQ(ReadStream(storage_.Get(), u"SETTINGS"), "first");

  ComPtr<IStream> stream;
  // Without STGM_CREATE an existing name is refused, here even in another case, and the old bytes
  // must survive.
  EXPECT_EQ(
      storage_->CreateStream(u"settings", STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put()),
      STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(stream.Get(), nullptr);
  EXPECT_EQ(ReadStream(storage_.Get(), u"Settings"), "first");

  // Creating with STGM_CREATE empties the stream at once, before anything is written.
  ASSERT_EQ(storage_->CreateStream(u"Settings", kCreateMode, 0, 0, stream.Put()), S_OK);
  // The creating stream is still open, so this read also requires that a second open succeeds
  // despite STGM_SHARE_EXCLUSIVE.
  EXPECT_EQ(ReadStream(storage_.Get(), u"Settings"), "");
  ASSERT_EQ(stream->Write("second", 6, nullptr), S_OK);
  // No Commit is called, so the bytes must have reached the storage by this release at the latest.
  stream.Reset();
  EXPECT_EQ(ReadStream(storage_.Get(), u"Settings"), "second");

  IStream* missing = reinterpret_cast<IStream*>(0x1);
  EXPECT_EQ(storage_->OpenStream(u"Other", nullptr, kOpenMode, 0, &missing), STG_E_FILENOTFOUND);
  EXPECT_EQ(missing, nullptr);
}

TEST_P(StorageContract, StreamsOfAStorageBehaveLikeMemoryStreams) {
  ASSERT_EQ(WriteStream(storage_.Get(), u"S", "abcdef"), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(storage_->OpenStream(u"S", nullptr, kOpenMode, 0, stream.Put()), S_OK);
  char buf[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buf, 4, &read), S_OK);
  // Four of the six bytes are gone, so a request for 4 returns 2 with S_FALSE.
  EXPECT_EQ(stream->Read(buf, 4, &read), S_FALSE);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(stream->Seek({-1}, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->SetSize({3}), S_OK);
  // Commit hands the bytes over while the stream stays open.
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(ReadStream(storage_.Get(), u"S"), "abc");
  stream.Reset();

  STATSTG stat{};
  // Opened as "s", but Stat below must give the spelling used at creation, "S".
  ASSERT_EQ(storage_->OpenStream(u"s", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()),
            S_OK);
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(stat.pwcsName), u"S");
  EXPECT_EQ(stat.cbSize.QuadPart, 3u);
  // Stat allocates the name and the caller owns it. Asking with STATFLAG_NONAME would leave
  // nothing to free.
  CoTaskMemFree(stat.pwcsName);
  // A stream opened for reading refuses writes, one created for writing refuses reads.
  EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(stream->SetSize({0}), STG_E_ACCESSDENIED);
  // kCreateMode grants write access alone, hence the refused read below.
  ASSERT_EQ(storage_->CreateStream(u"W", kCreateMode, 0, 0, stream.Put()), S_OK);
  EXPECT_EQ(stream->Read(buf, 1, &read), STG_E_ACCESSDENIED);
}

TEST_P(StorageContract, BadNamesAndModes) {
  struct Row {
    const char* what;
    const char16_t* name;
    DWORD mode;
    HRESULT create;
    HRESULT open;
  };
  // None of these streams exists, so an open that looked up the name first would give
  // STG_E_FILENOTFOUND. The expected codes therefore require names and modes to be checked before
  // the lookup. The mode rows use a valid name, so only the mode can be refused; access value 3 is
  // neither read (0), write (1) nor read-write (2).
  const Row rows[] = {
      {"null name", nullptr, kCreateMode, STG_E_INVALIDPOINTER, STG_E_INVALIDPOINTER},
      {"empty name", u"", kCreateMode, STG_E_INVALIDNAME, STG_E_INVALIDNAME},
      {"32 characters", u"0123456789012345678901234567890X", kCreateMode, STG_E_INVALIDNAME,
       STG_E_INVALIDNAME},
      {"slash", u"a/b", kCreateMode, STG_E_INVALIDNAME, STG_E_INVALIDNAME},
      {"colon", u"a:b", kCreateMode, STG_E_INVALIDNAME, STG_E_INVALIDNAME},
      {"lone surrogate", u"a\xD800", kCreateMode, STG_E_INVALIDNAME, STG_E_INVALIDNAME},
      {"shared stream", u"ok", STGM_READWRITE | STGM_SHARE_DENY_NONE, STG_E_INVALIDFLAG,
       STG_E_INVALIDFLAG},
      {"bad access bits", u"ok", 3 | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
      {"transacted stream", u"ok", kOpenMode | STGM_TRANSACTED, STG_E_INVALIDFUNCTION,
       STG_E_INVALIDFUNCTION},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Set to a non-null value before both calls, so each has to clear the pointer on its own.
    IStream* stream = reinterpret_cast<IStream*>(0x1);
    EXPECT_EQ(storage_->CreateStream(row.name, row.mode, 0, 0, &stream), row.create);
    EXPECT_EQ(stream, nullptr);
    stream = reinterpret_cast<IStream*>(0x1);
    // STGM_CREATE is meant for creating, so it is masked out: 0x1011 becomes 0x11, write access
    // with exclusive sharing.
    EXPECT_EQ(storage_->OpenStream(row.name, nullptr, row.mode & ~STGM_CREATE, 0, &stream),
              row.open);
    EXPECT_EQ(stream, nullptr);
  }
  // 31 characters is the longest name.
  EXPECT_EQ(WriteStream(storage_.Get(), u"0123456789012345678901234567890", "x"), S_OK);
  EXPECT_EQ(storage_->CreateStream(u"x", kCreateMode, 0, 0, nullptr), STG_E_INVALIDPOINTER);
}

TEST_P(StorageContract, DestroyRenameEnumerate) {
  ASSERT_EQ(WriteStream(storage_.Get(), u"beta", "22"), S_OK);
  ASSERT_EQ(WriteStream(storage_.Get(), u"Alpha", "1"), S_OK);
  ASSERT_EQ(WriteStream(storage_.Get(), u"gamma", "333"), S_OK);
  // The list comes back in name order, not in the order of writing.
  EXPECT_EQ(List(storage_.Get()),
            (std::vector<Listed>{{u"Alpha", 1}, {u"beta", 2}, {u"gamma", 3}}));

  EXPECT_EQ(storage_->DestroyElement(u"BETA"), S_OK);
  EXPECT_EQ(storage_->DestroyElement(u"beta"), STG_E_FILENOTFOUND);
  // ReadStream turns a failed open into text; this is STG_E_FILENOTFOUND.
  EXPECT_EQ(ReadStream(storage_.Get(), u"beta"), "#80030002");

  // The clash is with "Alpha", since renaming ignores case just as opening does.
  EXPECT_EQ(storage_->RenameElement(u"gamma", u"alpha"), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(storage_->RenameElement(u"missing", u"delta"), STG_E_FILENOTFOUND);
  EXPECT_EQ(storage_->RenameElement(u"gamma", u"Delta"), S_OK);
  // Changing only the case must work, so the check for a taken name may not count the element
  // being renamed.
  EXPECT_EQ(storage_->RenameElement(u"alpha", u"ALPHA"), S_OK);
  EXPECT_EQ(List(storage_.Get()), (std::vector<Listed>{{u"ALPHA", 1}, {u"Delta", 3}}));
  EXPECT_EQ(ReadStream(storage_.Get(), u"delta"), "333");

  // An open stream counts with what it holds so far.
  ComPtr<IStream> open;
  ASSERT_EQ(storage_->CreateStream(u"Open", kCreateMode, 0, 0, open.Put()), S_OK);
  ASSERT_EQ(open->Write("1234", 4, nullptr), S_OK);
  // "Open" sorts after "ALPHA" and "Delta", hence index 2. Its 4 bytes count although the stream
  // is neither committed nor released.
  EXPECT_EQ(List(storage_.Get()).at(2), (Listed{u"Open", 4}));

  ComPtr<IEnumSTATSTG> elements;
  ASSERT_EQ(storage_->EnumElements(0, nullptr, 0, elements.Put()), S_OK);
  STATSTG stats[4] = {};
  ULONG fetched = 0;
  // Passes "ALPHA", leaving "Delta" and "Open". The clone made next takes over this position and
  // then moves independently.
  EXPECT_EQ(elements->Skip(1), S_OK);
  ComPtr<IEnumSTATSTG> clone;
  ASSERT_EQ(elements->Clone(clone.Put()), S_OK);
  // Asks for 4 with 2 left: S_FALSE, but the entries are filled. Only the fetched ones hold names
  // to free.
  EXPECT_EQ(elements->Next(4, stats, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(stats[i].pwcsName);
  // The count may be null when one element is asked for; the request for 2 below fails because the
  // caller could not tell how many arrived.
  EXPECT_EQ(clone->Next(1, stats, nullptr), S_OK);
  EXPECT_EQ(std::u16string(stats[0].pwcsName), u"Delta");
  CoTaskMemFree(stats[0].pwcsName);
  EXPECT_EQ(clone->Next(2, stats, nullptr), STG_E_INVALIDPOINTER);
  // Only "Open" remains for the clone, so skipping 5 runs off the end.
  EXPECT_EQ(clone->Skip(5), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  // The first argument is reserved and must be 0.
  EXPECT_EQ(storage_->EnumElements(1, nullptr, 0, elements.Put()), STG_E_INVALIDPARAMETER);
}

TEST_P(StorageContract, OtherSlotsAnswerUnimplemented) {
  IStorage* sub = reinterpret_cast<IStorage*>(0x1);
  // Nested storages are not supported, and both calls must null the out pointer as well as fail.
  EXPECT_EQ(storage_->CreateStorage(u"sub", kCreateMode, 0, 0, &sub), STG_E_UNIMPLEMENTEDFUNCTION);
  EXPECT_EQ(sub, nullptr);
  sub = reinterpret_cast<IStorage*>(0x1);
  EXPECT_EQ(storage_->OpenStorage(u"sub", nullptr, kOpenMode, nullptr, 0, &sub),
            STG_E_UNIMPLEMENTEDFUNCTION);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(storage_->CopyTo(0, nullptr, nullptr, storage_.Get()), STG_E_UNIMPLEMENTEDFUNCTION);
  EXPECT_EQ(storage_->MoveElementTo(u"a", storage_.Get(), u"b", 0), STG_E_UNIMPLEMENTEDFUNCTION);
  EXPECT_EQ(storage_->SetElementTimes(u"a", nullptr, nullptr, nullptr),
            STG_E_UNIMPLEMENTEDFUNCTION);
  EXPECT_EQ(storage_->SetClass(CLSID_NULL), STG_E_UNIMPLEMENTEDFUNCTION);
  EXPECT_EQ(storage_->SetStateBits(0, 0), STG_E_UNIMPLEMENTEDFUNCTION);

  STATSTG stat{};
  ASSERT_EQ(storage_->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, STGTY_STORAGE);
  EXPECT_EQ(stat.pwcsName, nullptr);
  // The low two bits of the mode hold the access; the others are left out of the comparison.
  EXPECT_EQ(stat.grfMode & 3, STGM_READWRITE);
  void* other = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(storage_->QueryInterface(IID_IStream, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

// Runs each of the five tests above against all three kinds, 15 runs in total. Behaviour that only
// one kind has does not belong in this suite.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StorageContract,
    ::testing::Values(Kind{"Memory", [](const vxtest::TempDir&,
                                        IStorage** out) { return StgCreateMemoryStorage(out); }},
                      Kind{"File",
                           [](const vxtest::TempDir& dir, IStorage** out) {
                             return ComrtStgCreateStorageFile(vxtest::Wide(dir / "s.stg").c_str(),
                                                              STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                                              out);
                           }},
                      Kind{"TransactedFile",
                           [](const vxtest::TempDir& dir, IStorage** out) {
                             // The tests never commit the storage itself, so with STGM_TRANSACTED
                             // they require that changes show through the same storage object
                             // before any commit.
                             return ComrtStgCreateStorageFile(
                                 vxtest::Wide(dir / "s.stg").c_str(),
                                 STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, out);
                           }}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
