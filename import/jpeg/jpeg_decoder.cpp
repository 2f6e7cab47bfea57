#include "import/jpeg/jpeg_decoder.h"

#include <emmintrin.h>
#include <jerror.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "import/jpeg/jpeg_metadata_reader.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

// libjpeg's stdio source, with a larger buffer: libjpeg-turbo's fast Huffman path needs 512
// bytes of data ahead of it, so with the stdio source's 4096-byte buffer an eighth of the
// entropy-coded data took the slow path. Same behaviour otherwise: a fake end-of-image
// marker and a warning at the end of the data, an error when the file is empty from the start.
constexpr size_t kSourceBufferBytes = 1 << 16;

struct FileSource {
  jpeg_source_mgr pub;
  FILE* file;
  JOCTET* buffer;
  bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<FileSource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<FileSource*>(cinfo->src);
  size_t n = std::fread(src->buffer, 1, kSourceBufferBytes, src->file);
  if (n == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  auto remaining = static_cast<size_t>(count);
  while (remaining > src->bytes_in_buffer) {
    remaining -= src->bytes_in_buffer;
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += remaining;
  src->bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

// Allocated from the library's permanent pool, so jpeg_destroy releases it.
void AttachFileSource(j_decompress_ptr cinfo, FILE* file) {
  auto* src = static_cast<FileSource*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(FileSource)));
  src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_large)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferBytes));
  src->file = file;
  src->startOfFile = true;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  cinfo->src = &src->pub;
}

// Which warnings cost rows. The end of the data comes first when a file is cut (libjpeg then
// also says the data segment ended early); extraneous bytes before a marker, a bad ICC
// marker or an unknown JFIF revision cost no pixel.
DamageKind WarningKind(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
      return DamageKind::Truncated;
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return DamageKind::Data;
    default:
      return DamageKind::Recovered;
  }
}

// The first output row that the damaged data reaches. A single-scan file is decoded as its rows
// are read: the damage starts with the iMCU row being decoded. A progressive or multi-scan file
// is read whole before its first row is delivered, and a scan that went wrong or did not arrive
// is missing from every row (later scans refine the whole picture), so its first lost row is 0.
int32_t LostRow(j_decompress_ptr cinfo, bool readingRows) {
  const bool multiScan = cinfo->progressive_mode || cinfo->comps_in_scan < cinfo->num_components;
  if (!readingRows || multiScan) return 0;
  const int64_t rowsPerImcu =
      int64_t{cinfo->max_v_samp_factor} * std::max(1, cinfo->min_DCT_scaled_size);
  const int64_t row = int64_t{cinfo->input_iMCU_row} * rowsPerImcu;
  return row < cinfo->output_height ? static_cast<int32_t>(row) : -1;
}

// Runs inside libjpeg's frames: copies into plain fields and allocates nothing.
void NoteWarning(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel >= 0) return;  // trace messages
  cinfo->err->num_warnings++;
  auto* warnings = static_cast<JpegWarnings*>(cinfo->client_data);
  if (warnings == nullptr || !cinfo->is_decompressor) return;
  DamageKind kind = WarningKind(cinfo->err->msg_code);
  int32_t row = -1;
  if (kind != DamageKind::Recovered) {
    // Past the last row (the end marker missing, say) no pixel is lost.
    row = LostRow(reinterpret_cast<j_decompress_ptr>(cinfo), warnings->readingRows);
    if (row < 0) kind = DamageKind::Recovered;
  }
  JpegWarnings::Note& note = kind == DamageKind::Recovered ? warnings->recovered : warnings->loss;
  if (note.kind != DamageKind::None) return;
  note.kind = kind;
  note.row = row;
  (*cinfo->err->format_message)(cinfo, note.message);
}

// Each guarded function arms the recovery point itself and returns false when libjpeg
// reported an error; none of them holds an object with a destructor.

// What libjpeg may hold for one file. Progressive and multi-scan files keep the whole
// image's coefficients, sized from the header alone, so without a budget a few hundred bytes
// declaring 60000 x 60000 pixels take gigabytes at Create. Past the budget libjpeg fails
// (it has no backing store) and the file is refused like any other it cannot start.
constexpr long kLibraryMemoryBudget = 2L << 30;

bool GuardedCreate(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = kLibraryMemoryBudget;
  return true;
}

// The bytes of the whole image's coefficients, which libjpeg keeps for a file of more than one
// scan once decompression starts.
uint64_t CoefficientBytes(const jpeg_decompress_struct* cinfo) {
  const bool multiScan =
      cinfo->progressive_mode != 0 || cinfo->comps_in_scan < cinfo->num_components;
  if (!multiScan) return 0;
  uint64_t bytes = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    bytes += uint64_t{comp.width_in_blocks} * comp.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// A sequential Huffman-coded file codes every block of every component with two bits at least
// (its DC difference and the end of its AC coefficients), so a file with fewer bits than blocks
// cannot fill its picture: libjpeg would fill it grey from a few bytes, however large it says
// it is. Progressive and arithmetic-coded files can legitimately take less (runs of empty
// blocks, adaptive coding) and are left to the damage report.
bool DataCanFill(const jpeg_decompress_struct* cinfo, uint64_t fileSize) {
  if (cinfo->progressive_mode || cinfo->arith_code) return true;
  int maxH = 1, maxV = 1;
  for (int c = 0; c < cinfo->num_components; ++c) {
    maxH = std::max(maxH, cinfo->comp_info[c].h_samp_factor);
    maxV = std::max(maxV, cinfo->comp_info[c].v_samp_factor);
  }
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    const uint64_t w = (uint64_t{cinfo->image_width} * comp.h_samp_factor + maxH - 1) / maxH;
    const uint64_t h = (uint64_t{cinfo->image_height} * comp.v_samp_factor + maxV - 1) / maxV;
    blocks += ((w + 7) / 8) * ((h + 7) / 8);
  }
  return fileSize * 8 >= blocks;
}

// Reads the header and picks the output: colour through the four-byte extended colour
// space, grey and CMYK as the library delivers them. False for any other output, and for a
// file whose coefficients would not fit the library's budget.
bool GuardedStart(jpeg_decompress_struct* cinfo, JpegErrorManager* err, FILE* file,
                  uint64_t fileSize, bool* accepted) {
  if (setjmp(err->recovery) != 0) return false;
  AttachFileSource(cinfo, file);
  SaveJpegMetadataMarkers(cinfo);
  jpeg_read_header(cinfo, TRUE);
  *accepted = DataCanFill(cinfo, fileSize);
  if (!*accepted) return true;
  switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE:
      *accepted = cinfo->num_components == 1;
      break;
    case JCS_RGB:
      *accepted = cinfo->num_components == 3;
      // The alpha-filling form of the four-byte layout: libjpeg-turbo leaves the fourth byte
      // of JCS_EXT_BGRX undefined, and filling it afterwards cost a pass over each row.
      cinfo->out_color_space = JCS_EXT_BGRA;
      break;
    case JCS_CMYK:
      *accepted = cinfo->num_components == 4;
      break;
    default:
      *accepted = false;
      break;
  }
  if (!*accepted) return true;
  jpeg_calc_output_dimensions(cinfo);
  *accepted = (cinfo->output_components == 1 || cinfo->output_components == 4) &&
              CoefficientBytes(cinfo) <= static_cast<uint64_t>(kLibraryMemoryBudget);
  return true;
}

// A file of several scans (progressive) starts in buffered-image mode, which reads none of its
// scans: every check of the start is made when the file is opened, yet a caller that wants only
// the header (vximgio info) does not have the whole file decoded.
void StartDecompress(jpeg_decompress_struct* cinfo) {
  cinfo->buffered_image = jpeg_has_multiple_scans(cinfo);
  jpeg_start_decompress(cinfo);
}

bool GuardedStartDecompress(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  StartDecompress(cinfo);
  return true;
}

// Buffered-image mode: reads every scan, then starts the one output pass over the final
// coefficients, which gives the rows a one-pass decode gives.
bool GuardedStartOutput(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  int state = JPEG_SUSPENDED;
  do {
    state = jpeg_consume_input(cinfo);
  } while (state != JPEG_REACHED_EOI && state != JPEG_SUSPENDED);
  jpeg_start_output(cinfo, cinfo->input_scan_number);
  return true;
}

// 1 when a row was read, 0 when none is left, -1 on a library error.
int GuardedReadRow(jpeg_decompress_struct* cinfo, JpegErrorManager* err, uint8_t* row) {
  if (setjmp(err->recovery) != 0) return -1;
  if (cinfo->output_scanline >= cinfo->output_height) return 0;
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(cinfo, rows, 1) == 1 ? 1 : -1;
}

// The smallest m of the scales m/8 whose output, ceil(size x m / 8) as libjpeg rounds it,
// is at least the request on both sides; 8 when none below serves.
unsigned ScaleNumFor(JDIMENSION width, JDIMENSION height, int32_t wantWidth, int32_t wantHeight) {
  for (unsigned m = 1; m < 8; ++m) {
    const uint64_t w = (uint64_t{width} * m + 7) / 8;
    const uint64_t h = (uint64_t{height} * m + 7) / 8;
    if (w >= static_cast<uint64_t>(wantWidth) && h >= static_cast<uint64_t>(wantHeight)) return m;
  }
  return 8;
}

// Reads the header again from the first byte (the caller has rewound the file) and starts at
// scaleNum/8, with the output chosen at the first start. False on a library error.
bool GuardedRestartScaled(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned scaleNum) {
  if (setjmp(err->recovery) != 0) return false;
  const int components = cinfo->output_components;
  jpeg_abort_decompress(cinfo);
  cinfo->src->bytes_in_buffer = 0;
  cinfo->src->next_input_byte = nullptr;
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->out_color_space == JCS_RGB) cinfo->out_color_space = JCS_EXT_BGRA;
  cinfo->scale_num = scaleNum;
  cinfo->scale_denom = 8;
  StartDecompress(cinfo);
  return cinfo->output_components == components;
}

// After the last row: reads on to the end marker, so that what lies between the scan and it is
// noted too. A failure here costs no pixel; the caller ignores it.
bool GuardedFinish(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  if (cinfo->buffered_image) jpeg_finish_output(cinfo);
  jpeg_finish_decompress(cinfo);
  return true;
}

bool GuardedAbort(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_abort_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

// The grey loop writes whole pixels with alpha in the high byte.
static_assert(std::endian::native == std::endian::little);

inline uint8_t MulDiv255(unsigned a, unsigned b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

// Grey bytes at the start of row to B, G, R, A pixels in place. From the last pixel back, so
// that no grey byte is overwritten before it is read: sixteen pixels at a time, each block
// loaded whole before its 64 bytes are stored, then the first few one by one.
void WidenGreyRow(uint8_t* row, uint32_t width) {
  uint32_t i = width;
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i >= 16; i -= 16) {
    const __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 16));
    const __m128i pairsLow = _mm_unpacklo_epi8(grey, grey);
    const __m128i pairsHigh = _mm_unpackhi_epi8(grey, grey);
    uint8_t* out = row + 4 * static_cast<size_t>(i - 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_unpacklo_epi16(pairsLow, pairsLow), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_or_si128(_mm_unpackhi_epi16(pairsLow, pairsLow), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                     _mm_or_si128(_mm_unpacklo_epi16(pairsHigh, pairsHigh), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48),
                     _mm_or_si128(_mm_unpackhi_epi16(pairsHigh, pairsHigh), alpha));
  }
  while (i-- > 0) {
    const uint32_t pixel = 0xFF000000u | (static_cast<uint32_t>(row[i]) * 0x010101u);
    std::memcpy(row + 4 * static_cast<size_t>(i), &pixel, 4);
  }
}

}  // namespace

JpegDecoder::JpegDecoder() {
  std::memset(&cinfo_, 0, sizeof(cinfo_));
  std::memset(&err_, 0, sizeof(err_));
}

JpegDecoder::~JpegDecoder() { JpegDecoder::Close(); }

void JpegDecoder::Kill() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo_));
  std::memset(&cinfo_, 0, sizeof(cinfo_));
}

void JpegDecoder::Close() {
  if (file_ != nullptr) {
    if (!GuardedAbort(&cinfo_, &err_)) jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo_));
    std::memset(&cinfo_, 0, sizeof(cinfo_));
    std::fclose(file_);
    file_ = nullptr;
  }
  InputStream::Close();
}

void JpegDecoder::Initialize(const char16_t* fileName, JpegImageInfo& info, ImageFacts& facts,
                             ImageMetadata& metadata) {
  cinfo_.err = InstallJpegErrorManager(err_);
  err_.pub.emit_message = NoteWarning;
  warnings_ = JpegWarnings{};
  cinfo_.client_data = &warnings_;  // jpeg_create_decompress keeps it
  if (!GuardedCreate(&cinfo_, &err_)) {
    Kill();
    throw ERR_OPEN;
  }
  file_ = fileName != nullptr ? WideFopen(fileName, "rb") : nullptr;
  if (file_ == nullptr) {
    Kill();
    throw ERR_OPEN;
  }
  bool accepted = false;
  struct stat st {};
  const uint64_t fileSize =
      ::fstat(fileno(file_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : UINT64_MAX / 8;
  const bool started = GuardedStart(&cinfo_, &err_, file_, fileSize, &accepted);
  PassOnWarnings();
  warnings_.readingRows = true;
  if (!started) {
    Kill();
    throw ERR_OPEN;
  }
  if (!accepted) {
    Close();
    throw ERR_OPEN;
  }
  if (!GuardedStartDecompress(&cinfo_, &err_)) {
    Kill();
    throw ERR_OPEN;
  }
  JOCTET* profile = nullptr;
  unsigned profileLength = 0;
  if (!GuardedReadIccProfile(&cinfo_, &err_, &profile, &profileLength)) {
    Kill();
    throw ERR_OPEN;
  }
  facts = JpegFacts(&cinfo_);
  metadata = JpegMetadata(&cinfo_, profile, profileLength);
  cmyk_ = cinfo_.out_color_space == JCS_CMYK;
  invertedCmyk_ = cmyk_ && cinfo_.saw_Adobe_marker;
  info = JpegImageInfo{};
  info.width = static_cast<int32_t>(cinfo_.image_width);
  info.height = static_cast<int32_t>(cinfo_.image_height);
}

JpegImageInfo JpegDecoder::ScaleTo(int32_t width, int32_t height) {
  JpegImageInfo delivered;
  if (file_ == nullptr) throw ERR_READ;  // closed by an earlier failure
  const unsigned m = ScaleNumFor(cinfo_.image_width, cinfo_.image_height, width, height);
  const bool current = cinfo_.scale_num * 8 == m * cinfo_.scale_denom;
  // Only a file read from its start can start again; anything else keeps its scale.
  if (!current && cinfo_.output_scanline == 0 && std::fseek(file_, 0, SEEK_SET) == 0) {
    if (!GuardedRestartScaled(&cinfo_, &err_, m)) {
      Kill();
      throw ERR_READ;
    }
  }
  delivered.width = static_cast<int32_t>(cinfo_.output_width);
  delivered.height = static_cast<int32_t>(cinfo_.output_height);
  return delivered;
}

int32_t JpegDecoder::Read(uint8_t* buffer, int32_t size) {
  // output_width is image_width unless ScaleTo chose a smaller scale.
  if (static_cast<int64_t>(size) < static_cast<int64_t>(cinfo_.output_width) * 4)
    throw ERR_BAD_ARGUMENT;
  if (file_ == nullptr) return 0;
  if (cinfo_.buffered_image && !outputStarted_) {
    const bool started = GuardedStartOutput(&cinfo_, &err_);
    PassOnWarnings();
    if (!started) {
      Kill();
      throw ERR_READ;
    }
    outputStarted_ = true;
  }
  // The library writes output_width x output_components <= width x 4 bytes, so the row is
  // decoded straight into the caller's buffer and widened there.
  if (finished_) return 0;
  const int got = GuardedReadRow(&cinfo_, &err_, buffer);
  if (got > 0 && cinfo_.output_scanline == cinfo_.output_height) {
    finished_ = true;
    (void)GuardedFinish(&cinfo_, &err_);
  }
  PassOnWarnings();
  if (got < 0) {
    Kill();
    throw ERR_READ;
  }
  if (got == 0) return 0;
  ConvertRow(buffer);
  return size;
}

bool JpegDecoder::ConvertCmykThrough(const Bytes* profile) {
  cmykToSrgb_.reset();
  if (!cmyk_ || profile == nullptr) return false;
  cmykToSrgb_ = ColorTransform::ToSrgb(
      *profile, invertedCmyk_ ? PixelLayout::InvertedCmyk : PixelLayout::Cmyk);
  return cmykToSrgb_ != nullptr;
}

void JpegDecoder::PassOnWarnings() {
  if (damage_ == nullptr) return;
  for (const JpegWarnings::Note* note : {&warnings_.recovered, &warnings_.loss}) {
    if (note->kind != DamageKind::None) damage_->Note(note->kind, note->row, note->message);
  }
}

void JpegDecoder::ConvertRow(uint8_t* row) const {
  const uint32_t width = cinfo_.output_width;
  if (cinfo_.output_components == 1) {
    WidenGreyRow(row, width);
  } else if (cmykToSrgb_) {
    cmykToSrgb_->Convert(row, width);
  } else if (cmyk_) {  // colour rows arrive as blue, green, red, 255 already
    for (uint32_t i = 0; i < width; ++i) {
      uint8_t* p = row + 4 * static_cast<size_t>(i);
      const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (invertedCmyk_) {
        p[0] = MulDiv255(y, k);
        p[1] = MulDiv255(m, k);
        p[2] = MulDiv255(c, k);
      } else {
        p[0] = MulDiv255(255 - y, 255 - k);
        p[1] = MulDiv255(255 - m, 255 - k);
        p[2] = MulDiv255(255 - c, 255 - k);
      }
      p[3] = 255;
    }
  }
}

}  // namespace vx
