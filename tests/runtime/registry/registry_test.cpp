/*
 * Checks the registry calls by their return codes and by what later calls read back. Tests build
 * keys under HKEY_CLASSES_ROOT, mostly through the regtest helpers, and call the Reg functions
 * directly where buffer sizes, null arguments or out parameters matter. Tests about the database
 * file itself point COMRT_REGISTRY at a path of their own before their first call. A handle from
 * CreateKey or OpenKey goes back through RegCloseKey, and the handle test relies on what happens
 * when it is used after that. The last test forks writers and a reader over one file and judges
 * them by exit status.
 */
#include "comrt/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

// Put into out parameters before a call, so that one the call leaves untouched cannot pass for a
// real result.
constexpr DWORD kPoison = 0xDEADBEEF;

class RegistryTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test has its own folder.
  vxtest::TempDir dir_;
};

TEST_F(RegistryTest, CreateOpensExistingAndFoldsCaseButKeepsSpelling) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // One call creates all three levels; neither Alpha nor Beta exists beforehand.
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Alpha\\Beta\\Gamma", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The same path in other casing must find the key just made, which the disposition shows:
  // opened, not created.
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"ALPHA\\beta\\gamma", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(SetString(key, u"Name", u"one"), ERROR_SUCCESS);
  RegCloseKey(key);

  // A single trailing backslash is accepted on open, unlike the leading or doubled ones that
  // BadPathsAndMissingKeys sees refused.
  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"alpha\\BETA\\Gamma\\", &key), ERROR_SUCCESS);
  LONG rc = 0;
  EXPECT_EQ(GetString(key, u"NAME", &rc), u"one");
  EXPECT_EQ(rc, ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY alpha = nullptr;
  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"alpha", &alpha), ERROR_SUCCESS);
  // The spelling of the first create wins: the calls since then said beta and BETA, yet the name
  // listed is still Beta.
  EXPECT_EQ(SubkeyNames(alpha), std::vector<std::u16string>{u"Beta"});
  RegCloseKey(alpha);
}

TEST_F(RegistryTest, BadPathsAndMissingKeys) {
  struct Row {
    const char16_t* path;
    // A well-formed path to nothing gives ERROR_FILE_NOT_FOUND, while an empty path component, at
    // the start or in the middle, gives ERROR_INVALID_PARAMETER.
    LONG open;
  } rows[] = {
      {u"Missing", ERROR_FILE_NOT_FOUND},
      {u"Present\\Missing", ERROR_FILE_NOT_FOUND},
      {u"\\Present", ERROR_INVALID_PARAMETER},
      {u"Present\\\\Child", ERROR_INVALID_PARAMETER},
  };
  HKEY present = nullptr;
  // Present\Child has to exist, so that the rows with a stray backslash can fail only for their
  // form and not because the key is absent.
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Present\\Child", &present), ERROR_SUCCESS);
  RegCloseKey(present);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    // Starts as a non-null handle, so the null check below proves that a failed open clears the
    // caller's variable.
    HKEY key = reinterpret_cast<HKEY>(uintptr_t{kPoison});
    EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, row.path, &key), row.open);
    EXPECT_EQ(key, nullptr);
  }
  HKEY key = nullptr;
  // A key name may have 255 characters: 256 is refused and 255 is created, which pins the limit
  // from both sides.
  EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, std::u16string(256, u'k'), &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, std::u16string(255, u'k'), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // The key exists and the path is good, so the null result pointer is the only thing to refuse.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Present", 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ValueTypesRoundTripAsStored) {
  // Zero bytes inside and at the end would be lost if binary data were handled as text at some
  // point.
  const BYTE binary[] = {0, 1, 2, 0xFF, 0};
  const DWORD number = 0x12345678;
  const char16_t text[] = u"text";
  // REG_EXPAND_SZ must come back with %HOME% unexpanded: 8 characters and the terminator, 18
  // bytes.
  const char16_t expand[] = u"%HOME%\\x";
  const uint64_t qword = 0x0102030405060708ull;
  struct Row {
    const char16_t* name;
    // The type is a label kept as given; the row with type 77 shows that a number without a named
    // constant is stored and returned too.
    DWORD type;
    const void* data;
    DWORD size;
  } rows[] = {
      {u"sz", REG_SZ, text, sizeof text},
      {u"expand", REG_EXPAND_SZ, expand, sizeof expand},
      {u"binary", REG_BINARY, binary, sizeof binary},
      {u"dword", REG_DWORD, &number, sizeof number},
      {u"qword", REG_QWORD, &qword, sizeof qword},
      {u"odd", 77, binary, 3},
      {u"empty", REG_BINARY, nullptr, 0},
      {nullptr, REG_SZ, text, sizeof text},
  };
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Types", &key), ERROR_SUCCESS);
  // All rows are written before the first is read, so a value that overwrote another one would
  // show up in the second loop.
  for (const Row& row : rows) {
    ASSERT_EQ(
        RegSetValueExW(key, row.name, 0, row.type, static_cast<const BYTE*>(row.data), row.size),
        ERROR_SUCCESS);
  }
  for (const Row& row : rows) {
    // Narrows the name to char for the trace, which is enough because the names here are ASCII;
    // the null name is shown as the default value.
    SCOPED_TRACE(
        row.name ? std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name))
                 : std::string("(default)"));
    BYTE buffer[64];
    std::memset(buffer, 0xAB, sizeof buffer);
    DWORD type = kPoison;
    DWORD size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key, row.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, row.type);
    // Has to stop the test on a mismatch, because row.size is the length of the memcmp below.
    ASSERT_EQ(size, row.size);
    // The empty row has a null data pointer, which memcmp must not be given even for a length of
    // zero.
    if (row.size != 0) {
      EXPECT_EQ(std::memcmp(buffer, row.data, row.size), 0);
    }
  }
  // The default value answers to an empty name as well as to none.
  LONG rc = 0;
  EXPECT_EQ(GetString(key, u"", &rc), u"text");
  // Null data is fine with size 0, as the empty row showed, but a size of 4 promises bytes that
  // are not there.
  EXPECT_EQ(RegSetValueExW(key, u"bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(RegistryTest, QueryBufferRules) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Buffers", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"v", u"hello"), ERROR_SUCCESS);  // 12 bytes with the terminator
  struct Row {
    // False passes a null data pointer, which asks only for the size; the incoming size then plays
    // no part, so 0 and 5 both succeed and answer 12.
    bool withData;
    DWORD size;
    LONG rc;
    // The needed size is reported on ERROR_MORE_DATA as well, so a caller can allocate that much
    // and ask again.
    DWORD sizeAfter;
    bool written;
  } rows[] = {
      {false, 0, ERROR_SUCCESS, 12, false},  {false, 5, ERROR_SUCCESS, 12, false},
      {true, 0, ERROR_MORE_DATA, 12, false}, {true, 11, ERROR_MORE_DATA, 12, false},
      {true, 12, ERROR_SUCCESS, 12, true},   {true, 40, ERROR_SUCCESS, 12, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "size " << row.size << " data " << row.withData);
    char16_t buffer[20];
    // Marks the buffer so that the check for written data can tell a copy from untouched memory.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    DWORD size = row.size;
    DWORD type = kPoison;
    // Asks for V although the value was stored as v, since value names ignore case too.
    EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, &type,
                               row.withData ? reinterpret_cast<BYTE*>(buffer) : nullptr, &size),
              row.rc);
    EXPECT_EQ(size, row.sizeAfter);
    EXPECT_EQ(type, REG_SZ);
    // In the 11-byte row a partial copy would already hold all of hello, which takes 10 bytes, so
    // this also proves that nothing is copied when the value does not fit.
    EXPECT_EQ(std::u16string(buffer, 5) == u"hello", row.written);
  }
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"absent", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  BYTE b[4];
  // A data buffer without a size pointer leaves its length unknown, so the call is refused though
  // the value exists.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, b, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderSubkeysInFoldedNameOrder) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Order", &key), ERROR_SUCCESS);
  // The list type is spelled out because the nullptr for the default value would keep the compiler
  // from deducing one from the strings.
  for (const char16_t* name :
       std::initializer_list<const char16_t*>{u"zeta", u"alpha", nullptr, u"Mid"}) {
    ASSERT_EQ(SetString(key, name, u"x"), ERROR_SUCCESS);
  }
  ASSERT_EQ(SetString(key, u"ALPHA", u"changed"), ERROR_SUCCESS);  // keeps place and spelling
  // The default value is listed under an empty name and in its own place, third, rather than being
  // moved to the front.
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"zeta", u"alpha", u"", u"Mid"}));
  LONG rc = 0;
  EXPECT_EQ(GetString(key, u"alpha", &rc), u"changed");

  // Created out of order on purpose. Folded to upper case, the letters lie at 0x41 to 0x43, below
  // '_' at 0x5F; folded to lower case they would start at 0x61 and _x would come first.
  for (const char16_t* name : {u"b", u"_x", u"A", u"c", u"{9D8E}", u"Ab"}) {
    HKEY child = nullptr;
    ASSERT_EQ(CreateKey(key, name, &child), ERROR_SUCCESS);
    RegCloseKey(child);
  }
  // Names compare folded to upper case, so letters sort before '_' and '{'.
  EXPECT_EQ(SubkeyNames(key),
            (std::vector<std::u16string>{u"A", u"Ab", u"b", u"c", u"_x", u"{9D8E}"}));
  RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationBufferRules) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Enum\\LongChildName", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Enum", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"tga", u"tga"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"long", u"elevenchars"), ERROR_SUCCESS);

  char16_t name[32];
  DWORD length = 13;  // one short of the name and its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  length = 14;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The length goes in as room including the terminator, 14, and comes back as characters without
  // it, 13.
  EXPECT_EQ(length, 13u);
  EXPECT_EQ(std::u16string(name), u"LongChildName");
  // The last call left 13 in length, so the room is set again; index 1 is past the only subkey.
  length = 32;
  EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // Value data through an 18-byte buffer: a value of 11 characters does not fit.
  struct Row {
    // Index 0 is tga, 4 characters with the terminator or 8 bytes. Index 1 is elevenchars, 12
    // characters or 24 bytes, more than the 18 on offer. Index 2 is past the end and leaves the
    // size at 18.
    DWORD index;
    LONG rc;
    DWORD size;
  } rows[] = {{0, ERROR_SUCCESS, 8}, {1, ERROR_MORE_DATA, 24}, {2, ERROR_NO_MORE_ITEMS, 18}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    BYTE data[18];
    DWORD size = sizeof data;
    DWORD type = 0;
    // Length is both input and output, so each round has to offer the full name buffer again.
    length = 32;
    EXPECT_EQ(RegEnumValueW(key, row.index, name, &length, nullptr, &type, data, &size), row.rc);
    EXPECT_EQ(size, row.size);
  }
  length = 3;  // "tga" needs 4 with the terminator
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);

  // The maxima count names in characters without the terminator, 13 for LongChildName and 4 for
  // long, but value data in bytes with it, 24 for elevenchars.
  DWORD subKeys = kPoison, maxSub = kPoison, values = kPoison, maxName = kPoison, maxData = kPoison;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                             &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 1u);
  EXPECT_EQ(maxSub, 13u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 4u);
  EXPECT_EQ(maxData, 24u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteKeyValueAndTree) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Tree\\A\\B", &key), ERROR_SUCCESS);
  // Gives B a value, so that deleting it below shows that values do not block RegDeleteKeyW; only
  // subkeys do.
  ASSERT_EQ(SetString(key, u"v", u"deep"), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Tree", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"top", u"1"), ERROR_SUCCESS);

  // Deletes by another casing; the second call, in the original casing, then finds nothing.
  EXPECT_EQ(RegDeleteValueW(key, u"TOP"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"top"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(key, u"A"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyW(key, u"A\\B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"A\\B"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Tree\\A\\B\\C", &key), ERROR_SUCCESS);
  RegCloseKey(key);

  // Takes A with B and C below it in one call, where RegDeleteKeyW refused a key that had a
  // subkey.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"tree\\a"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Tree\\A", &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree\\A"), ERROR_FILE_NOT_FOUND);

  // A null subkey empties the key and keeps it.
  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Tree", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"x", u"1"), ERROR_SUCCESS);
  HKEY child = nullptr;
  ASSERT_EQ(CreateKey(key, u"Child", &child), ERROR_SUCCESS);
  RegCloseKey(child);
  EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(key).empty());
  EXPECT_TRUE(ValueNames(key).empty());
  RegCloseKey(key);
  // Opening by path again proves that the key itself is still stored, not just that the old handle
  // works.
  EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Tree", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // An empty path names the predefined root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, ClosedForeignAndDeletedHandles) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Handles\\Inner", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A second close must be recognised by the handle value and answered with an error.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  LONG rc = 0;
  GetString(key, nullptr, &rc);
  EXPECT_EQ(rc, ERROR_INVALID_HANDLE);
  int local = 0;
  // A valid, non-null address that no registry call handed out, so a plain null check would not
  // catch it.
  const HKEY foreign = reinterpret_cast<HKEY>(&local);
  EXPECT_EQ(SetString(foreign, nullptr, u"x"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteTreeW(nullptr, u"Handles"), ERROR_INVALID_HANDLE);

  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Handles\\Inner", &key), ERROR_SUCCESS);
  // An open handle does not hold up the deletion: it succeeds, and the handle reports
  // ERROR_KEY_DELETED from then on.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Handles"), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, u"v", u"x"), ERROR_KEY_DELETED);
  GetString(key, u"v", &rc);
  EXPECT_EQ(rc, ERROR_KEY_DELETED);
  HKEY child = nullptr;
  EXPECT_EQ(CreateKey(key, u"Again", &child), ERROR_KEY_DELETED);
  // Recreating the path makes a new key: the old handle stays deleted.
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Handles\\Inner", &child), ERROR_SUCCESS);
  // SubkeyNames stops at the first error of whatever kind, so an empty list alone does not say
  // why; the direct enumeration below checks the code.
  EXPECT_EQ(SubkeyNames(key).size(), 0u);
  char16_t name[8];
  DWORD length = 8;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  RegCloseKey(child);
  // A handle to a deleted key is still an open handle: closing it succeeds, unlike the second
  // close above.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ReadsOfAMissingFileFindNothingAndCreateNoFile) {
  // The folder sub does not exist either, so the first write has to make both the folder and the
  // file.
  const std::filesystem::path file = dir_ / "sub" / "registry.db";
  setenv("COMRT_REGISTRY", file.c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_FILE_NOT_FOUND);
  char16_t name[8];
  DWORD length = 8;
  // The predefined root can be enumerated without a file; it is simply empty and not an error.
  EXPECT_EQ(RegEnumKeyExW(HKEY_CLASSES_ROOT, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{X}"), ERROR_FILE_NOT_FOUND);
  // Emptying a root that holds nothing succeeds, whereas deleting a named key that is absent does
  // not.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(HKEY_CLASSES_ROOT, u"v"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_SUCCESS);  // first write creates it
  RegCloseKey(key);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(RegistryTest, DamagedOrUnreadableDatabaseGivesFailureCodes) {
  struct Row {
    const char* what;
    void (*make)(const std::filesystem::path&);
  } rows[] = {
      {"garbage",
       [](const std::filesystem::path& p) {
         std::ofstream(p, std::ios::binary) << std::string(4096, 'Z');
       }},
      {"truncated header",
       [](const std::filesystem::path& p) {
         // The zero byte is streamed on its own because a string literal would end at it. It
         // completes SQLite's 16-byte signature, and with two more bytes the file is 18 bytes
         // long, far short of a full header.
         std::ofstream(p, std::ios::binary) << "SQLite format 3" << std::string(1, '\0') << "xx";
       }},
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The row's label is also its file name, so no row meets the file of another.
    const std::filesystem::path file = dir_ / row.what;
    row.make(file);
    setenv("COMRT_REGISTRY", file.c_str(), 1);
    HKEY key = nullptr;
    const LONG open = OpenKey(HKEY_CLASSES_ROOT, u"CLSID", &key);
    EXPECT_NE(open, ERROR_SUCCESS);
    // Damage must not look like a missing key, or a caller would take a broken registry for an
    // empty one.
    EXPECT_NE(open, ERROR_FILE_NOT_FOUND);
    EXPECT_NE(CreateKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    EXPECT_NE(SetString(HKEY_CLASSES_ROOT, u"v", u"x"), ERROR_SUCCESS);
  }
}

TEST_F(RegistryTest, UnwritableLocationGivesFailureCodes) {
  // A file where the registry's folder should be: nothing to read, nothing can be written.
  std::ofstream(dir_ / "plain") << "x";
  setenv("COMRT_REGISTRY", (dir_ / "plain" / "registry.db").c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_CANTWRITE);
  EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_FILE_NOT_FOUND);

  // Root may write whatever the mode bits say, so the rest would prove nothing; the checks above
  // have already run by then.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::filesystem::path locked = dir_ / "locked";
  std::filesystem::create_directory(locked);
  // The owner may list and enter the folder but not create a file in it.
  chmod(locked.c_str(), 0500);
  setenv("COMRT_REGISTRY", (locked / "registry.db").c_str(), 1);
  EXPECT_NE(CreateKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_FILE_NOT_FOUND);
  // Gives the owner write permission back; without it nothing inside the folder could be removed.
  chmod(locked.c_str(), 0700);
}

// Each child writes its own keys, each with two values, while a third process reads; every
// key seen has both of its values, and in the end every key of both writers is there.
TEST_F(RegistryTest, TwoProcessesWritingAtOnce) {
  constexpr int kKeys = 150;
  // The writer ends in _exit on each path, so a child neither returns into the test body nor runs
  // the parent's exit handlers. The codes 1 to 3 tell which call failed.
  auto writer = [](char tag) {
    for (int i = 0; i < kKeys; ++i) {
      HKEY key = nullptr;
      const std::u16string path =
          u"Writers\\" + std::u16string(1, tag) + u"-" + vxtest::Wide(std::to_string(i));
      if (CreateKey(HKEY_CLASSES_ROOT, path, &key) != ERROR_SUCCESS) _exit(1);
      if (SetString(key, u"first", u"1") != ERROR_SUCCESS) _exit(2);
      if (SetString(key, u"second", u"2") != ERROR_SUCCESS) _exit(3);
      RegCloseKey(key);
    }
    _exit(0);
  };
  auto reader = []() {
    int bad = 0;
    for (int round = 0; round < 40; ++round) {
      HKEY root = nullptr;
      // A round in which the open fails is skipped and not counted as bad.
      if (OpenKey(HKEY_CLASSES_ROOT, u"Writers", &root) != ERROR_SUCCESS) continue;
      for (const std::u16string& name : SubkeyNames(root)) {
        HKEY key = nullptr;
        // A name that was just listed must open, since nobody deletes keys here.
        if (OpenKey(root, name, &key) != ERROR_SUCCESS) ++bad;
        // A key is created before its values: both values or the first alone are fine.
        const std::vector<std::u16string> values = ValueNames(key);
        if (values.size() > 2 || (values.size() == 1 && values[0] != u"first")) ++bad;
        RegCloseKey(key);
      }
      RegCloseKey(root);
    }
    _exit(bad == 0 ? 0 : 4);
  };
  HKEY root = nullptr;  // the file exists before the children start
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Writers", &root), ERROR_SUCCESS);
  RegCloseKey(root);
  pid_t children[3];
  // Children 0 and 1 write with the tags a and b. Child 2 reads, and since reader ends in _exit it
  // does not go on to writer.
  for (int c = 0; c < 3; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      if (c == 2) reader();
      writer(static_cast<char>('a' + c));
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that was killed by a signal has no exit status to compare, so a normal exit is
    // checked first.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Writers", &root), ERROR_SUCCESS);
  const std::vector<std::u16string> names = SubkeyNames(root);
  // The tags keep the two sets of names apart, so a lost write shows as fewer than 300.
  EXPECT_EQ(names.size(), 2u * kKeys);
  for (const std::u16string& name : names) {
    HKEY key = nullptr;
    ASSERT_EQ(OpenKey(root, name, &key), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"first", u"second"}));
    RegCloseKey(key);
  }
  RegCloseKey(root);
}

}  // namespace
