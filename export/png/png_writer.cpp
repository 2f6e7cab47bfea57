/*
 * Writes a picture to a PNG file. It settles the sample layout from the caller's choice or from
 * the pixels, starts an encoder at the end of an output chain, and sends every row down the chain
 * once per pass. RGBA rows go as the caller holds them, while other layouts go through a
 * PngRowPacker. A palette built while choosing the layout also serves the header, the row format
 * and the packer.
 */
#include "export/png/png_writer.h"

#include <memory>

#include "core/checked.h"
#include "core/streams.h"
#include "export/image_writer.h"
#include "export/png/png_encoder.h"
#include "export/png/png_palette.h"
#include "export/png/png_pixel_survey.h"
#include "export/png/png_row_packer.h"

namespace vx {

namespace {

// True when the picture's colours fit a palette, which palette then holds.
bool CollectPalette(const uint8_t* data, size_t pixels, std::unique_ptr<PngPalette>& palette) {
  palette = std::make_unique<PngPalette>();
  if (palette->Collect(data, pixels)) return true;
  // A failed Collect leaves a partial table, so it is dropped and palette is non-null only when it
  // is usable.
  palette.reset();
  return false;
}

// The layout for the choice; palette is made when the layout is PngLayout::Palette.
PngLayout ChooseLayout(const PngWriteChoices& choices, const uint8_t* data, size_t pixels,
                       std::unique_ptr<PngPalette>& palette) {
  switch (choices.color) {
    case PngColorChoice::Gray:
      return PngLayout::Gray;
    case PngColorChoice::GrayAlpha:
      return PngLayout::GrayAlpha;
    case PngColorChoice::Rgb:
      return PngLayout::Rgb;
    case PngColorChoice::Rgba:
      return PngLayout::Rgba;
    case PngColorChoice::Palette:
      if (!CollectPalette(data, pixels, palette)) throw ERR_UNSUPPORTED;
      return PngLayout::Palette;
    case PngColorChoice::Auto:
      break;
  }
  // A palette source with, say, 300 colours fails to collect and falls through to the survey like
  // any other picture.
  if (choices.sourcePalette && CollectPalette(data, pixels, palette)) return PngLayout::Palette;
  const PixelSurvey survey = SurveyPixels(data, pixels);
  // Grey with one translucent pixel gives GrayAlpha. With no pixels both flags keep their initial
  // true, which gives Gray.
  if (survey.gray) return survey.opaque ? PngLayout::Gray : PngLayout::GrayAlpha;
  return survey.opaque ? PngLayout::Rgb : PngLayout::Rgba;
}

int32_t FilterMask(PngRowFilter filter) {
  switch (filter) {
    case PngRowFilter::Adaptive:
      // No bit set means no forced filter. PNG_FILTER_NONE is a bit of its own, so 0 stays
      // distinct from asking for unfiltered rows.
      return 0;
    case PngRowFilter::None:
      return PNG_FILTER_NONE;
    case PngRowFilter::Sub:
      return PNG_FILTER_SUB;
    case PngRowFilter::Up:
      return PNG_FILTER_UP;
    case PngRowFilter::Average:
      return PNG_FILTER_AVG;
    case PngRowFilter::Paeth:
      return PNG_FILTER_PAETH;
  }
  return 0;
}

// The header's colour type and bit depth for a layout other than RGBA.
void SetHeaderType(PngLayout layout, const PngPalette* palette, PngImageParams& params) {
  params.bitDepth = 8;
  switch (layout) {
    case PngLayout::Gray:
      params.colorType = PNG_COLOR_TYPE_GRAY;
      break;
    case PngLayout::GrayAlpha:
      params.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
      break;
    case PngLayout::Rgb:
      params.colorType = PNG_COLOR_TYPE_RGB;
      break;
    // Reached when Auto settles on RGBA: the header is then set here instead of being taken from
    // the settings.
    case PngLayout::Rgba:
      params.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    case PngLayout::Palette:
      params.colorType = PNG_COLOR_TYPE_PALETTE;
      params.bitDepth = palette->BitDepth();
      break;
  }
}

PngRowFormat RowFormat(PngLayout layout, const PngWriteChoices& choices,
                       const PngPalette* palette) {
  PngRowFormat format;
  // Only RGBA rows arrive blue first. The packer has already put red first in the others, so
  // reordering them again would swap red and blue.
  format.bgr = layout == PngLayout::Rgba;
  format.filters = FilterMask(choices.filter);
  if (layout == PngLayout::Palette) {
    // These point into the palette's own arrays, so the palette has to outlive the use of the
    // format.
    format.paletteRgb = palette->rgb();
    format.paletteSize = palette->size();
    format.paletteAlpha = palette->alpha();
    format.alphaCount = palette->alphaCount();
  }
  return format;
}

// Every row of one pass, top row first, packed into the file's samples.
void WritePackedRows(OutputFilter& head, const uint8_t* data, int32_t width, int32_t height,
                     PngRowPacker& packer) {
  const size_t rowBytes = PixelRowBytes(width);
  // The last row in memory is the top of the picture: with height 3, rows are read at 2, 1 and 0
  // times rowBytes.
  for (int32_t r = height - 1; r >= 0; --r) {
    const uint8_t* packed = packer.Pack(data + static_cast<size_t>(r) * rowBytes);
    if (head.Write(packed, packer.RowBytes()) != packer.RowBytes()) throw ERR_WRITE;
  }
}

}  // namespace

void WritePngFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                  const PngImageParams& settings, const ImageMetadata* metadata,
                  const PngWriteChoices& choices) {
  // Decided before the file is made, so that a refused palette leaves no file behind.
  const size_t pixels = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  // Declared before the chain, so it is destroyed after the encoder that is given pointers into
  // it.
  std::unique_ptr<PngPalette> palette;
  const PngLayout layout = ChooseLayout(choices, data, pixels, palette);
  auto owned = std::make_unique<PngEncoder>();
  owned->Initialize(fileName);
  // Ownership moves to the chain on the next line; this pointer is kept for StartWrite and Finish.
  PngEncoder* encoder = owned.get();
  const OutputChain chain(std::make_unique<OutputFilter>(), std::move(owned));
  PngImageParams params = settings;
  params.width = width;
  params.height = height;
  // The default RGBA file is written exactly as it always was: the settings' header and the
  // caller's rows, which libpng reorders.
  if (choices.color != PngColorChoice::Rgba) SetHeaderType(layout, palette.get(), params);
  const PngRowFormat format = RowFormat(layout, choices, palette.get());
  encoder->StartWrite(params, metadata, &format);
  std::unique_ptr<PngRowPacker> packer;
  if (layout != PngLayout::Rgba)
    packer = std::make_unique<PngRowPacker>(layout, width, palette.get());
  // libpng's interlacing takes the whole picture on each pass and picks out the pixels that pass
  // needs, so all rows are sent, and packed, again.
  for (int32_t pass = 0; pass < params.passes; ++pass) {
    if (packer == nullptr) {
      WriteRowsTopDown(*chain.head(), data, width, height);
    } else {
      WritePackedRows(*chain.head(), data, width, height, *packer);
    }
  }
  // Reached only when every row was accepted; an exception above skips it.
  encoder->Finish();
}

}  // namespace vx
