/*
 * Turns the description text into a TlLibrary, one line at a time. SplitLine cuts a line into
 * words, and Line picks a handler by the first word; the handler checks the words and appends to
 * the library, the most recent type or that type's most recent function, so line order carries the
 * nesting. Type names are only noted while reading and are resolved to indices in Finish, which
 * lets a line refer to a type declared later. A single bad line or unknown name makes the whole
 * parse fail.
 */
#include "runtime/typelib/type_library_model.h"

#include <charconv>

#include "comrt/alloc.h"
#include "runtime/base/text_convert.h"

namespace comrt {

namespace {

// Handlers append first and then test for less than this, so the 4096th item of a list fails the
// parse and 4095 is the most that gets through.
constexpr size_t kMaxItems = 4096;

// Remembers the quotes after they are stripped, so handlers can insist on a quoted help text and
// tell a keyword from a string.
struct Word {
  std::string text;
  bool quoted = false;
};

// Splits one line into words; "quoted text" is one word. nullopt on an open quote.
std::optional<std::vector<Word>> SplitLine(std::string_view line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    // Treating the carriage return as a blank lets text with CRLF line ends parse the same way.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    Word word;
    // A quote opens a string only at the start of a word; inside a bare word it is an ordinary
    // character. An empty pair of quotes gives an empty word that still counts.
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word.text = std::string(line.substr(i + 1, end - i - 1));
      word.quoted = true;
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word.text += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::optional<std::u16string> Wide(const std::string& text) { return Utf8ToUtf16(text); }

std::optional<GUID> ParseGuid(const std::string& text) {
  const auto wide = Wide("{" + text + "}");
  // The text is expected without braces: 36 characters plus the two added here make 38.
  if (!wide || wide->size() != 38) return std::nullopt;
  GUID guid{};
  if (FAILED(CLSIDFromString(wide->c_str(), &guid))) return std::nullopt;
  return guid;
}

// Accepts decimal or 0x hex with an optional minus sign, from INT32_MIN to UINT32_MAX, so that
// both signed values and 32-bit patterns can be written. "-0x10" gives -16; "0x" alone fails
// because parsing stops at the x, and "+5" fails because from_chars takes no plus sign.
std::optional<int64_t> ParseInteger(const std::string& text) {
  int64_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  int base = 10;
  bool negative = false;
  if (begin != end && *begin == '-') {
    negative = true;
    ++begin;
  }
  if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    base = 16;
    begin += 2;
  }
  uint64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
  // Requires the whole word to be consumed, and bounds the magnitude before the conversion to a
  // signed type.
  if (ec != std::errc() || ptr != end || begin == end || magnitude > 0xFFFFFFFFull)
    return std::nullopt;
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (value < INT32_MIN || value > static_cast<int64_t>(UINT32_MAX)) return std::nullopt;
  return value;
}

// Holds indices rather than pointers, since the vectors they lead into may reallocate as more
// lines are read.
struct PendingRef {
  size_t type, func, param;  // param == npos: an implemented interface (func is its index)
  std::string name;
};

class DescriptionParser {
 public:
  std::optional<TlLibrary> Parse(std::string_view text) {
    size_t start = 0;
    // The <= gives a text that ends in a newline one last empty line, which Line accepts, and
    // handles a final line without a newline as well.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const auto words = SplitLine(text.substr(start, end - start));
      if (!words || !Line(*words)) return std::nullopt;
      start = end + 1;
    }
    if (!haveLibrary_) return std::nullopt;
    return Finish();
  }

 private:
  bool Line(const std::vector<Word>& w) {
    if (w.empty() || (!w[0].quoted && w[0].text.starts_with("#"))) return true;
    if (w[0].quoted) return false;
    const std::string& head = w[0].text;
    if (head == "library") return Library(w);
    // Only blank lines and comments may come before the library line.
    if (!haveLibrary_) return false;
    // Checked for its word count only; the file name is not stored.
    if (head == "importlib") return w.size() == 2;
    if (head == "external") return External(w);
    if (head == "enum" || head == "interface" || head == "coclass") return Type(w);
    if (head == "const") return Const(w);
    if (head == "implements") return Implements(w);
    if (head == "func" || head == "propget" || head == "propput") return Func(w);
    if (head == "param") return Param(w);
    return false;
  }

  bool Library(const std::vector<Word>& w) {
    if (haveLibrary_ || w.size() != 5 || !w[4].quoted) return false;
    const auto guid = ParseGuid(w[1].text);
    // Splits at the first dot, so "1.2.3" leaves "2.3" as the minor part, which ParseInteger
    // rejects.
    const size_t dot = w[2].text.find('.');
    if (!guid || dot == std::string::npos) return false;
    const auto major = ParseInteger(w[2].text.substr(0, dot));
    const auto minor = ParseInteger(w[2].text.substr(dot + 1));
    const auto name = Wide(w[3].text);
    const auto help = Wide(w[4].text);
    if (!major || !minor || *major < 0 || *major > 0xFFFF || *minor < 0 || *minor > 0xFFFF ||
        !name || !help) {
      return false;
    }
    lib_.guid = *guid;
    lib_.major = static_cast<WORD>(*major);
    lib_.minor = static_cast<WORD>(*minor);
    lib_.name = *name;
    lib_.help = *help;
    haveLibrary_ = true;
    return true;
  }

  bool External(const std::vector<Word>& w) {
    if (w.size() < 3 || w.size() > 4) return false;
    TlType type;
    type.external = true;
    if (w[1].text == "interface") {
      type.kind = TKIND_INTERFACE;
    } else if (w[1].text == "alias") {
      type.kind = TKIND_ALIAS;
    } else {
      return false;
    }
    const auto name = Wide(w[2].text);
    if (!name) return false;
    type.name = *name;
    if (w.size() == 4) {
      const auto guid = ParseGuid(w[3].text);
      if (!guid) return false;
      type.guid = *guid;
    }
    // Kept apart until Finish so that listed types stay contiguous from index 0. It also leaves
    // Current unchanged, so an external line does not redirect the member lines after it.
    externals_.push_back(std::move(type));
    return externals_.size() < kMaxItems;
  }

  bool Type(const std::vector<Word>& w) {
    TlType type;
    const std::string& head = w[0].text;
    type.kind = head == "enum" ? TKIND_ENUM : head == "interface" ? TKIND_INTERFACE : TKIND_COCLASS;
    // An enum has no GUID word, so its help text sits one place earlier, and only an enum may
    // leave the help out.
    const size_t helpAt = type.kind == TKIND_ENUM ? 2 : 3;
    if (w.size() != helpAt + 1 && !(type.kind == TKIND_ENUM && w.size() == 2)) return false;
    const auto name = Wide(w[1].text);
    if (!name || w[1].quoted) return false;
    type.name = *name;
    if (type.kind != TKIND_ENUM) {
      const auto guid = ParseGuid(w[2].text);
      if (!guid) return false;
      type.guid = *guid;
    }
    if (w.size() > helpAt) {
      const auto help = Wide(w[helpAt].text);
      if (!help || !w[helpAt].quoted) return false;
      type.help = *help;
    }
    lib_.types.push_back(std::move(type));
    return lib_.types.size() < kMaxItems;
  }

  // The pointer holds only until the next type is appended, so handlers fetch it anew for each
  // line. It is null before the first type.
  TlType* Current() { return lib_.types.empty() ? nullptr : &lib_.types.back(); }

  bool Const(const std::vector<Word>& w) {
    TlType* type = Current();
    if (type == nullptr || type->kind != TKIND_ENUM || w.size() != 3) return false;
    const auto name = Wide(w[1].text);
    const auto value = ParseInteger(w[2].text);
    if (!name || !value) return false;
    // Values above INT32_MAX wrap to negative here: 0xFFFFFFFF is stored as -1.
    type->consts.push_back({*name, static_cast<LONG>(*value)});
    return type->consts.size() < kMaxItems;
  }

  bool Implements(const std::vector<Word>& w) {
    TlType* type = Current();
    if (type == nullptr || type->kind == TKIND_ENUM) return false;
    INT flags = 0;
    size_t at = 1;
    // "default" is a flag only in a coclass line of three words; with two words it is taken as the
    // name of the interface.
    if (w.size() == 3 && w[1].text == "default" && type->kind == TKIND_COCLASS) {
      flags = IMPLTYPEFLAG_FDEFAULT;
      at = 2;
    }
    if (w.size() != at + 1) return false;
    // An interface can have one base at most, while a coclass may implement several interfaces.
    if (type->kind == TKIND_INTERFACE && !type->impls.empty()) return false;
    // Must come before the push_back below, because impls.size() is still the index the new entry
    // will get.
    pending_.push_back({lib_.types.size() - 1, type->impls.size(), std::string::npos, w[at].text});
    type->impls.push_back({0, flags});
    return type->impls.size() < kMaxItems;
  }

  bool Func(const std::vector<Word>& w) {
    TlType* type = Current();
    if (type == nullptr || type->kind != TKIND_INTERFACE || (w.size() != 3 && w.size() != 4))
      return false;
    TlFunc func;
    func.kind = w[0].text == "func"      ? INVOKE_FUNC
                : w[0].text == "propget" ? INVOKE_PROPERTYGET
                                         : INVOKE_PROPERTYPUT;
    const auto name = Wide(w[1].text);
    const auto id = ParseInteger(w[2].text);
    if (!name || !id) return false;
    func.name = *name;
    // Going through uint32_t makes -4 and 0xFFFFFFFC the same id.
    func.id = static_cast<MEMBERID>(static_cast<uint32_t>(*id));
    if (w.size() == 4) {
      const auto help = Wide(w[3].text);
      if (!help || !w[3].quoted) return false;
      func.help = *help;
    }
    type->funcs.push_back(std::move(func));
    return type->funcs.size() < kMaxItems;
  }

  bool Param(const std::vector<Word>& w) {
    TlType* type = Current();
    // Functions are added only to interfaces, so a non-empty funcs also proves the kind of type.
    if (type == nullptr || type->funcs.empty() || w.size() != 4) return false;
    TlParam param;
    if (!Flags(w[1].text, param.flags)) return false;
    std::string typeName = w[2].text;
    // Each trailing star is one pointer level: "BSTR**" leaves BSTR with 2. A word of stars alone,
    // or more than 8 of them, is rejected.
    while (!typeName.empty() && typeName.back() == '*') {
      typeName.pop_back();
      ++param.type.pointers;
    }
    if (typeName.empty() || param.type.pointers > 8) return false;
    if (typeName == "BSTR") {
      param.type.base = VT_BSTR;
    } else if (typeName == "long") {
      param.type.base = VT_I4;
    } else if (typeName == "uchar") {
      param.type.base = VT_UI1;
    } else if (typeName == "HRESULT") {
      param.type.base = VT_HRESULT;
    } else {
      param.type.base = VT_USERDEFINED;
      // The parameter is appended further down, so params.size() is already its future index.
      pending_.push_back({lib_.types.size() - 1, type->funcs.size() - 1,
                          type->funcs.back().params.size(), typeName});
    }
    if (w[3].text != "-") {
      const auto name = Wide(w[3].text);
      if (!name) return false;
      param.name = *name;
    }
    type->funcs.back().params.push_back(std::move(param));
    return type->funcs.back().params.size() < 256;
  }

  // Combines a comma-separated list, so "in,out" sets both bits and "none" adds nothing. Empty
  // pieces are rejected, including the one after a trailing comma in "in,".
  static bool Flags(const std::string& text, USHORT& flags) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(',', start);
      if (end == std::string::npos) end = text.size();
      const std::string flag = text.substr(start, end - start);
      if (flag == "in") {
        flags |= PARAMFLAG_FIN;
      } else if (flag == "out") {
        flags |= PARAMFLAG_FOUT;
      } else if (flag == "retval") {
        flags |= PARAMFLAG_FRETVAL;
      } else if (flag != "none") {
        return false;
      }
      start = end + 1;
    }
    return true;
  }

  std::optional<TlLibrary> Finish() {
    // Has to be taken before the externals are appended, as it marks where the listed types end.
    // Appending behind them keeps the type indices saved in pending_ valid.
    lib_.listed = static_cast<UINT>(lib_.types.size());
    for (TlType& type : externals_) lib_.types.push_back(std::move(type));
    for (const PendingRef& ref : pending_) {
      std::optional<HREFTYPE> found;
      const auto wide = Wide(ref.name);
      if (!wide) return std::nullopt;
      for (size_t i = 0; i < lib_.types.size(); ++i) {
        // The first match wins, so a listed type takes precedence over an external one of the same
        // name.
        if (lib_.types[i].name == *wide) {
          found = static_cast<HREFTYPE>(i);
          break;
        }
      }
      if (!found) return std::nullopt;
      TlType& type = lib_.types[ref.type];
      if (ref.param == std::string::npos) {
        type.impls[ref.func].ref = *found;
      } else {
        type.funcs[ref.func].params[ref.param].type.ref = *found;
      }
    }
    // Empties the parser's library, so a parser object is good for one Parse.
    return std::move(lib_);
  }

  TlLibrary lib_;
  std::vector<TlType> externals_;
  std::vector<PendingRef> pending_;
  bool haveLibrary_ = false;
};

}  // namespace

// Uses a fresh parser per call. Running out of memory is reported as nullopt too, so callers
// cannot tell it from malformed text.
std::optional<TlLibrary> ParseTypeLibrary(std::string_view text) {
  try {
    return DescriptionParser().Parse(text);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace comrt
