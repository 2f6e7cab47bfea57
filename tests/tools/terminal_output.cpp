#include "tests/tools/terminal_output.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdlib>
#include <map>

namespace vxtest {

namespace {

// An indexed colour, which these tests do not resolve.
constexpr Rgb kIndexed{-1, -1, -1};

struct Attributes {
  std::optional<Rgb> fg;
  std::optional<Rgb> bg;
  bool reverse = false;
};

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::string part;
  for (const char c : text + ";") {
    if (c == ';' || c == ':') {
      numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
      part.clear();
    } else {
      part += c;
    }
  }
  return numbers;
}

// 38 and 48 take 2;r;g;b or 5;n after them; answers how many numbers the colour used.
size_t TakeColour(const std::vector<int>& n, size_t at, std::optional<Rgb>& into) {
  if (at + 1 < n.size() && n[at + 1] == 2 && at + 4 < n.size()) {
    into = Rgb{n[at + 2], n[at + 3], n[at + 4]};
    return 4;
  }
  if (at + 2 < n.size() && n[at + 1] == 5) {
    into = kIndexed;
    return 2;
  }
  return 0;
}

void ApplySgr(const std::string& parameters, Attributes& a) {
  const std::vector<int> n = Numbers(parameters);
  for (size_t i = 0; i < n.size(); ++i) {
    const int p = n[i];
    if (p == 0) {
      a = Attributes{};
    } else if (p == 7) {
      a.reverse = true;
    } else if (p == 27) {
      a.reverse = false;
    } else if (p == 38) {
      i += TakeColour(n, i, a.fg);
    } else if (p == 48) {
      i += TakeColour(n, i, a.bg);
    } else if (p == 39) {
      a.fg.reset();
    } else if (p == 49) {
      a.bg.reset();
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      a.fg = kIndexed;
    } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
      a.bg = kIndexed;
    }
  }
}

char32_t NextCharacter(const std::string& text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  ++i;
  for (; extra > 0 && i < text.size(); --extra, ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

PaneCell MakeCell(char32_t character, const Attributes& a) {
  PaneCell cell;
  cell.character = character;
  const std::optional<Rgb> fg = a.reverse ? a.bg : a.fg;
  const std::optional<Rgb> bg = a.reverse ? a.fg : a.bg;
  if (character == U' ') {
    if (bg) cell.shown.push_back(bg);
  } else if (character == U'\u2588') {
    cell.shown.push_back(fg);
  } else {
    cell.shown.push_back(fg);
    cell.shown.push_back(bg);
  }
  return cell;
}

// The ESC _ G ... ESC \ sequences of text, each as its control keys and its payload.
struct KittyChunk {
  std::map<std::string, std::string> keys;
  std::string payload;
};

std::vector<KittyChunk> KittyChunks(const std::string& text) {
  std::vector<KittyChunk> chunks;
  for (size_t at = text.find("\x1b_G"); at != std::string::npos; at = text.find("\x1b_G", at)) {
    const size_t end = text.find("\x1b\\", at);
    if (end == std::string::npos) break;
    const std::string body = text.substr(at + 3, end - at - 3);
    const size_t semicolon = body.find(';');
    KittyChunk chunk;
    const std::string control = body.substr(0, semicolon);
    if (semicolon != std::string::npos) chunk.payload = body.substr(semicolon + 1);
    size_t from = 0;
    while (from <= control.size()) {
      size_t comma = control.find(',', from);
      if (comma == std::string::npos) comma = control.size();
      const std::string pair = control.substr(from, comma - from);
      const size_t eq = pair.find('=');
      if (eq != std::string::npos) chunk.keys[pair.substr(0, eq)] = pair.substr(eq + 1);
      from = comma + 1;
    }
    chunks.push_back(chunk);
    at = end + 2;
  }
  return chunks;
}

int KeyNumber(const KittyChunk& chunk, const std::string& key) {
  const auto it = chunk.keys.find(key);
  return it == chunk.keys.end() ? 0 : std::atoi(it->second.c_str());
}

// Appends the bytes of one chunk's base64; its padding says how many of the last three count.
bool AppendBase64(const std::string& text, std::vector<uint8_t>& bytes) {
  const size_t at = bytes.size();
  bytes.resize(at + text.size() / 4 * 3 + 3);
  const int n =
      EVP_DecodeBlock(bytes.data() + at, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (n < 0) return false;
  bytes.resize(at + static_cast<size_t>(n) - padding);
  return true;
}

struct SixelState {
  std::map<int, Rgb> registers;
  Rgb colour;
  int x = 0;
  int band = 0;
};

void PutSixel(DecodedPicture& picture, const SixelState& s, int bits, int count) {
  for (int k = 0; k < count; ++k) {
    for (int bit = 0; bit < 6; ++bit) {
      const int x = s.x + k, y = s.band * 6 + bit;
      if ((bits & (1 << bit)) != 0 && x < picture.width && y < picture.height)
        picture.pixels[static_cast<size_t>(y) * picture.width + x] = s.colour;
    }
  }
}

// "#n" selects register n; "#n;2;r;g;b" defines it in percent and selects it.
size_t TakeRegister(const std::string& body, size_t i, SixelState& s) {
  size_t end = i + 1;
  while (end < body.size() &&
         (std::isdigit(static_cast<unsigned char>(body[end])) || body[end] == ';'))
    ++end;
  const std::vector<int> n = Numbers(body.substr(i + 1, end - i - 1));
  if (n.size() >= 5 && n[1] == 2)
    s.registers[n[0]] = Rgb{n[2] * 255 / 100, n[3] * 255 / 100, n[4] * 255 / 100};
  s.colour = s.registers[n[0]];
  return end;
}

size_t TakeRaster(const std::string& body, size_t i, DecodedPicture& picture) {
  size_t end = i + 1;
  while (end < body.size() &&
         (std::isdigit(static_cast<unsigned char>(body[end])) || body[end] == ';'))
    ++end;
  const std::vector<int> n = Numbers(body.substr(i + 1, end - i - 1));
  if (n.size() >= 4 && n[2] > 0 && n[3] > 0 && n[2] <= 10000 && n[3] <= 10000) {
    picture.width = n[2];
    picture.height = n[3];
    picture.pixels.assign(static_cast<size_t>(n[2]) * n[3], Rgb{});
  }
  return end;
}

}  // namespace

PaneRows ParsePane(const std::string& captured) {
  PaneRows rows(1);
  Attributes a;
  for (size_t i = 0; i < captured.size();) {
    const char c = captured[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) ++end;
      if (end < captured.size() && captured[end] == 'm')
        ApplySgr(captured.substr(i + 2, end - i - 2), a);
      i = end + 1;
    } else {
      rows.back().push_back(MakeCell(NextCharacter(captured, i), a));
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string RowText(const std::vector<PaneCell>& row) {
  std::string text;
  for (const PaneCell& cell : row) {
    const char32_t c = cell.character;
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

DecodedPicture DecodeKitty(const std::string& text) {
  DecodedPicture picture;
  const std::vector<KittyChunk> chunks = KittyChunks(text);
  if (chunks.empty()) return picture;
  const KittyChunk& head = chunks.front();
  if (head.keys.count("a") == 0 || head.keys.at("a") != "T" || KeyNumber(head, "f") != 32 ||
      head.keys.count("o") != 0)
    return picture;
  // Each chunk is a base64 text of its own.
  std::vector<uint8_t> bytes;
  for (const KittyChunk& chunk : chunks) {
    if (!AppendBase64(chunk.payload, bytes)) return picture;
    if (KeyNumber(chunk, "m") == 0) break;
  }
  const int width = KeyNumber(head, "s"), height = KeyNumber(head, "v");
  if (width <= 0 || height <= 0 || bytes.size() < static_cast<size_t>(width) * height * 4)
    return picture;
  picture.width = width;
  picture.height = height;
  picture.columns = KeyNumber(head, "c");
  picture.rows = KeyNumber(head, "r");
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
    picture.pixels.push_back(Rgb{bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]});
  return picture;
}

DecodedPicture DecodeSixel(const std::string& text) {
  DecodedPicture picture;
  const size_t start = text.find("\x1bP");
  const size_t q = start == std::string::npos ? start : text.find('q', start);
  const size_t end = q == std::string::npos ? q : text.find("\x1b\\", q);
  if (end == std::string::npos) return picture;
  const std::string body = text.substr(q + 1, end - q - 1);
  SixelState s;
  for (size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c == '"') {
      i = TakeRaster(body, i, picture);
    } else if (c == '#') {
      i = TakeRegister(body, i, s);
    } else if (c == '!') {
      size_t at = i + 1;
      int count = 0;
      while (at < body.size() && std::isdigit(static_cast<unsigned char>(body[at])))
        count = count * 10 + (body[at++] - '0');
      if (at < body.size() && body[at] >= '?' && body[at] <= '~') {
        PutSixel(picture, s, body[at] - '?', count);
        s.x += count;
      }
      i = at + 1;
    } else if (c >= '?' && c <= '~') {
      PutSixel(picture, s, c - '?', 1);
      ++s.x;
      ++i;
    } else {
      if (c == '$') s.x = 0;
      if (c == '-') {
        s.x = 0;
        ++s.band;
      }
      ++i;
    }
  }
  return picture;
}

}  // namespace vxtest
