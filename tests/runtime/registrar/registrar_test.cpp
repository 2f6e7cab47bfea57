/*
 * Runs registration scripts against an empty or prepared registry and compares the complete
 * contents afterwards with an expected list. RunScript() passes the script and one variable,
 * MODULE, to ComrtRegistrarRunScript(), and All() reads everything back as lines of text.
 * SetString() plants content that the script does not own, to show what a run leaves alone. Each
 * registry test starts with a fresh TempDir, because All() sees the whole registry and leftovers
 * of another case would fail the comparison.
 */
#include "comrt/registrar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comrt/registry.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "tests/support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The script goes in with its length, and module is substituted exactly as given: a caller whose
// path holds a quote must double it first.
HRESULT RunScript(const std::string& script, bool doRegister,
                  const char* module = "/opt/lib/x.so") {
  const COMRT_REPLACEMENT vars[] = {{"MODULE", module}};
  return ComrtRegistrarRunScript(script.data(), script.size(), vars, 1, doRegister ? TRUE : FALSE);
}

// Gives one line for each key and one for each value, as in "K : m = dword:7", with @ for the
// default value. The expected lists must follow the dump's order, since vectors compare element by
// element.
Lines All() {
  const auto set = vxtest::DumpRegistry();
  return Lines(set.begin(), set.end());
}

// An empty name selects the key's default value. The function returns void because ASSERT_EQ
// leaves it with a plain return.
void SetString(const std::u16string& path, const std::u16string& name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// registered is the whole dump after registering, unregistered the whole dump after undoing it;
// keys marked NoRemove are what remains in the second.
struct GoodCase {
  const char* name;
  const char* script;
  Lines registered;
  Lines unregistered;
};

TEST(RegistrarScript, RegistersAndUnregistersWhatTheScriptSays) {
  // Escapes are doubled characters: 'it''s' is stored as it's and %%x%% as %x%. Numbers may be
  // hexadecimal, so d '0x10' gives 16. Quoting turns a keyword into a name, so noremove 'NoRemove'
  // creates a key called NoRemove that outlives unregistering.
  const GoodCase cases[] = {
      {"class script",
       "HKCR\n{\n  A.B.1 = s 'B Class'\n  {\n    CLSID = s '{G}'\n  }\n"
       "  NoRemove CLSID\n  {\n    ForceRemove {G} = s 'B Class'\n    {\n"
       "      InprocServer32 = s '%MODULE%'\n      {\n        val ThreadingModel = s 'Both'\n"
       "      }\n      'TypeLib' = s '{L}'\n    }\n  }\n}\n",
       {"A.B.1", "A.B.1 : @ = sz:B Class", "A.B.1\\CLSID", "A.B.1\\CLSID : @ = sz:{G}", "CLSID",
        "CLSID\\{G}", "CLSID\\{G} : @ = sz:B Class", "CLSID\\{G}\\InprocServer32",
        "CLSID\\{G}\\InprocServer32 : @ = sz:/opt/lib/x.so",
        "CLSID\\{G}\\InprocServer32 : ThreadingModel = sz:Both", "CLSID\\{G}\\TypeLib",
        "CLSID\\{G}\\TypeLib : @ = sz:{L}"},
       {"CLSID"}},
      {"typed values and quotes",
       "HKEY_CLASSES_ROOT { K { val n = d '0x10' val m = d 7 val b = b '0aFF' val e = e '%%x%%'"
       " val q = s 'it''s' } }",
       {"K", "K : b = binary:0aff", "K : e = expand:%x%", "K : m = dword:7", "K : n = dword:16",
        "K : q = sz:it's"},
       {}},
      {"keywords compare without case, quoted names are names",
       "hkcr { noremove 'NoRemove' { FORCEREMOVE 'val' = s 'v' } }",
       {"NoRemove", "NoRemove\\val", "NoRemove\\val : @ = sz:v"},
       {"NoRemove"}},
      {"two root blocks and an empty one",
       "HKCR { X } HKCR { } HKCR { Y = s '' }",
       {"X", "Y", "Y : @ = sz:"},
       {}},
      {"nothing at all", "  \n\t", {}, {}},
      {"byte-order mark and CRLF lines",
       "\xEF\xBB\xBFHKCR\r\n{\r\n  K = s 'v'\r\n}\r\n",
       {"K", "K : @ = sz:v"},
       {}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::TempDir dir;
    ASSERT_EQ(RunScript(c.script, true), S_OK);
    EXPECT_EQ(All(), c.registered);
    // A second run must replace or keep what is there without failing, as a module may be
    // registered again over itself.
    ASSERT_EQ(RunScript(c.script, true), S_OK);
    EXPECT_EQ(All(), c.registered) << "registering twice";
    ASSERT_EQ(RunScript(c.script, false), S_OK);
    EXPECT_EQ(All(), c.unregistered);
  }
}

TEST(RegistrarScript, MalformedScriptsWriteNothing) {
  // Each script breaks one rule, some just past a limit: 4294967296 is 2^32, one more than a DWORD
  // can hold, and the last name has 256 characters.
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"open quote", "HKCR { K = s 'abc }"},
      {"missing closing brace", "HKCR { K = s 'a' { L }"},
      {"brace without root", "{ K }"},
      {"other root", "HKLM { K }"},
      {"quoted root", "'HKCR' { K }"},
      {"text after a closing quote", "HKCR { K = s 'a'b }"},
      {"value without type", "HKCR { K = 'a' }"},
      {"unknown type", "HKCR { K = x 'a' }"},
      {"string type without quotes", "HKCR { K = s a }"},
      {"number out of range", "HKCR { K { val n = d 4294967296 } }"},
      {"number with junk", "HKCR { K { val n = d 12z } }"},
      {"odd hex", "HKCR { K { val b = b 'abc' } }"},
      {"not hex", "HKCR { K { val b = b 'zz' } }"},
      {"val without name", "HKCR { K { val = s 'a' } }"},
      {"val without value", "HKCR { K { val n } }"},
      {"val under the root", "HKCR { val n = s 'a' }"},
      {"keyword as a name", "HKCR { NoRemove ForceRemove }"},
      {"marker without a name", "HKCR { NoRemove }"},
      {"name with a backslash", "HKCR { A\\B = s 'x' }"},
      {"empty quoted name", "HKCR { '' = s 'x' }"},
      {"unknown variable", "HKCR { K = s '%OTHER%' }"},
      {"unterminated variable", "HKCR { K = s '%MODULE' }"},
      {"stray closing brace", "HKCR { K } }"},
      {"bad UTF-8", "HKCR { K = s '\xff' }"},
      {"too deep", "HKCR {" + std::string(40 * 4, ' ') +
                       [] {
                         std::string s;
                         for (int i = 0; i < 40; ++i) s += " K {";
                         // There are 41 closing braces for 40 keys because the last one closes the
                         // HKCR block. The braces therefore balance, and only the depth can be the
                         // reason for refusal.
                         for (int i = 0; i < 41; ++i) s += " }";
                         return s;
                       }()},
      {"name too long", "HKCR { " + std::string(256, 'n') + " }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::TempDir dir;
    // This key would reveal a run that cleared or altered the registry before it failed.
    SetString(u"Existing", u"", u"kept");
    // The good key in front shows that parsing ends before anything is written.
    const std::string script = "HKCR { Written = s 'x' }\n" + c.script;
    EXPECT_EQ(RunScript(script, true), DISP_E_EXCEPTION);
    // Unregistering parses the whole script first as well, so a malformed one removes nothing
    // either.
    EXPECT_EQ(RunScript(script, false), DISP_E_EXCEPTION);
    EXPECT_EQ(All(), (Lines{"Existing", "Existing : @ = sz:kept"}));
  }
}

// Variables are replaced before quotes are read, so a quote in the path acts like one typed in the
// script. Doubled, it''s dir comes back as it's dir.
TEST(RegistrarScript, ModulePathWithDoubledQuotesReadsBack) {
  vxtest::TempDir dir;
  ASSERT_EQ(RunScript("HKCR { S = s '%MODULE%' }", true, "/tmp/it''s dir/m.so"), S_OK);
  EXPECT_EQ(All(), (Lines{"S", "S : @ = sz:/tmp/it's dir/m.so"}));
  // Without the doubling the quote ends the text early and the script does not parse.
  EXPECT_EQ(RunScript("HKCR { T = s '%MODULE%' }", true, "/tmp/it's/m.so"), DISP_E_EXCEPTION);
}

// A module's path is bytes: those that are no part of UTF-8 reach the registry as the lone
// surrogates U+DC80..U+DCFF, while the script's own text must still be UTF-8.
TEST(RegistrarScript, AModulePathThatIsNotUtf8IsWrittenAsAFileNameIs) {
  const struct {
    const char* what;
    const char* module;
    std::u16string value;
  } rows[] = {{"0xFF", "/opt/set\xFF/m.so", u"/opt/set\xDCFF/m.so"},
              {"0xE9, as Latin-1 writes it", "/opt/pr\xE9-fix/m.so", u"/opt/pr\xDCE9-fix/m.so"},
              {"UTF-8", "/opt/pr\xC3\xA9-fix/m.so", u"/opt/pr\u00E9-fix/m.so"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    vxtest::TempDir dir;
    ASSERT_EQ(RunScript("HKCR { S = s '%MODULE%' }", true, row.module), S_OK);
    HKEY key = nullptr;
    // The value is read through the API and not through All(), so that the comparison is on the
    // stored UTF-16 units themselves.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"S", 0, KEY_READ, &key), ERROR_SUCCESS);
    OLECHAR data[64] = {};
    // Offers 126 of the 128 bytes, so the last character stays zero and the string built from data
    // below always ends inside the array.
    DWORD size = sizeof(data) - sizeof(OLECHAR);
    EXPECT_EQ(
        RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::u16string(data), row.value);
    EXPECT_EQ(RunScript("HKCR { S = s '%MODULE%' }", false, row.module), S_OK);
    EXPECT_TRUE(All().empty());
  }
  vxtest::TempDir dir;
  // Here the path is plain ASCII and the stray byte is in the script's own text, so the run is
  // refused.
  EXPECT_EQ(RunScript("HKCR { S = s '\xE9 %MODULE%' }", true, "/opt/m.so"), DISP_E_EXCEPTION);
}

// Registering empties Forced before filling it, which drops Old, and deletes Gone without creating
// anything from its block. Plain and Kept gain the script's values beside the foreign ones.
TEST(RegistrarScript, MarkersDecideWhatStaysAndGoes) {
  vxtest::TempDir dir;
  // Foreign content under each kind of key.
  SetString(u"Forced\\Old", u"", u"stale");
  SetString(u"Plain\\Foreign", u"", u"theirs");
  SetString(u"Plain", u"Theirs", u"x");
  SetString(u"Kept", u"Theirs", u"x");
  SetString(u"Gone\\Deep", u"", u"x");
  const std::string script =
      "HKCR { ForceRemove Forced = s 'f' { New } Plain = s 'p' { val Ours = s 'o' Sub } "
      "NoRemove Kept { val Ours = s 'o' } Delete Gone { Ignored } }";
  ASSERT_EQ(RunScript(script, true), S_OK);
  EXPECT_EQ(All(), (Lines{"Forced", "Forced : @ = sz:f", "Forced\\New", "Kept",
                          "Kept : Ours = sz:o", "Kept : Theirs = sz:x", "Plain", "Plain : @ = sz:p",
                          "Plain : Ours = sz:o", "Plain : Theirs = sz:x", "Plain\\Foreign",
                          "Plain\\Foreign : @ = sz:theirs", "Plain\\Sub"}));
  // Forced goes entirely. Kept and Plain lose the value Ours, and Plain its empty key Sub. Plain
  // survives because it still holds foreign content, and its default value p stays with it.
  ASSERT_EQ(RunScript(script, false), S_OK);
  // A plain key keeps what it holds of others; only the script's own parts go.
  EXPECT_EQ(All(),
            (Lines{"Kept", "Kept : Theirs = sz:x", "Plain", "Plain : @ = sz:p",
                   "Plain : Theirs = sz:x", "Plain\\Foreign", "Plain\\Foreign : @ = sz:theirs"}));
}

TEST(RegistrarScript, UnregisteringWhatIsMissingSucceeds) {
  vxtest::TempDir dir;
  EXPECT_EQ(RunScript("HKCR { A { B { val v = s 'x' } } NoRemove C { ForceRemove D } }", false),
            S_OK);
  // The registry stays empty, so unregistering does not create the NoRemove key C on its way to D.
  EXPECT_EQ(All(), Lines{});
}

TEST(RegistrarScript, NullScriptWithLengthIsRefused) {
  // A null script is an error only when the length claims there is text; with length 0 it counts
  // as an empty script and succeeds.
  EXPECT_EQ(ComrtRegistrarRunScript(nullptr, 3, nullptr, 0, TRUE), E_POINTER);
  EXPECT_EQ(ComrtRegistrarRunScript(nullptr, 0, nullptr, 0, TRUE), S_OK);
}

}  // namespace
