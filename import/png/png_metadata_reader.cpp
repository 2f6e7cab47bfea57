/*
 * Reads a PNG's facts and metadata through libpng's getters while limiting what its chunks may
 * allocate. The read struct is created with an allocator that consults a shared PngChunkBound;
 * PreparePngMetadataReading sets the limit from the file size, and the bound takes effect only
 * while the caller has it active. The profile, Exif and XMP are copied out, so the results outlive
 * the libpng structures.
 */
#include "import/png/png_metadata_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vx {

namespace {

constexpr uint64_t kChunkAllocationCap = 32u << 20;
constexpr uint64_t kChunkAllocationFloor = 64u << 10;
constexpr uint64_t kDeflateExpansion = 1032;
constexpr png_uint_32 kTextChunkCap = 64;
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

// Null tells libpng that memory has run out. A request equal to the limit still passes, and with
// the bound inactive the size is not checked at all.
png_voidp BoundedMalloc(png_structp png, png_alloc_size_t size) {
  const auto* bound = static_cast<const PngChunkBound*>(png_get_mem_ptr(png));
  if (bound != nullptr && bound->active && size > bound->limit) return nullptr;
  return std::malloc(size);
}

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

Resolution PngResolution(png_structp png, png_infop info) {
  png_uint_32 x = 0, y = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  // Without the metre unit, pHYs gives only a pixel aspect ratio, so no resolution is reported.
  if (png_get_pHYs(png, info, &x, &y, &unit) == 0 || unit != PNG_RESOLUTION_METER) return {};
  constexpr png_uint_32 kMax = std::numeric_limits<int32_t>::max();
  // Larger values would turn negative in the int32_t casts below.
  if (x > kMax || y > kMax) return {};
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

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

Bytes PngXmp(png_structp png, png_infop info) {
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png, info, &text, &count);
  for (int i = 0; i < count; ++i) {
    const png_text& t = text[i];
    // Only iTXt entries carry a compression code this high and keep their size in itxt_length;
    // tEXt and zTXt use text_length instead.
    if (t.compression < PNG_ITXT_COMPRESSION_NONE || t.key == nullptr || t.text == nullptr ||
        std::strcmp(t.key, kXmpKeyword) != 0) {
      continue;
    }
    return Bytes(t.text, t.text + t.itxt_length);
  }
  return {};
}

}  // namespace

png_structp CreateBoundedPngReadStruct(PngChunkBound* bound, png_error_ptr error,
                                       png_error_ptr warning) {
  return png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, error, warning, bound,
                                  BoundedMalloc, Free);
}

void PreparePngMetadataReading(png_structp png, PngChunkBound* bound, uint64_t fileSize) {
  static const png_byte kUnused[] =
      "bKGD\0cHRM\0gAMA\0hIST\0oFFs\0pCAL\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  // Each name takes four letters and a zero, the last zero being the literal's own terminator: 13
  // names make 65 bytes, and 65 / 5 gives 13.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, sizeof(kUnused) / 5);
  // Comparing with the quotient first keeps the multiplication from overflowing. Files above
  // 32,513 bytes get the 32 MiB cap; 10,000 bytes give 10,320,000; 40 bytes would give 41,280 and
  // are raised to 65,536, as is an unknown size passed as 0.
  const uint64_t held = fileSize > kChunkAllocationCap / kDeflateExpansion
                            ? kChunkAllocationCap
                            : std::max(kChunkAllocationFloor, fileSize * kDeflateExpansion);
  const auto limit = static_cast<png_alloc_size_t>(held);
  png_set_chunk_malloc_max(png, limit);
  png_set_chunk_cache_max(png, kTextChunkCap);
  bound->limit = limit;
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
  return f;
}

ImageMetadata PngMetadata(png_structp png, png_infop info) {
  ImageMetadata m;
  m.resolution = PngResolution(png, info);
  m.iccProfile = PngProfile(png, info);
  m.exif = PngExif(png, info);
  m.xmp = PngXmp(png, info);
  return m;
}

}  // namespace vx
