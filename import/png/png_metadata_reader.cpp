/*
 * Reads a PNG's facts and metadata through libpng while bounding the memory its chunks may claim.
 * The read struct is created with a counting allocator, whose limits are then set from the file
 * size; the caller switches the counting on around the reads. Chunks before the image data are
 * taken from the info struct. Those after it are found by walking the chunk headers, copied into a
 * small PNG built in memory and parsed by the same functions, and what they yield only fills gaps
 * or adds texts.
 */
#include "import/png/png_metadata_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/metadata/exif_block.h"
#include "core/metadata/raw_profile.h"
#include "core/metadata/text_entries.h"

namespace vx {

namespace {

// Limits for one allocation: 32 MiB at most, and never set below 64 KiB, so that small files can
// still be read.
constexpr uint64_t kChunkAllocationCap = 32u << 20;
constexpr uint64_t kChunkAllocationFloor = 64u << 10;
// 64 MiB for all counted allocations together, so many chunks that each pass the limit cannot add
// up without end.
constexpr uint64_t kAllocationBudget = 2 * kChunkAllocationCap;
constexpr uint64_t kDeflateExpansion = 1032;
constexpr png_uint_32 kTextChunkCap = 1000;
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

// While bound is active, a request must fit both the single limit and what is left of the budget.
// With 40 of 64 MiB spent, 30 MiB is refused although it is under the 32 MiB limit. Subtracting
// spent from the budget, rather than adding size to spent, keeps the test from overflowing.
png_voidp BoundedMalloc(png_structp png, png_alloc_size_t size) {
  auto* bound = static_cast<PngChunkBound*>(png_get_mem_ptr(png));
  if (bound != nullptr && bound->active) {
    if (size > bound->limit || size > bound->budget - bound->spent) return nullptr;
    bound->spent += size;
  }
  return std::malloc(size);
}

// Gives nothing back to the budget: spent counts all that was ever allocated while active, not
// what is still held.
void Free(png_structp, png_voidp p) { std::free(p); }

ColorType PngColorType(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      return ColorType::Gray;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return ColorType::GrayAlpha;
    case PNG_COLOR_TYPE_PALETTE:
      return ColorType::Palette;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return ColorType::Rgba;
    default:
      return ColorType::Rgb;
  }
}

// A palette's tRNS makes a pixel less than opaque when an entry the palette has is below 255;
// a grey or RGB file's key colour may be any pixel's.
bool KeyedAlpha(png_structp png, png_infop info, ColorType type, int paletteEntries) {
  png_bytep alpha = nullptr;
  int count = 0;
  png_color_16p key = nullptr;
  if (png_get_tRNS(png, info, &alpha, &count, &key) == 0) return false;
  if (type != ColorType::Palette) return true;
  // With 4 alpha values and 2 palette entries only the first 2 are looked at, as no pixel can use
  // the others.
  const int usable = std::min(count, paletteEntries);
  for (int i = 0; alpha != nullptr && i < usable; ++i) {
    if (alpha[i] != 255) return true;
  }
  return false;
}

// Pixels per metre, passed on unconverted. Without a pHYs chunk, with an unknown unit or with a
// value beyond int32_t, the result is a default Resolution.
Resolution PngResolution(png_structp png, png_infop info) {
  png_uint_32 x = 0, y = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(png, info, &x, &y, &unit) == 0 || unit != PNG_RESOLUTION_METER) return {};
  constexpr png_uint_32 kMax = std::numeric_limits<int32_t>::max();
  if (x > kMax || y > kMax) return {};
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// Copied, because libpng's pointer belongs to the info struct and dies with it.
Bytes PngProfile(png_structp png, png_infop info) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) == 0 || profile == nullptr)
    return {};
  return Bytes(profile, profile + length);
}

Bytes PngExif(png_structp png, png_infop info) {
  png_uint_32 length = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &length, &exif) == 0 || exif == nullptr) return {};
  return Bytes(exif, exif + length);
}

PngColorChunks PngColor(png_structp png, png_infop info) {
  PngColorChunks c;
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(png, info, &gamma) != 0 && gamma > 0) c.gamma = gamma;
  std::array<png_fixed_point, 8> xy{};
  if (png_get_cHRM_fixed(png, info, &xy[0], &xy[1], &xy[2], &xy[3], &xy[4], &xy[5], &xy[6],
                         &xy[7]) != 0) {
    c.hasChromaticities = true;
    // In libpng's order: x and y of white, red, green and blue.
    for (size_t i = 0; i < 8; ++i) c.chromaticities[i] = xy[i];
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent) != 0 && intent >= 0 && intent <= 3) c.srgbIntent = intent;
  return c;
}

// A raw profile fills the kind it names when the file's own chunk did not.
void KeepRawProfile(std::string_view name, std::string_view text, ImageMetadata& m) {
  Bytes* kind = nullptr;
  if (name == "exif") kind = &m.exif;
  if (name == "iptc") kind = &m.iptc;
  if (name == "xmp") kind = &m.xmp;
  if (name == "icc" || name == "icm") kind = &m.iccProfile;
  // An unknown name or a kind already filled ends here, so the first profile of a kind wins.
  if (kind == nullptr || !kind->empty()) return;
  std::optional<Bytes> bytes = DecodeRawProfile(text);
  if (!bytes) return;
  *kind = name == "exif" ? ExifWithoutHeader(bytes->data(), bytes->size()) : std::move(*bytes);
}

// Each text as XMP, a raw profile, or a text entry; tEXt and zTXt are Latin-1, iTXt UTF-8.
void KeepTexts(png_structp png, png_infop info, ImageMetadata& m) {
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png, info, &text, &count);
  for (int i = 0; i < count; ++i) {
    const png_text& t = text[i];
    if (t.key == nullptr || t.text == nullptr) continue;
    // libpng marks iTXt with compression values from PNG_ITXT_COMPRESSION_NONE up and then puts
    // the length in itxt_length, leaving text_length at 0.
    const bool international = t.compression >= PNG_ITXT_COMPRESSION_NONE;
    const std::string_view value(t.text, international ? t.itxt_length : t.text_length);
    const std::string_view key(t.key);
    // The packet is UTF-8 in any of the three chunks (vips writes a zTXt).
    if (key == kXmpKeyword) {
      if (m.xmp.empty()) m.xmp.assign(value.begin(), value.end());
      continue;
    }
    // A raw profile never becomes a text entry, even when it fails to decode or its kind is
    // already filled.
    if (const std::string_view raw = RawProfileName(key); !raw.empty()) {
      KeepRawProfile(raw, value, m);
      continue;
    }
    // Only iTXt can be malformed here, since any byte string is valid Latin-1.
    if (international && !ValidUtf8(value)) continue;
    m.text.push_back({Latin1ToUtf8(key), international ? std::string(value) : Latin1ToUtf8(value)});
  }
}

// --- The walk after the image data ---------------------------------------

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
// A 1 x 1 RGB header, so that libpng reads the texts found after the image data on their own.
constexpr uint8_t kTinyHeader[25] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,   0,   0,  1,  0,
                                     0, 0, 1, 8,  2,   0,   0,   0,   144, 119, 83, 222};
// The start of an image data chunk, without data or CRC: png_read_info stops once it has read this
// header, so nothing after it is needed.
constexpr uint8_t kImageDataHeader[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
// Length, type and CRC, 4 bytes each.
constexpr size_t kChunkOverhead = 12;
constexpr size_t kWindow = 1024;

bool Wanted(const uint8_t* type) {
  for (const char* t : {"eXIf", "tEXt", "zTXt", "iTXt"}) {
    if (std::memcmp(type, t, 4) == 0) return true;
  }
  return false;
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Loops because pread may return fewer bytes than asked; an error or the end of the file fails the
// whole read. pread leaves the file offset alone, which matters as PngDecoder passes the
// descriptor of the FILE libpng reads from.
bool ReadAt(int fd, uint64_t at, uint8_t* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(at + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Chunk headers come through a small window, so that a file of many tiny chunks costs few
// reads and one of large image data chunks reads little beyond their headers.
class ChunkWalk {
 public:
  ChunkWalk(int fd, uint64_t fileSize) : fd_(fd), size_(fileSize) {}

  // The chunks after the first image data chunk that Wanted() names, whole with their CRCs,
  // as long as they fit the limits.
  Bytes Collect(uint64_t perChunk, uint64_t total) {
    Bytes chunks;
    uint64_t at = sizeof(kSignature);
    bool afterImage = false;
    uint8_t header[8];
    while (at + kChunkOverhead <= size_ && Header(at, header)) {
      const uint64_t length = Be32(header);
      // The loop condition guarantees that size_ - at is at least 12, so it cannot wrap. PNG
      // allows lengths up to 0x7FFFFFFF; a larger one, or a chunk running past the end of the
      // file, ends the walk with what was found so far.
      if (length > 0x7FFFFFFFu || length + kChunkOverhead > size_ - at) break;
      if (std::memcmp(header + 4, "IEND", 4) == 0) break;
      if (std::memcmp(header + 4, "IDAT", 4) == 0) afterImage = true;
      const uint64_t whole = length + kChunkOverhead;
      // A chunk over a limit is skipped and the walk goes on, so a smaller one later may still
      // fit.
      if (afterImage && Wanted(header + 4) && length <= perChunk &&
          chunks.size() + whole <= total) {
        const size_t from = chunks.size();
        chunks.resize(from + static_cast<size_t>(whole));
        if (!ReadAt(fd_, at, chunks.data() + from, static_cast<size_t>(whole))) {
          // Cuts off the partly read chunk, which would spoil the stream built from the others.
          chunks.resize(from);
          break;
        }
      }
      // A header chunk of 13 data bytes at offset 8 takes 25, so the next chunk starts at 33.
      at += whole;
    }
    return chunks;
  }

 private:
  bool Header(uint64_t at, uint8_t* header) {
    // Refills unless all 8 bytes lie in the window: one read at 8 ends at 1032, so a header at
    // 1028 starts a new one there. Collect has checked that at least 12 bytes remain, so a refill
    // always covers the header.
    if (at < windowAt_ || at + 8 > windowAt_ + windowSize_) {
      const uint64_t want = std::min<uint64_t>(kWindow, size_ - at);
      if (!ReadAt(fd_, at, window_, static_cast<size_t>(want))) return false;
      windowAt_ = at;
      windowSize_ = static_cast<size_t>(want);
    }
    std::memcpy(header, window_ + (at - windowAt_), 8);
    return true;
  }

  int fd_;
  uint64_t size_;
  uint8_t window_[kWindow];
  uint64_t windowAt_ = 0;
  size_t windowSize_ = 0;
};

struct MemorySource {
  const Bytes* bytes;
  size_t at;
};

void ReadFromMemory(png_structp png, png_bytep into, size_t size) {
  auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy never runs past the bytes.
  if (src->bytes->size() - src->at < size) png_error(png, "end of data");
  std::memcpy(into, src->bytes->data() + src->at, size);
  src->at += size;
}

// libpng's error handlers must not return; this one jumps to the point ReadInfoGuarded arms.
void NoMessage(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void NoWarning(png_structp, png_const_charp) {}

bool ReadInfoGuarded(png_structp png, png_infop info, MemorySource* src) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_read_fn(png, src, ReadFromMemory);
  png_read_info(png, info);
  return true;
}

// Frees the read struct of the trailing chunks however the reading ends.
struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

}  // namespace

// The struct keeps the pointer to bound for its allocator, so bound must outlive it.
png_structp CreateBoundedPngReadStruct(PngChunkBound* bound, png_error_ptr error,
                                       png_error_ptr warning) {
  return png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, error, warning, bound,
                                  BoundedMalloc, Free);
}

void PreparePngMetadataReading(png_structp png, PngChunkBound* bound, uint64_t fileSize) {
  static const png_byte kUnused[] = "bKGD\0hIST\0oFFs\0pCAL\0sBIT\0sCAL\0sPLT\0tIME";
  // Each name takes 5 bytes with its terminator, the last using the literal's own: 40 / 5 = 8
  // chunks, which libpng then discards.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, sizeof(kUnused) / 5);
  // The most the file could inflate to, kept between floor and cap. A 50-byte file gives 51,600
  // and gets the 65,536 floor, a 100-byte file gets 103,200, and one above 32,513 bytes gets the
  // cap. Comparing by division avoids multiplying a huge size.
  const uint64_t held = fileSize > kChunkAllocationCap / kDeflateExpansion
                            ? kChunkAllocationCap
                            : std::max(kChunkAllocationFloor, fileSize * kDeflateExpansion);
  const auto limit = static_cast<png_alloc_size_t>(held);
  png_set_chunk_malloc_max(png, limit);
  png_set_chunk_cache_max(png, kTextChunkCap);
  bound->limit = limit;
  bound->budget = static_cast<png_alloc_size_t>(kAllocationBudget);
  bound->spent = 0;
}

ImageFacts PngFacts(png_structp png, png_infop info) {
  ImageFacts f;
  f.bitsPerChannel = png_get_bit_depth(png, info);
  f.colorType = PngColorType(png_get_color_type(png, info));
  f.interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  // A colour file may carry a suggested palette; it is not how the samples are stored.
  png_colorp palette = nullptr;
  int entries = 0;
  if (f.colorType == ColorType::Palette && png_get_PLTE(png, info, &palette, &entries) != 0)
    f.paletteEntries = entries;
  // Needs paletteEntries set above: with 0 entries a palette file is never keyed.
  f.keyedAlpha = KeyedAlpha(png, info, f.colorType, f.paletteEntries);
  return f;
}

ImageMetadata PngMetadata(png_structp png, png_infop info) {
  ImageMetadata m;
  m.resolution = PngResolution(png, info);
  m.iccProfile = PngProfile(png, info);
  m.exif = PngExif(png, info);
  // After the profile and EXIF chunks, because raw profiles among the texts fill only what those
  // left empty.
  KeepTexts(png, info, m);
  m.pngColor = PngColor(png, info);
  return m;
}

void ReadPngTrailingMetadata(int fd, uint64_t fileSize, ImageMetadata& metadata) {
  const uint64_t perChunk =
      std::min(kChunkAllocationCap, std::max(kChunkAllocationFloor, fileSize * kDeflateExpansion));
  const Bytes chunks = ChunkWalk(fd, fileSize).Collect(perChunk, kChunkAllocationCap);
  if (chunks.empty()) return;
  // Signature, header, collected chunks, image data header: libpng insists on the header chunk
  // first and stops at the last.
  Bytes stream(kSignature, kSignature + sizeof(kSignature));
  stream.insert(stream.end(), kTinyHeader, kTinyHeader + sizeof(kTinyHeader));
  stream.insert(stream.end(), chunks.begin(), chunks.end());
  stream.insert(stream.end(), kImageDataHeader, kImageDataHeader + sizeof(kImageDataHeader));
  PngChunkBound bound;
  ReadStructs s;
  s.png = CreateBoundedPngReadStruct(&bound, NoMessage, NoWarning);
  if (s.png == nullptr) return;
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return;
  PreparePngMetadataReading(s.png, &bound, fileSize);
  MemorySource src{&stream, 0};
  bound.active = true;
  const bool read = ReadInfoGuarded(s.png, s.info, &src);
  bound.active = false;
  // An error drops all the late chunks and leaves metadata as it was.
  if (!read) return;
  ImageMetadata late;
  late.exif = PngExif(s.png, s.info);
  KeepTexts(s.png, s.info, late);
  // What stood before the image data wins; late texts are appended, even if a keyword repeats.
  if (metadata.exif.empty()) metadata.exif = std::move(late.exif);
  if (metadata.xmp.empty()) metadata.xmp = std::move(late.xmp);
  if (metadata.iptc.empty()) metadata.iptc = std::move(late.iptc);
  if (metadata.iccProfile.empty()) metadata.iccProfile = std::move(late.iccProfile);
  metadata.text.insert(metadata.text.end(), late.text.begin(), late.text.end());
}

}  // namespace vx
