// The importer contract, once for the seven importers (the four of libvximgio, WebP, GIF and
// TIFF): what
// Create answers for a good and a refused file, the size and alpha getters, Import's buffer checks,
// one import per object, the file held from Create to the last Release, and, for the four that
// answer IZUZavezImageMetadata, that interface on a file that holds no metadata (the second
// module's importers do not answer it; the TIFF module's does). Each importer reads as its reader
// does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <utility>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/bmp/bitmap_writer.h"
#include "export/jpeg/jpeg_writer.h"
#include "export/png/png_writer.h"
#include "export/tga/targa_writer.h"
#include "import/bmp/bitmap_image_import.h"
#include "import/jpeg/jpeg_image_import.h"
#include "import/png/png_image_import.h"
#include "import/tga/targa_image_import.h"
#include "tests/modules/webgif/support/gif_files.h"
#include "tests/support/import_creator.h"
#include "tests/support/metadata_calls.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tiff/codec/tiff_writer.h"
#include "tiff/import/tiff_image_import.h"
#include "webgif/codec/webp_writer.h"
#include "webgif/import/gif_image_import.h"
#include "webgif/import/webp_image_import.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Width and height differ, so a getter that swapped them would fail the size checks. At four bytes
// a pixel the picture takes 3 * 2 * 4 = 24 bytes, the buffer size the import tests work with.
constexpr int32_t kWidth = 3;
constexpr int32_t kHeight = 2;

// A picture whose every byte differs from its neighbours.
Bytes Picture() {
  Bytes p(static_cast<size_t>(kWidth) * kHeight * 4);
  // Byte i is (17 + 29 * i) mod 256: 17, 46, 75, 104 for the first pixel, and 22 at i = 9, where
  // 278 wraps. Because 29 is odd, no value repeats within the 24 bytes, so a swapped channel,
  // pixel or row changes the data.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(17 + i * 29);
  return p;
}

// What the suite needs of one format: its creator and reader, a good file written by the
// format's own writer, and the alpha depth the importer reports for it.
template <class Creator>
struct ImporterCase;

// The primary template is declared but not defined, so a creator listed in Importers without a
// specialization like this one does not compile.
template <>
struct ImporterCase<vx::BitmapImageImportCreator> {
  using Reader = vx::BitmapReader;
  static constexpr const char* kExtension = ".bmp";
  // Picks the branch of the frames test at compile time. A format that sets this to true must also
  // define kFrameKind; one that sets it to false can leave it out.
  static constexpr bool kCountsFrames = false;
  static constexpr LONG kAlphaDeep = 8;
  // Read only by the suite over MetadataImporters, which is why the WebP and GIF cases get by
  // without this constant. A format added to that list needs it.
  static constexpr vx::ColorType kColorType = vx::ColorType::Rgba;  // as the alpha depth says
  static void Write(const std::u16string& name) {
    vx::WriteBitmapFile(name.c_str(), kWidth, kHeight, Picture().data(), 32);
  }
};

template <>
struct ImporterCase<vx::TargaImageImportCreator> {
  using Reader = vx::TargaReader;
  static constexpr const char* kExtension = ".tga";
  static constexpr bool kCountsFrames = false;
  static constexpr LONG kAlphaDeep = 8;
  static constexpr vx::ColorType kColorType = vx::ColorType::Rgba;
  static void Write(const std::u16string& name) {
    vx::WriteTargaFile(name.c_str(), kWidth, kHeight, Picture().data(), 32, true);
  }
};

template <>
struct ImporterCase<vx::PngImageImportCreator> {
  using Reader = vx::PngReader;
  static constexpr const char* kExtension = ".png";
  static constexpr bool kCountsFrames = false;
  static constexpr LONG kAlphaDeep = 8;
  static constexpr vx::ColorType kColorType = vx::ColorType::Rgba;
  static void Write(const std::u16string& name) {
    // Colour type and bit depth here must agree with the constants above and with the 8 bits per
    // channel that the metadata test expects. The interlace setting keeps its default, and that
    // same test expects the file to be reported as not interlaced.
    vx::PngImageParams settings;
    settings.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    settings.bitDepth = 8;
    settings.compressionLevel = 6;
    vx::WritePngFile(name.c_str(), kWidth, kHeight, Picture().data(), settings);
  }
};

template <>
struct ImporterCase<vx::JpegImageImportCreator> {
  using Reader = vx::JpegReader;
  static constexpr const char* kExtension = ".jpg";
  static constexpr bool kCountsFrames = false;
  // JPEG stores no alpha, so the depth is 0 although Picture() supplies a fourth byte for each
  // pixel.
  static constexpr LONG kAlphaDeep = 0;
  static constexpr vx::ColorType kColorType = vx::ColorType::Rgb;  // YCbCr as stored
  static void Write(const std::u16string& name) {
    vx::WriteJpegFile(name.c_str(), kWidth, kHeight, Picture().data(), vx::JpegEncoderParams{});
  }
};

template <>
struct ImporterCase<vx::WebpImageImportCreator> {
  using Reader = vx::WebpReader;
  static constexpr const char* kExtension = ".webp";
  static constexpr bool kCountsFrames = true;  // animations
  static constexpr tagVXT_FRAME_KIND kFrameKind = VXT_FRAMES_ANIMATION;
  static constexpr LONG kAlphaDeep = 8;
  // The file need not give Picture() back exactly: the suite compares an import with what the
  // format's reader makes of the same file, never with Picture() itself.
  static void Write(const std::u16string& name) {
    vx::WriteWebpFile(name.c_str(), kWidth, kHeight, Picture().data(), {75, 1, 4});
  }
};

template <>
struct ImporterCase<vx::GifImageImportCreator> {
  using Reader = vx::GifReader;
  static constexpr const char* kExtension = ".gif";
  static constexpr bool kCountsFrames = true;
  static constexpr tagVXT_FRAME_KIND kFrameKind = VXT_FRAMES_ANIMATION;
  static constexpr LONG kAlphaDeep = 0;
  // Unlike the other cases this one does not use Picture(): a GIF holds palette indices, so the
  // file is put together from a colour table and an index pattern by the test support code.
  static void Write(const std::u16string& name) {
    vxtest::GifPicture p;
    p.width = kWidth;
    p.height = kHeight;
    p.globalMap = vxtest::ColourTable(8);
    // The single frame starts at 0, 0 and has the size of the screen, so the whole 3 x 2 picture
    // comes from it. The 8 given to Indices matches the 8 given to ColourTable; change the two
    // together so that the indices stay inside the table.
    p.frames.push_back({0, 0, kWidth, kHeight, false, {}, -1, vxtest::Indices(kWidth, kHeight, 8)});
    vxtest::WriteFileBytes(std::filesystem::path(std::u16string_view(name)), vxtest::WriteGif(p));
  }
};

template <>
struct ImporterCase<vx::TiffImageImportCreator> {
  using Reader = vx::TiffReader;
  static constexpr const char* kExtension = ".tif";
  static constexpr bool kCountsFrames = true;
  // The kind differs from that of WebP and GIF, so the frames test also catches an importer that
  // reports the same kind whatever its format.
  static constexpr tagVXT_FRAME_KIND kFrameKind = VXT_FRAMES_PAGES;
  static constexpr LONG kAlphaDeep = 8;
  static constexpr vx::ColorType kColorType = vx::ColorType::Rgba;
  static void Write(const std::u16string& name) {
    vx::WriteTiffFile(name.c_str(), kWidth, kHeight, Picture().data(), vx::TiffSettings{}, nullptr);
  }
};

// GoogleTest builds a new fixture for each test and type, so each run gets its own temporary
// directory and a newly written good file, and nothing one test does to its file reaches another.
template <class Creator>
class ImporterContract : public ::testing::Test {
 protected:
  using Case = ImporterCase<Creator>;

  // The initialiser of good_ uses dir_, which must therefore be constructed first. The body then
  // writes the file, so it exists before a test body starts.
  ImporterContract() : good_(vxtest::Wide(dir_ / (std::string("good") + Case::kExtension))) {
    Case::Write(good_);
  }

  // Create through a fresh creator; a failure must leave the out pointer as it was.
  comrt::ComPtr<IZUZavezImport> Create(const std::u16string& name, HRESULT* result) {
    // The creator is a temporary that gives up its reference at the end of this statement. The
    // returned image is therefore used after the caller's hold on its creator has gone, and must
    // not depend on it.
    return vxtest::CreateImage(vxtest::MakeImportCreator<Creator>().Get(), name, result);
  }
  comrt::ComPtr<IZUZavezImport> CreateGood() {
    // Starts as a failure code, so a call that never stored its result would not pass for S_OK.
    // The check below is an EXPECT because ASSERT macros return without a value and cannot be used
    // in a function that returns one; callers must test the pointer themselves before using it.
    HRESULT hr = E_UNEXPECTED;
    auto image = Create(good_, &hr);
    EXPECT_EQ(hr, S_OK);
    return image;
  }

  // Keep this declared before good_: members are initialised in the order of declaration, whatever
  // order the constructor lists, and good_ is built from this directory.
  vxtest::TempDir dir_;
  std::u16string good_;
};

using Importers = ::testing::Types<vx::BitmapImageImportCreator, vx::TargaImageImportCreator,
                                   vx::PngImageImportCreator, vx::JpegImageImportCreator,
                                   vx::WebpImageImportCreator, vx::GifImageImportCreator,
                                   vx::TiffImageImportCreator>;
// Each TYPED_TEST of the suite runs once for each type in the list, so a new importer needs an
// entry there and its own ImporterCase, and no new test code.
TYPED_TEST_SUITE(ImporterContract, Importers);

TYPED_TEST(ImporterContract, AGoodFileGivesItsSizeAndAlphaDepth) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  // The values start at -1, so a getter that answered S_OK without writing would fail. Separate
  // variables for GetDimensions and for the single getters keep one call from covering for the
  // other.
  LONG w = -1, h = -1, width = -1, height = -1, alpha = -1;
  EXPECT_EQ(image->GetDimensions(&w, &h), S_OK);
  EXPECT_EQ(image->GetWidth(&width), S_OK);
  EXPECT_EQ(image->GetHeight(&height), S_OK);
  EXPECT_EQ(image->GetAlphaDeep(&alpha), S_OK);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_EQ(alpha, TestFixture::Case::kAlphaDeep);
  // Each of the two pointers is null in turn, so checking only one of them is not enough to pass.
  EXPECT_EQ(image->GetDimensions(nullptr, &h), E_POINTER);
  EXPECT_EQ(image->GetDimensions(&w, nullptr), E_POINTER);
  EXPECT_EQ(image->GetWidth(nullptr), E_POINTER);
  EXPECT_EQ(image->GetHeight(nullptr), E_POINTER);
  EXPECT_EQ(image->GetAlphaDeep(nullptr), E_POINTER);
}

TYPED_TEST(ImporterContract, ImportGivesWhatTheReaderReads) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  // The reader decodes the same file independently of the importer object, which gives lossy
  // formats an exact reference too: both sides must come to the same bytes, even where these
  // differ from the pixels first written.
  const vxtest::ReadOutcome read =
      vxtest::ReadWith<typename TestFixture::Case::Reader>(this->good_);
  ASSERT_TRUE(read.read);
  // The 0xCD filling makes bytes that Import leaves unwritten show up as differences, where a
  // zeroed buffer could hide them behind black or transparent pixels.
  Bytes buffer(read.buffer.size(), 0xCD);
  EXPECT_EQ(image->Import(buffer.data(), static_cast<LONG>(buffer.size())), S_OK);
  EXPECT_TRUE(vxtest::SameBytes(buffer, read.buffer));
}

TYPED_TEST(ImporterContract, RefusedFilesFailCreateWithEFail) {
  const fs::path text = this->dir_ / (std::string("text") + TestFixture::Case::kExtension);
  const std::string words = "not a picture at all\n";
  vxtest::WriteFileBytes(text, Bytes(words.begin(), words.end()));
  // Counted after the text file has been written, so the comparison at the end concerns the Create
  // calls alone: a refused file must not stay open.
  const size_t before = vxtest::OpenFileCount();
  // Three kinds of refusal: a file with the right extension and the wrong content, a path that
  // does not exist, and a directory. All must give the same E_FAIL.
  for (const fs::path& path : {text, this->dir_ / "missing", this->dir_.path()}) {
    SCOPED_TRACE(path.string());
    HRESULT hr = S_OK;
    EXPECT_FALSE(this->Create(vxtest::Wide(path), &hr));
    EXPECT_EQ(hr, E_FAIL);
  }
  auto creator = vxtest::MakeImportCreator<TypeParam>();
  // This address is only compared, never dereferenced. The creator is called directly here because
  // the test has to see the raw out pointer, which must still hold this value after the failure.
  auto* const untouched = reinterpret_cast<IZUZavezImport*>(0xdeadbeef);
  IZUZavezImport* image = untouched;
  EXPECT_EQ(creator->Create(nullptr, &image), E_FAIL);
  EXPECT_EQ(image, untouched);
  // The name is that of the good file, so the null out pointer is the only thing wrong with the
  // next call. It gives E_POINTER, whereas a null name gives E_FAIL.
  comrt::Bstr name(this->good_);
  EXPECT_EQ(creator->Create(name.Get(), nullptr), E_POINTER);
  EXPECT_EQ(vxtest::OpenFileCount(), before);
}

TYPED_TEST(ImporterContract, ImportNeedsAWholeBufferAndWritesNothingOtherwise) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  const LONG size = kWidth * kHeight * 4;
  Bytes buffer(size, 0xAB);
  EXPECT_EQ(image->Import(nullptr, size), E_FAIL);
  // One byte short, 23 instead of 24, tests the exact limit. The -1 below matters because a
  // negative length converted to an unsigned type would look like an enormous buffer.
  EXPECT_EQ(image->Import(buffer.data(), size - 1), E_FAIL);
  EXPECT_EQ(image->Import(buffer.data(), -1), E_FAIL);
  EXPECT_TRUE(vxtest::SameBytes(buffer, Bytes(size, 0xAB)));
  EXPECT_EQ(image->Import(buffer.data(), size), S_OK);  // the refusals used nothing up
}

TYPED_TEST(ImporterContract, SecondImportFailsAndLeavesTheBufferAlone) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  const LONG size = kWidth * kHeight * 4;
  Bytes buffer(size);
  EXPECT_EQ(image->Import(buffer.data(), size), S_OK);
  // A second buffer with a known filling: had the first one been used again, a repeated import
  // would write the same pixels and go unnoticed.
  Bytes again(size, 0xAB);
  EXPECT_EQ(image->Import(again.data(), size), E_FAIL);
  EXPECT_TRUE(vxtest::SameBytes(again, Bytes(size, 0xAB)));
}

TYPED_TEST(ImporterContract, HoldsItsFileFromCreateToTheLastRelease) {
  const size_t before = vxtest::OpenFileCount();
  for (bool imported : {false, true}) {
    SCOPED_TRACE(imported ? "imported" : "never imported");
    auto image = this->CreateGood();
    ASSERT_TRUE(image);
    // Exactly one more open file than before: the importer must neither close its file after
    // reading the header nor open it a second time.
    EXPECT_EQ(vxtest::OpenFileCount(), before + 1);
    if (imported) {
      Bytes buffer(kWidth * kHeight * 4);
      EXPECT_EQ(image->Import(buffer.data(), static_cast<LONG>(buffer.size())), S_OK);
    }
    // Detach hands over the reference without releasing it, so the count that Release returns can
    // be checked. Zero shows that this was the last reference, and that neither Create nor Import
    // left an extra one behind.
    EXPECT_EQ(image.Detach()->Release(), 0u);
    EXPECT_EQ(vxtest::OpenFileCount(), before);
  }
}

TYPED_TEST(ImporterContract, AnswersItsInterfaceAndTheMarshaler) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  for (const IID* iid : {&IID_IZUZavezImport, &IID_IUnknown, &IID_IMarshal}) {
    void* p = nullptr;
    EXPECT_EQ(image->QueryInterface(*iid, &p), S_OK);
    // A successful QueryInterface adds a reference that the caller must release. The cast holds
    // for all three identifiers because a COM interface pointer can be used as an IUnknown
    // pointer.
    if (p != nullptr) static_cast<IUnknown*>(p)->Release();
  }
  for (const IID* iid : {&IID_IZUZavezExport, &IID_IZUZavezExportMetadata}) {
    // Starts as a non-null value so that the check below proves that a refused QueryInterface sets
    // the pointer to null, as COM requires.
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(image->QueryInterface(*iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
}

// Every importer answers the scaled import: a request at or above the stored size changes
// nothing, a smaller one gives a size between the request and the stored size, which Import
// then fills and checks its buffer against, while the getters keep the stored size; requests
// after Import and bad arguments are refused. An importer that keeps the stored size delivers
// what its reader reads.
TYPED_TEST(ImporterContract, ScaledImportDeliversTheSizeItAnswers) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  comrt::ComPtr<IZUZavezScaledImport> scaled;
  ASSERT_EQ(image->QueryInterface(IID_IZUZavezScaledImport, scaled.PutVoid()), S_OK);
  LONG w = -1, h = -1;
  EXPECT_EQ(scaled->GetDeliveredSize(&w, &h), S_OK);
  EXPECT_EQ(std::pair(w, h), std::pair(LONG{kWidth}, LONG{kHeight}));
  // A request of 30 x 20 for a stored 3 x 2 succeeds and answers 3 x 2: the importer does not
  // enlarge.
  EXPECT_EQ(scaled->RequestSize(kWidth * 10, kHeight * 10, &w, &h), S_OK);
  EXPECT_EQ(std::pair(w, h), std::pair(LONG{kWidth}, LONG{kHeight}));
  EXPECT_EQ(scaled->RequestSize(0, 1, &w, &h), E_INVALIDARG);
  EXPECT_EQ(scaled->RequestSize(1, -1, &w, &h), E_INVALIDARG);
  EXPECT_EQ(scaled->RequestSize(1, 1, nullptr, &h), E_POINTER);
  EXPECT_EQ(scaled->GetDeliveredSize(&w, nullptr), E_POINTER);
  // The smallest valid request. How far an importer goes down is its own choice, so the test
  // accepts any size from 1 x 1 to 3 x 2 and takes the answer as the size for the rest of the
  // test.
  ASSERT_EQ(scaled->RequestSize(1, 1, &w, &h), S_OK);
  EXPECT_TRUE(w >= 1 && w <= kWidth && h >= 1 && h <= kHeight) << w << " x " << h;
  LONG gotW = -1, gotH = -1;
  EXPECT_EQ(scaled->GetDeliveredSize(&gotW, &gotH), S_OK);
  EXPECT_EQ(std::pair(gotW, gotH), std::pair(w, h));
  EXPECT_EQ(image->GetDimensions(&gotW, &gotH), S_OK);
  EXPECT_EQ(std::pair(gotW, gotH), std::pair(LONG{kWidth}, LONG{kHeight}));
  // The buffer follows the delivered size and not the stored one: 4 bytes if the importer answers
  // 1 x 1, 24 if it keeps 3 x 2. One byte less must be refused, and that refusal must not use up
  // the object's one import.
  const LONG size = w * h * 4;
  Bytes buffer(size, 0xAB);
  EXPECT_EQ(image->Import(buffer.data(), size - 1), E_FAIL);
  EXPECT_EQ(image->Import(buffer.data(), size), S_OK);
  // Only an importer that kept the stored size can be compared with its reader, which reads at
  // full size. For a smaller delivery the test checks the sizes and results but not the pixels.
  if (w == kWidth && h == kHeight) {
    const vxtest::ReadOutcome read =
        vxtest::ReadWith<typename TestFixture::Case::Reader>(this->good_);
    ASSERT_TRUE(read.read);
    EXPECT_TRUE(vxtest::SameBytes(buffer, read.buffer));
  }
  // The same request succeeded before Import, so the failure comes from its being made too late
  // and not from its arguments.
  EXPECT_EQ(scaled->RequestSize(1, 1, &w, &h), E_FAIL);
}

// The formats that hold several frames answer the frames interface on the same object; a file
// of one frame counts one, and the kind says an animation's frames from a document's pages.
// The others do not answer it.
TYPED_TEST(ImporterContract, AnswersTheFramesInterfaceWhereItsFormatHoldsFrames) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  comrt::ComPtr<IZUZavezImageFrames> frames;
  const HRESULT hr = image->QueryInterface(IID_IZUZavezImageFrames, frames.PutVoid());
  // The branch has to be chosen at compile time: the other one names kFrameKind, which formats
  // without frames do not define. The return means that the checks after the if run only for
  // formats that hold frames.
  if constexpr (!TestFixture::Case::kCountsFrames) {
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_FALSE(frames);
    return;
  } else {
    ASSERT_EQ(hr, S_OK);
    auto kind = static_cast<tagVXT_FRAME_KIND>(-1);
    EXPECT_EQ(frames->GetFrameKind(&kind), S_OK);
    EXPECT_EQ(kind, TestFixture::Case::kFrameKind);
    EXPECT_EQ(frames->GetFrameKind(nullptr), E_POINTER);
  }
  LONG count = -1;
  EXPECT_EQ(frames->GetFrameCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(frames->GetFrameCount(nullptr), E_POINTER);
  // COM identity is decided on IUnknown: one object must give the same IUnknown pointer through
  // whichever interface it is asked. The frames and image pointers themselves may differ even on
  // one object, so comparing those would prove nothing.
  comrt::ComPtr<IUnknown> a, b;
  ASSERT_EQ(frames->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
  ASSERT_EQ(image->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
}

// The importers that answer IZUZavezImageMetadata.
template <class Creator>
class MetadataImporterContract : public ImporterContract<Creator> {};
using MetadataImporters = ::testing::Types<vx::BitmapImageImportCreator,
                                           vx::TargaImageImportCreator, vx::PngImageImportCreator,
                                           vx::JpegImageImportCreator, vx::TiffImageImportCreator>;
// A separate suite over a shorter list. The derived fixture inherits the good file, CreateGood and
// Case, and the tests of the base suite are not run again for it.
TYPED_TEST_SUITE(MetadataImporterContract, MetadataImporters);

// The metadata interface is the same object: it leads back to the importer.
TYPED_TEST(MetadataImporterContract, AnswersTheMetadataInterfaceOnTheSameObject) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  comrt::ComPtr<IZUZavezImageMetadata> metadata;
  ASSERT_EQ(image->QueryInterface(IID_IZUZavezImageMetadata, metadata.PutVoid()), S_OK);
  comrt::ComPtr<IUnknown> a, b;
  ASSERT_EQ(metadata->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
  ASSERT_EQ(image->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
}

// Of the second module's importers WebP answers both metadata interfaces and GIF neither; a
// host carries on without.
TEST(ForeignImporterContract, TheWebpImporterAnswersTheMetadataInterfacesAndTheGifOneNot) {
  vxtest::TempDir dir;
  const std::u16string webp = vxtest::Wide(dir / "a.webp");
  ImporterCase<vx::WebpImageImportCreator>::Write(webp);
  const std::u16string gif = vxtest::Wide(dir / "a.gif");
  ImporterCase<vx::GifImageImportCreator>::Write(gif);
  // Both tuples must have the same type for the braced list to be deduced, so a row added here
  // needs a name, a creator pointer and a bool in this order. The list holds the creators until
  // the loop ends.
  for (const auto& [name, creator, answers] :
       {std::tuple{webp, vxtest::MakeImportCreator<vx::WebpImageImportCreator>(), true},
        std::tuple{gif, vxtest::MakeImportCreator<vx::GifImageImportCreator>(), false}}) {
    HRESULT hr = E_FAIL;
    auto image = vxtest::CreateImage(creator.Get(), name, &hr);
    ASSERT_TRUE(image);
    for (const IID* iid : {&IID_IZUZavezImageMetadata, &IID_IZUZavezImageMetadataEx}) {
      // For GIF the pointer must change from this value to null. For WebP it must become a real
      // interface pointer, whose reference is released below.
      void* p = reinterpret_cast<void*>(0xdeadbeef);
      EXPECT_EQ(image->QueryInterface(*iid, &p), answers ? S_OK : E_NOINTERFACE);
      EXPECT_EQ(p != nullptr, answers);
      if (p != nullptr) static_cast<IUnknown*>(p)->Release();
    }
    // Neither holds CMYK samples.
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(image->QueryInterface(IID_IZUZavezImportColor, &p), E_NOINTERFACE);
  }
}

// The writers' files carry no metadata: the facts of an 8-bit file, no resolution, orientation
// 1, no blocks, before and after the import alike.
TYPED_TEST(MetadataImporterContract, AFileWithoutMetadataStatesItsFactsAlone) {
  auto image = this->CreateGood();
  ASSERT_TRUE(image);
  // The order false, true matters: both passes use one object, which can be imported once, so the
  // state before Import has to be examined first.
  for (bool imported : {false, true}) {
    SCOPED_TRACE(imported ? "after Import" : "before Import");
    if (imported) {
      Bytes buffer(kWidth * kHeight * 4);
      ASSERT_EQ(image->Import(buffer.data(), static_cast<LONG>(buffer.size())), S_OK);
    }
    const vxtest::AskedMetadata asked = vxtest::AskMetadata(image.Get());
    ASSERT_TRUE(asked.answered);
    EXPECT_EQ(asked.facts.bitsPerChannel, 8);
    EXPECT_EQ(asked.facts.colorType, TestFixture::Case::kColorType);
    EXPECT_FALSE(asked.facts.interlaced);
    EXPECT_EQ(asked.facts.paletteEntries, 0);
    EXPECT_TRUE(asked.metadata.Empty());
    EXPECT_EQ(asked.orientation, 1);
  }
  comrt::ComPtr<IZUZavezImageMetadata> m;
  ASSERT_EQ(image->QueryInterface(IID_IZUZavezImageMetadata, m.PutVoid()), S_OK);
  LONG value = 0;
  BYTE* data = nullptr;
  // GetFacts treats its outputs as optional and succeeds even when all four are null, while the
  // getters below refuse a null pointer. The null stands in the first place, in the second or in
  // both, so a check of one argument alone is not enough.
  EXPECT_EQ(m->GetFacts(nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(m->GetResolution(nullptr, &value), E_POINTER);
  EXPECT_EQ(m->GetOrientation(nullptr), E_POINTER);
  EXPECT_EQ(m->GetIccProfile(&data, nullptr), E_POINTER);
  EXPECT_EQ(m->GetExif(nullptr, &value), E_POINTER);
  EXPECT_EQ(m->GetXmp(nullptr, nullptr), E_POINTER);
}

// Only a BMP header can state a negative width; the importer refuses it at Import, before its
// reader is asked for rows.
TEST(BitmapImporter, ANegativeWidthFailsImport) {
  vxtest::TempDir dir;
  // A row of 4 pixels at 24 bits takes 12 bytes, already a multiple of four, so it needs no
  // padding. The header is first made for a valid 4 x 1 picture, and then only the sign of its
  // width is changed.
  vx::BitmapInfoHeader info = vx::MakeBitmapInfoHeader(4, 1, 24);
  info.biWidth = -4;
  uint8_t fileHeader[vx::kBitmapFileHeaderSize];
  vx::MakeBitmapFileHeader(info).Serialize(fileHeader);
  uint8_t infoHeader[vx::kBitmapInfoHeaderSize];
  info.Serialize(infoHeader);
  // The 16 zero bytes after the headers are more than the 12 of the one row, so Import cannot be
  // failing for want of pixel data.
  Bytes file(vx::kBitmapHeadersSize + 16, 0);
  std::copy(std::begin(fileHeader), std::end(fileHeader), file.begin());
  // The info header follows the file header directly, which is where a BMP reader expects it.
  std::copy(std::begin(infoHeader), std::end(infoHeader), file.begin() + sizeof fileHeader);
  vxtest::WriteFileBytes(dir / "negative.bmp", file);
  HRESULT hr = E_UNEXPECTED;
  auto image = vxtest::CreateImage(vxtest::MakeImportCreator<vx::BitmapImageImportCreator>().Get(),
                                   vxtest::Wide(dir / "negative.bmp"), &hr);
  // Create accepts the file, and the getter passes on the width of -4 as stored, so a caller that
  // computes a buffer size from it has to allow for a negative value.
  ASSERT_EQ(hr, S_OK);
  LONG w = 0, h = 0;
  EXPECT_EQ(image->GetDimensions(&w, &h), S_OK);
  EXPECT_EQ(w, -4);
  uint8_t pixel[16] = {};
  // The buffer holds the 4 * 1 * 4 = 16 bytes a picture of width 4 would need. With the stored
  // width the product is -16, which both 16 and 0 exceed, so a plain comparison of the sizes would
  // not refuse either call.
  EXPECT_EQ(image->Import(pixel, sizeof pixel), E_FAIL);
  EXPECT_EQ(image->Import(nullptr, 0), E_FAIL);
}

}  // namespace
