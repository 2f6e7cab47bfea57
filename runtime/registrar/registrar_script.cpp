#include "runtime/registrar/registrar_script.h"

#include <cstring>

#include "comrt/registry.h"
#include "runtime/base/text_convert.h"

namespace comrt {

namespace {

// Bounds the mutual recursion of Body and Key, and with it the depth of the tree that registration
// later recurses through. The root block is depth 0, and a body at depth 33 is refused.
constexpr int kMaxDepth = 32;
// The same limits the Reg* calls enforce, checked here so that an overlong name fails the parse
// before anything is written.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// The quoted flag lets the parser tell a name such as '{' or 'Delete' from the brace or keyword
// spelled the same way.
struct Token {
  std::u16string text;
  bool quoted = false;
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Folds ASCII letters only; other characters compare exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Words are separated by white space; quoted text runs to its closing quote, with a doubled
// quote standing for one.
std::optional<std::vector<Token>> Tokenize(std::u16string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    // Braces and equals signs get no special treatment here, so they need white space around them:
    // Key{ is one word. A quote inside a bare word is ordinary text too.
    Token token;
    if (text[i] == u'\'') {
      token.quoted = true;
      ++i;
      for (;;) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == u'\'') {
          // A doubled quote stays inside the text: 'a''b' becomes a'b. It must be tested before
          // the closing quote, or the token would end at the first of the pair.
          if (i + 1 < text.size() && text[i + 1] == u'\'') {
            token.text += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        token.text += text[i++];
      }
      // Text stuck to a closing quote, as in 'a'b, is malformed rather than the start of a second
      // word.
      if (i < text.size() && !IsSpace(text[i])) return std::nullopt;
    } else {
      while (i < text.size() && !IsSpace(text[i])) token.text += text[i++];
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The stored bytes include the terminator, so "ab" gives 6 bytes. Copying size() + 1 units is in
// range because c_str() ends with a null.
std::vector<BYTE> StringBytes(const std::u16string& text) {
  std::vector<BYTE> data((text.size() + 1) * sizeof(char16_t));
  std::memcpy(data.data(), text.c_str(), data.size());
  return data;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Accepts decimal, or hex after 0x: 0x1F runs through 1 to 1 * 16 + 15 = 31. A bare 0x is too
// short for the prefix test, so it is read as decimal and fails at the x.
std::optional<DWORD> ParseNumber(std::u16string_view text) {
  uint64_t value = 0;
  size_t i = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    i = 2;
  }
  if (i >= text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Checking after every digit keeps the 64-bit accumulator far from overflow, since it is at
    // most 0xFFFFFFFF before the next multiplication.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<DWORD>(value);
}

// Two digits make one byte, high digit first: 0aFF gives 0x0A, 0xFF. Empty text is valid and gives
// a value with no data.
std::optional<std::vector<BYTE>> ParseHexBytes(std::u16string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<BYTE> data;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    data.push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  return data;
}

// One instance parses one token list. tokens_ is not modified after construction, so the
// references Next hands out stay valid while the cursor moves on.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // Several root blocks append to the same key list, and a script without any tokens yields an
  // empty but valid result.
  std::optional<RegistrarScript> Script() {
    RegistrarScript script;
    while (!AtEnd()) {
      const Token& root = Next();
      if (root.quoted ||
          !(EqualsNoCase(root.text, u"HKCR") || EqualsNoCase(root.text, u"HKEY_CLASSES_ROOT"))) {
        return std::nullopt;
      }
      if (!Take(u"{") || !Body(script.keys, 0)) return std::nullopt;
    }
    return script;
  }

 private:
  bool AtEnd() const { return pos_ >= tokens_.size(); }
  // Does no bounds check; callers test AtEnd first.
  const Token& Next() { return tokens_[pos_++]; }
  bool Peek(std::u16string_view word) const {
    return !AtEnd() && !tokens_[pos_].quoted && tokens_[pos_].text == word;
  }
  bool PeekKeyword(std::u16string_view word) const {
    return !AtEnd() && !tokens_[pos_].quoted && EqualsNoCase(tokens_[pos_].text, word);
  }
  bool Take(std::u16string_view word) {
    if (!Peek(word)) return false;
    ++pos_;
    return true;
  }

  // Entries up to and including the closing brace.
  bool Body(std::vector<RegistrarKey>& keys, int depth,
            std::vector<RegistrarValue>* values = nullptr) {
    if (depth > kMaxDepth) return false;
    for (;;) {
      // Running out of tokens before the closing brace means an unbalanced script.
      if (AtEnd()) return false;
      if (Take(u"}")) return true;
      // Must come before Key, whose Name call refuses the bare word val.
      if (PeekKeyword(u"val")) {
        ++pos_;
        if (values == nullptr) return false;  // no values directly under the root
        RegistrarValue value;
        if (!Name(value.name, kMaxValueName) || !Take(u"=") || !Typed(value)) return false;
        values->push_back(std::move(value));
        continue;
      }
      RegistrarKey key;
      if (!Key(key, depth)) return false;
      keys.push_back(std::move(key));
    }
  }

  bool Key(RegistrarKey& key, int depth) {
    if (PeekKeyword(u"NoRemove")) {
      key.marker = KeyMarker::NoRemove;
    } else if (PeekKeyword(u"ForceRemove")) {
      key.marker = KeyMarker::ForceRemove;
    } else if (PeekKeyword(u"Delete")) {
      key.marker = KeyMarker::Delete;
    }
    // The tests above only peek, so the marker word is consumed here, ahead of the name.
    if (key.marker != KeyMarker::None) ++pos_;
    if (!Name(key.name, kMaxKeyName)) return false;
    if (Take(u"=")) {
      RegistrarValue value;
      if (!Typed(value)) return false;
      // The value's name stays empty, which is how the writing side recognizes the default value.
      key.defaultValue = std::move(value);
    }
    if (Take(u"{")) return Body(key.subkeys, depth + 1, &key.values);
    return true;
  }

  // Reserved words are refused only when bare, so a key really called Delete can be written in
  // quotes.
  bool Name(std::u16string& name, size_t maxLength) {
    if (AtEnd()) return false;
    const Token& token = Next();
    if (!token.quoted) {
      if (token.text == u"{" || token.text == u"}" || token.text == u"=") return false;
      for (const auto* keyword : {u"val", u"NoRemove", u"ForceRemove", u"Delete"}) {
        if (EqualsNoCase(token.text, keyword)) return false;
      }
    }
    // The quoted empty string '' ends up here. Refusing it means a val entry cannot stand for the
    // default value, which is set by the = after a key name.
    if (token.text.empty() || token.text.size() > maxLength) return false;
    // Names reach the registry as terminated strings, where a backslash separates keys.
    if (token.text.find_first_of(std::u16string_view(u"\\\0", 2)) != std::u16string::npos)
      return false;
    name = token.text;
    return true;
  }

  bool Typed(RegistrarValue& value) {
    if (AtEnd()) return false;
    const Token& type = Next();
    // The type is a single bare letter in either case, and a data token has to follow it.
    if (type.quoted || type.text.size() != 1 || AtEnd()) return false;
    const Token& data = Next();
    switch (Lower(type.text[0])) {
      case u's':
      case u'e':
        // Requiring quotes keeps a missing string from swallowing the next word, such as a closing
        // brace. Numbers and hex bytes may be quoted or bare.
        if (!data.quoted) return false;
        value.type = Lower(type.text[0]) == u's' ? REG_SZ : REG_EXPAND_SZ;
        value.data = StringBytes(data.text);
        return true;
      case u'd': {
        const auto number = ParseNumber(data.text);
        if (!number) return false;
        value.type = REG_DWORD;
        value.data.resize(sizeof(DWORD));
        std::memcpy(value.data.data(), &*number, sizeof(DWORD));
        return true;
      }
      case u'b': {
        auto bytes = ParseHexBytes(data.text);
        if (!bytes) return false;
        value.type = REG_BINARY;
        value.data = std::move(*bytes);
        return true;
      }
      default:
        return false;
    }
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

}  // namespace

namespace {

// Appends the script's own text, which must be UTF-8.
bool AppendScriptText(std::u16string& out, std::string_view text) {
  const auto wide = Utf8ToUtf16(text);
  if (!wide) return false;
  out += *wide;
  return true;
}

const char* ReplacementValue(std::string_view name, const COMRT_REPLACEMENT* replacements,
                             ULONG count) {
  for (ULONG k = 0; k < count && replacements != nullptr; ++k) {
    if (replacements[k].name != nullptr && EqualsNoCase(name, replacements[k].name)) {
      return replacements[k].value;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::u16string> ExpandReplacements(std::string_view text,
                                                 const COMRT_REPLACEMENT* replacements,
                                                 ULONG count) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = text.find('%', i);
    if (!AppendScriptText(out, text.substr(i, start - i))) return std::nullopt;
    if (start == std::string_view::npos) break;
    const size_t end = text.find('%', start + 1);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(start + 1, end - start - 1);
    i = end + 1;
    if (name.empty()) {
      out += u'%';
      continue;
    }
    const char* value = ReplacementValue(name, replacements, count);
    if (value == nullptr) return std::nullopt;
    // A value is most often a module's path: bytes that need not be UTF-8.
    out += FileNameToUtf16(value);
  }
  return out;
}

std::optional<RegistrarScript> ParseRegistrarScript(std::string_view text,
                                                    const COMRT_REPLACEMENT* replacements,
                                                    ULONG count) {
  // Scripts saved by editors that mark UTF-8 start with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto wide = ExpandReplacements(text, replacements, count);
  if (!wide) return std::nullopt;
  auto tokens = Tokenize(*wide);
  if (!tokens) return std::nullopt;
  return Parser(std::move(*tokens)).Script();
}

}  // namespace comrt
