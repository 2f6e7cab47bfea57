/*
 * Moves metadata between COM importers or exporters and the command's own structs. Reading asks
 * the image object for the basic interface first and for the extended one only after that has
 * answered; a getter that fails leaves a default behind, so the result can be used whatever the
 * importer supports. MetadataToWrite then makes an edited copy of what was read. Writing goes the
 * same way, basic interface before extended, and sends nearly everything through Give, which pairs
 * a setter with a clearing call so that one exporter object can serve several files in turn.
 */
#include "tools/file_metadata.h"

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "core/metadata/exif_block.h"
#include "platform/wide_name.h"

namespace cli {

namespace {

// The getter comes in as a pointer to member, so one body serves the ICC, EXIF, XMP and IPTC
// blocks. Only S_OK with a non-null pointer and a positive size counts as a block; anything else,
// S_FALSE included, comes back as an empty one.
template <class Interface, class Getter>
vx::Bytes AskBlock(Interface* m, Getter get) {
  BYTE* data = nullptr;
  LONG size = 0;
  vx::Bytes block;
  if ((m->*get)(&data, &size) == S_OK && data != nullptr && size > 0)
    block.assign(data, data + size);
  // The bytes have been copied into block, so the callee's buffer is released whichever way the
  // test went; CoTaskMemFree accepts null.
  CoTaskMemFree(data);
  return block;
}

void AskBlocks(IZUZavezImageMetadata* m, vx::ImageMetadata& blocks) {
  LONG x = 0, y = 0;
  if (m->GetResolution(&x, &y) == S_OK) blocks.resolution = {x, y};
  blocks.iccProfile = AskBlock(m, &IZUZavezImageMetadata::GetIccProfile);
  blocks.exif = AskBlock(m, &IZUZavezImageMetadata::GetExif);
  blocks.xmp = AskBlock(m, &IZUZavezImageMetadata::GetXmp);
}

std::string Utf8(BSTR text) {
  if (text == nullptr) return {};
  // The length comes from SysStringLen and not from a search for a terminator, so a null inside
  // the text does not cut it short. Text that cannot be converted becomes an empty string.
  return vx::WideToUtf8(text, SysStringLen(text)).value_or(std::string());
}

void AskTexts(IZUZavezImageMetadataEx* m, std::vector<vx::TextEntry>& texts) {
  LONG count = 0;
  if (m->GetTextCount(&count) != S_OK) return;
  for (LONG i = 0; i < count; ++i) {
    comrt::Bstr keyword, text;
    // An entry that cannot be read is passed over and the next index still asked for, so texts may
    // end up shorter than count.
    if (m->GetText(i, keyword.Put(), text.Put()) != S_OK) continue;
    texts.push_back({Utf8(keyword.Get()), Utf8(text.Get())});
  }
}

void AskColorChunks(IZUZavezImageMetadataEx* m, vx::PngColorChunks& c) {
  LONG gamma = 0, intent = -1;
  if (m->GetGamma(&gamma) == S_OK) c.gamma = gamma;
  std::array<LONG, 8> xy{};
  // The eight values are taken together or not at all, and the flag is what tells real values from
  // the zeros the array starts with.
  if (m->GetChromaticities(&xy[0], &xy[1], &xy[2], &xy[3], &xy[4], &xy[5], &xy[6], &xy[7]) ==
      S_OK) {
    c.hasChromaticities = true;
    for (size_t i = 0; i < 8; ++i) c.chromaticities[i] = xy[i];
  }
  if (m->GetSrgbIntent(&intent) == S_OK) c.srgbIntent = intent;
}

void AskMoreBlocks(IUnknown* image, FileMetadata& file, bool blocks) {
  comrt::ComPtr<IZUZavezImageMetadataEx> m;
  if (image->QueryInterface(IID_IZUZavezImageMetadataEx, m.PutVoid()) != S_OK) return;
  // A failing call may still have written to the field, so the mark for "not answered" is put
  // back.
  if (FAILED(m->GetAlphaBits(&file.alphaBits))) file.alphaBits = -1;
  LONG interlacing = 0;
  file.progressive = SUCCEEDED(m->GetInterlacing(&interlacing)) && interlacing == 2;
  // Alpha depth and interlacing are facts wanted even without blocks; only the copying below is
  // optional.
  if (!blocks) return;
  file.blocks.iptc = AskBlock(m.Get(), &IZUZavezImageMetadataEx::GetIptc);
  AskTexts(m.Get(), file.blocks.text);
  AskColorChunks(m.Get(), file.blocks.pngColor);
}

LONG Size(const vx::Bytes& block) { return static_cast<LONG>(block.size()); }

// Sets one kind; a refusal clears it and is named when the kind is there to lose.
template <class Set, class Clear>
void Give(const MetadataRefusal& kind, bool present, Set set, Clear clear,
          std::vector<MetadataRefusal>* refused) {
  // The setter runs even for an absent kind, since sending the empty value is what overwrites an
  // earlier file's. With no XMP, for example, size 0 is sent; if that is refused, clear runs, but
  // nothing is reported because present is false.
  const HRESULT hr = set();
  if (SUCCEEDED(hr)) return;
  clear();
  if (present && refused != nullptr) {
    refused->push_back(kind);
    refused->back().hr = hr;
  }
}

MetadataRefusal Text(const vx::TextEntry& e) {
  // E_NOINTERFACE is only the starting code: RefuseAll keeps it, while GiveMore replaces it with
  // AddText's own answer.
  return {"text", "text \"" + e.keyword + "\"", e.text.size(), E_NOINTERFACE};
}

// Every kind the file holds, refused alike by an exporter that takes none of them.
void RefuseAll(const vx::ImageMetadata& md, bool basic, std::vector<MetadataRefusal>* refused) {
  if (refused == nullptr) return;
  const auto add = [&](bool present, MetadataRefusal kind) {
    if (present) refused->push_back(std::move(kind));
  };
  // GiveMore passes false, because by then GiveFileMetadata has already offered these four kinds
  // through the basic interface and they must not be reported a second time.
  if (basic) {
    add(md.resolution.Known(), {"resolution", "resolution", 0, E_NOINTERFACE});
    add(!md.iccProfile.empty(), {"icc", "colour profile", md.iccProfile.size(), E_NOINTERFACE});
    add(!md.exif.empty(), {"exif", "EXIF", md.exif.size(), E_NOINTERFACE});
    add(!md.xmp.empty(), {"xmp", "XMP", md.xmp.size(), E_NOINTERFACE});
  }
  add(!md.iptc.empty(), {"iptc", "IPTC", md.iptc.size(), E_NOINTERFACE});
  for (const vx::TextEntry& e : md.text) refused->push_back(Text(e));
  add(!md.pngColor.Empty(), {"png-colour", "PNG colour chunks", 0, E_NOINTERFACE});
}

void GiveMore(IUnknown* exporter, const vx::ImageMetadata& metadata,
              std::vector<MetadataRefusal>* refused) {
  comrt::ComPtr<IZUZavezExportMetadataEx> m;
  if (exporter->QueryInterface(IID_IZUZavezExportMetadataEx, m.PutVoid()) != S_OK) {
    RefuseAll(metadata, false, refused);
    return;
  }
  IZUZavezExportMetadataEx* e = m.Get();
  const vx::ImageMetadata& md = metadata;
  Give(
      {"iptc", "IPTC", md.iptc.size()}, !md.iptc.empty(),
      [&] { return e->SetIptc(md.iptc.data(), Size(md.iptc)); }, [&] { e->SetIptc(nullptr, 0); },
      refused);
  // Texts are added one by one, so the list is emptied first; otherwise an earlier file's entries
  // would stay.
  e->ClearText();
  for (const vx::TextEntry& t : md.text) {
    comrt::Bstr keyword(vx::Utf8ToWide(t.keyword)), text(vx::Utf8ToWide(t.text));
    // A refused entry does not undo the accepted ones, unlike a refusal in Give, and the loop goes
    // on with the next.
    const HRESULT hr = e->AddText(keyword.Get(), text.Get());
    if (FAILED(hr) && refused != nullptr) {
      refused->push_back(Text(t));
      refused->back().hr = hr;
    }
  }
  const vx::PngColorChunks& c = md.pngColor;
  Give(
      {"gamma", "gamma"}, c.gamma > 0, [&] { return e->SetGamma(c.gamma); },
      [&] { e->SetGamma(0); }, refused);
  // Without the flag eight zeros are sent, the same values the clearing call uses.
  const auto& xy = c.hasChromaticities ? c.chromaticities : std::array<int32_t, 8>{};
  Give(
      {"chromaticities", "chromaticities"}, c.hasChromaticities,
      [&] { return e->SetChromaticities(xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6], xy[7]); },
      [&] { e->SetChromaticities(0, 0, 0, 0, 0, 0, 0, 0); }, refused);
  // Absence is -1 here and not 0 as for gamma, because intent 0 is a real value that has to be
  // reported when refused.
  Give(
      {"srgb", "sRGB"}, c.srgbIntent >= 0, [&] { return e->SetSrgbIntent(c.srgbIntent); },
      [&] { e->SetSrgbIntent(-1); }, refused);
}

}  // namespace

FileMetadata AskFileMetadata(IUnknown* image, bool blocks) {
  FileMetadata file;
  comrt::ComPtr<IZUZavezImageMetadata> m;
  if (image == nullptr || image->QueryInterface(IID_IZUZavezImageMetadata, m.PutVoid()) != S_OK)
    return file;
  // Set before any getter runs, so it says that the interface exists, not that the calls below
  // succeeded.
  file.answered = true;
  LONG interlaced = 0;
  if (FAILED(m->GetFacts(&file.bitsPerChannel, &file.colorType, &interlaced, nullptr)))
    file.bitsPerChannel = 0;
  file.interlaced = interlaced != 0;
  // EXIF orientations run from 1 to 8. A failed call or a value such as 0 or 9 becomes 1, upright,
  // which MetadataToWrite takes to mean that the EXIF block needs no change.
  if (FAILED(m->GetOrientation(&file.orientation)) || file.orientation < 1 || file.orientation > 8)
    file.orientation = 1;
  if (blocks) AskBlocks(m.Get(), file.blocks);
  AskMoreBlocks(image, file, blocks);
  return file;
}

bool GiveFileMetadata(IUnknown* exporter, const vx::ImageMetadata& metadata,
                      std::vector<MetadataRefusal>* refused) {
  comrt::ComPtr<IZUZavezExportMetadata> m;
  if (exporter == nullptr ||
      exporter->QueryInterface(IID_IZUZavezExportMetadata, m.PutVoid()) != S_OK) {
    RefuseAll(metadata, true, refused);
    return false;
  }
  // A refused kind (E_NOTIMPL, or a block too large for the format) is left out; the export
  // goes on with the rest.
  const vx::ImageMetadata& md = metadata;
  IZUZavezExportMetadata* e = m.Get();
  Give(
      {"resolution", "resolution"}, md.resolution.Known(),
      [&] {
        return e->SetResolution(md.resolution.xPixelsPerMeter, md.resolution.yPixelsPerMeter);
      },
      [&] { e->SetResolution(0, 0); }, refused);
  Give(
      {"icc", "colour profile", md.iccProfile.size()}, !md.iccProfile.empty(),
      [&] { return e->SetIccProfile(md.iccProfile.data(), Size(md.iccProfile)); },
      [&] { e->SetIccProfile(nullptr, 0); }, refused);
  Give(
      {"exif", "EXIF", md.exif.size()}, !md.exif.empty(),
      [&] { return e->SetExif(md.exif.data(), Size(md.exif)); }, [&] { e->SetExif(nullptr, 0); },
      refused);
  Give(
      {"xmp", "XMP", md.xmp.size()}, !md.xmp.empty(),
      [&] { return e->SetXmp(md.xmp.data(), Size(md.xmp)); }, [&] { e->SetXmp(nullptr, 0); },
      refused);
  // The true returned below means that the basic interface was there, not that each kind was
  // accepted; refusals show only in refused.
  GiveMore(exporter, metadata, refused);
  return true;
}

vx::ImageMetadata MetadataToWrite(const FileMetadata& read, bool strip, bool autoOriented,
                                  bool toSrgb) {
  if (strip) return {};
  vx::ImageMetadata metadata = read.blocks;
  // A block read with orientation 6 is rewritten to say 1, or a viewer would turn the already
  // turned pixels again. With orientation 1 the block is kept as it was read.
  if (autoOriented && !metadata.exif.empty() && read.orientation != 1) {
    metadata.exif = vx::ExifWithOrientation(metadata.exif, 1);
  }
  if (toSrgb) {
    metadata.iccProfile = {};
    metadata.pngColor = {};
  }
  return metadata;
}

bool AskCmykThroughProfile(IUnknown* image) {
  comrt::ComPtr<IZUZavezImportColor> color;
  if (image == nullptr || image->QueryInterface(IID_IZUZavezImportColor, color.PutVoid()) != S_OK)
    return false;
  // Only S_OK is a yes; another success code such as S_FALSE counts as a no.
  return color->ConvertThroughProfile(1) == S_OK;
}

FrameCount AskFrameCount(IUnknown* image) {
  FrameCount frames;
  comrt::ComPtr<IZUZavezImageFrames> counted;
  if (image->QueryInterface(IID_IZUZavezImageFrames, counted.PutVoid()) != S_OK) return frames;
  LONG count = 1;
  // A failed call or a count below 1 leaves the default of one frame, so callers can rely on at
  // least one.
  if (counted->GetFrameCount(&count) == S_OK && count >= 1) frames.count = count;
  tagVXT_FRAME_KIND kind = VXT_FRAMES_ANIMATION;
  frames.pages = counted->GetFrameKind(&kind) == S_OK && kind == VXT_FRAMES_PAGES;
  return frames;
}

}  // namespace cli
