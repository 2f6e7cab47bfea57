// The component halves of the two metadata interfaces: an importer hands out copies in task
// memory and drops damaged blocks; an exporter keeps what its format can hold and refuses the
// rest with the documented codes.
// clang-format off
// The Little CMS test helper defines TRUE and FALSE, so the runtime's headers come first.
#include "export/image_export_metadata.h"
#include "import/image_import_metadata.h"
#include "comrt/alloc.h"
#include "tests/core/metadata/exif_maker.h"
#include "tests/core/metadata/icc_maker.h"
// clang-format on

#include <gtest/gtest.h>

#include <string>

namespace {

using vx::Bytes;

// IUnknown is the component object's; these halves are tested alone.
template <class Base>
struct Alone : Base {
  using Base::Base;
  // The objects under test are local variables, so the reference counts are constants and Release
  // deletes nothing.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

// The using-declaration makes KeepMetadata callable from the tests, which use it to hand over a
// record as if a file had been read.
struct Importer : Alone<vx::ImageImportMetadata> {
  using vx::ImageImportMetadata::KeepMetadata;
};

// Constructors are inherited one level at a time, so Alone's are named again here to let a test
// pass the capacity.
struct Exporter : Alone<vx::ImageExportMetadata> {
  using Alone<vx::ImageExportMetadata>::Alone;
  using vx::ImageExportMetadata::metadata;
};

using Getter = HRESULT (vx::ImageImportMetadata::*)(BYTE**, LONG*);

// The block a getter hands out, with its result; the copy is freed here.
Bytes Fetch(Importer& importer, Getter get, HRESULT* hr) {
  // Both start values are wrong on purpose. The getter has to set the pointer to null or to a
  // block in task memory, since anything else would be copied from and freed below, and has to set
  // the size to 0 when it has no block to give.
  BYTE* data = reinterpret_cast<BYTE*>(1);
  LONG size = -1;
  *hr = (importer.*get)(&data, &size);
  Bytes block;
  if (data != nullptr) block.assign(data, data + size);
  if (*hr != S_OK) {
    EXPECT_EQ(size, 0);
  }
  // Freeing null is allowed, so the path without a block needs no test.
  CoTaskMemFree(data);
  return block;
}

TEST(ComponentMetadataCase, ImporterHandsOutCopiesAndDropsDamagedBlocks) {
  const Bytes profile = vxtest::MakeIccProfile("Test", 0);
  const Bytes exif = vxtest::MakeExif(EXIF_BYTE_ORDER_INTEL, 6, "Camera");
  const Bytes xmp = {'<', 'x', '/', '>'};
  Bytes cutProfile = profile;
  // The profile now ends before the size stated in its own header.
  cutProfile.resize(200);
  Bytes badExif = exif;
  // One changed byte is enough to have the whole EXIF block dropped, and the orientation it
  // carried with it.
  badExif[4] = 0xF0;
  // Damage to one block leaves the others available. The orientation comes from the EXIF block: 6
  // while that is sound, and 1 when it is damaged or absent.
  const struct {
    const char* name;
    vx::ImageMetadata given;
    bool profile, exif, xmp;
    LONG orientation;
  } rows[] = {
      {"all good", {{2835, 2835}, profile, exif, xmp, {}, {}, {}}, true, true, true, 6},
      {"damaged profile", {{}, cutProfile, exif, {}, {}, {}, {}}, false, true, false, 6},
      {"damaged exif", {{}, profile, badExif, xmp, {}, {}, {}}, true, false, true, 1},
      {"nothing", {}, false, false, false, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Importer importer;
    importer.KeepMetadata(vx::ImageFacts{}, r.given);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(Fetch(importer, &vx::ImageImportMetadata::GetIccProfile, &hr),
              r.profile ? profile : Bytes{});
    EXPECT_EQ(hr, r.profile ? S_OK : S_FALSE);
    EXPECT_EQ(Fetch(importer, &vx::ImageImportMetadata::GetExif, &hr), r.exif ? exif : Bytes{});
    EXPECT_EQ(hr, r.exif ? S_OK : S_FALSE);
    EXPECT_EQ(Fetch(importer, &vx::ImageImportMetadata::GetXmp, &hr), r.xmp ? xmp : Bytes{});
    EXPECT_EQ(hr, r.xmp ? S_OK : S_FALSE);
    // Orientation has a default, so the call answers S_OK even without EXIF, whereas an unknown
    // resolution answers S_FALSE.
    LONG orientation = 0;
    EXPECT_EQ(importer.GetOrientation(&orientation), S_OK);
    EXPECT_EQ(orientation, r.orientation);
    // The start value of -1 shows whether the getter writes its outputs on S_FALSE too.
    LONG x = -1, y = -1;
    EXPECT_EQ(importer.GetResolution(&x, &y), r.given.resolution.Known() ? S_OK : S_FALSE);
    EXPECT_EQ(x, r.given.resolution.xPixelsPerMeter);
  }
}

TEST(ComponentMetadataCase, ImporterFactsAndNullPointers) {
  Importer importer;
  importer.KeepMetadata({16, vx::ColorType::GrayAlpha, true, 0, false}, {});
  // Each start value differs from the expected one, so an output left unwritten fails its check.
  LONG bits = 0, interlaced = 0, entries = -1;
  tagVXT_COLOR_TYPE type = VXT_COLOR_RGB;
  EXPECT_EQ(importer.GetFacts(&bits, &type, &interlaced, &entries), S_OK);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(type, VXT_COLOR_GRAY_ALPHA);
  EXPECT_EQ(interlaced, 1);
  EXPECT_EQ(entries, 0);
  // Every output of GetFacts is optional. The getters below refuse a null for either of their
  // pointers, or for their single one.
  EXPECT_EQ(importer.GetFacts(nullptr, nullptr, nullptr, nullptr), S_OK);
  LONG size = 0;
  BYTE* data = nullptr;
  EXPECT_EQ(importer.GetIccProfile(nullptr, &size), E_POINTER);
  EXPECT_EQ(importer.GetExif(&data, nullptr), E_POINTER);
  EXPECT_EQ(importer.GetOrientation(nullptr), E_POINTER);
  EXPECT_EQ(importer.GetResolution(&size, nullptr), E_POINTER);
}

TEST(ComponentMetadataCase, ExporterKeepsWhatItsFormatHolds) {
  // The flag says whether a resolution can be held; the numbers are the largest block sizes in
  // bytes. A limit of 0 means the kind is not held at all, which gives E_NOTIMPL, while a block
  // over a positive limit, such as 5 bytes against 4, gives E_INVALIDARG.
  const vx::MetadataCapacity pngLike{true, 1u << 20, 1u << 20, 1u << 20};
  const vx::MetadataCapacity bmpLike{true, 0, 0, 0};
  const vx::MetadataCapacity small{true, 4, 4, 4};
  const BYTE five[5] = {1, 2, 3, 4, 5};
  const struct {
    const char* name;
    vx::MetadataCapacity capacity;
    LONG size;
    // Size 0 succeeds even where the kind is not held: clearing a block needs no capacity.
    HRESULT expected;
  } rows[] = {
      {"held", pngLike, 5, S_OK},
      {"kind not held", bmpLike, 5, E_NOTIMPL},
      {"too large", small, 5, E_INVALIDARG},
      {"negative", pngLike, -1, E_INVALIDARG},
      {"size 0 clears", bmpLike, 0, S_OK},
  };
  using Setter = HRESULT (vx::ImageExportMetadata::*)(const BYTE*, LONG);
  // Pairs each setter with the field it should fill, so that all three kinds go through the same
  // rows.
  const struct {
    const char* name;
    Setter set;
    const Bytes& (*block)(const vx::ImageMetadata&);
  } kinds[] = {
      {"profile", &vx::ImageExportMetadata::SetIccProfile,
       [](const vx::ImageMetadata& m) -> const Bytes& { return m.iccProfile; }},
      {"exif", &vx::ImageExportMetadata::SetExif,
       [](const vx::ImageMetadata& m) -> const Bytes& { return m.exif; }},
      {"xmp", &vx::ImageExportMetadata::SetXmp,
       [](const vx::ImageMetadata& m) -> const Bytes& { return m.xmp; }},
  };
  // A profile must be one readers take, so that kind is given a real one.
  const Bytes profile = vxtest::MakeIccProfile("Test", 0);
  for (const auto& kind : kinds) {
    const bool isProfile = std::string(kind.name) == "profile";
    const Bytes given = isProfile ? profile : Bytes(five, five + 5);
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << kind.name << ": " << r.name);
      Exporter exporter(r.capacity);
      // A 5 in the table stands for the whole block. For a profile that is its real length,
      // because its first five bytes alone would not be a profile; -1 and 0 are passed as they
      // are.
      const LONG size = r.size == 5 ? static_cast<LONG>(given.size()) : r.size;
      EXPECT_EQ((exporter.*kind.set)(given.data(), size), r.expected);
      const bool kept = r.expected == S_OK && r.size > 0;
      // The exporter is new for each row, so a refused call must leave the block empty.
      EXPECT_EQ(kind.block(exporter.metadata()), kept ? given : Bytes{});
      if (kept) {
        // A null pointer clears the block whatever size comes with it.
        EXPECT_EQ((exporter.*kind.set)(nullptr, 5), S_OK);
        EXPECT_TRUE(kind.block(exporter.metadata()).empty()) << "null clears";
      }
    }
  }
  Exporter none(vx::MetadataCapacity{});
  EXPECT_EQ(none.SetResolution(2835, 2835), E_NOTIMPL);
  // Zero for both axes means no resolution, so it is accepted even by a format that cannot hold
  // one.
  EXPECT_EQ(none.SetResolution(0, 0), S_OK);
  Exporter bmp(bmpLike);
  EXPECT_EQ(bmp.SetResolution(-1, 5), E_INVALIDARG);
  EXPECT_EQ(bmp.SetResolution(3780, 2835), S_OK);
  // The two axes differ, so swapping them or copying one over the other would be noticed.
  EXPECT_EQ(bmp.metadata().resolution, (vx::Resolution{3780, 2835}));
  EXPECT_TRUE(none.metadata().Empty());
}

}  // namespace
