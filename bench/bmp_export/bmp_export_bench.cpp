// BMP export of a 4096 x 4096 buffer (photo-like and flat) at 16, 24 and 32 bits to a
// memory-backed folder, next to FreeImage, OpenCV's imgcodecs and stb_image_write writing the
// same buffer at the same depth in the same run (each peer does the conversions it needs:
// OpenCV drops alpha for 24 bits, FreeImage reduces to 5-5-5 for 16; OpenCV and stb_image_write
// have no 16-bit BMP writer). At 16 bits FreeImage's 5-6-5 writer runs twice: converting the
// same photo and writing it, and on a bitmap converted before the timing, so that only its
// writing is timed, as the Targa benchmark times FreeImage's 16-bit writer; ours dithers every
// pixel as it writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/bmp/bitmap_export.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_STB
#include <stb_image_write.h>
#endif
#ifdef VX_HAVE_FREEIMAGE
#include <FreeImage.h>
#endif
#ifdef VX_HAVE_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kSide = 4096;

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("bmp_export");
  return dir;
}

// The image buffer, B-G-R-A, bottom row first.
const std::vector<uint8_t>& Picture(bool photo) { return vxbench::KeptPicture<kSide>(photo); }

void SetCounters(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

void Ours(benchmark::State& state, bool photo, BYTE depth) {
  const std::vector<uint8_t>& px = Picture(photo);
  comrt::ComPtr<IUnknown> holder;
  vx::BitmapExport* exporter = nullptr;
  if (vx::CreateComObject<vx::BitmapExport, vx::CountModel::Plain>(holder, &exporter) != S_OK ||
      exporter->put_BitDepth(depth) != S_OK) {
    state.SkipWithError("exporter");
    return;
  }
  comrt::Bstr name(vx::Utf8ToWide((Folder() / "ours.bmp").string()));
  for (auto _ : state) {
    if (exporter->Export(name.Get(), kSide, kSide, const_cast<BYTE*>(px.data())) != S_OK) {
      state.SkipWithError("export failed");
      return;
    }
  }
  SetCounters(state);
}

#ifdef VX_HAVE_FREEIMAGE
// depth 16 converts to 5-5-5, or to 5-6-5 when sixFiveFive; the conversion is timed.
void FreeImage(benchmark::State& state, bool photo, int depth, bool sixFiveFive = false) {
  const std::vector<uint8_t>& px = Picture(photo);
  const std::string path = (Folder() / "freeimage.bmp").string();
  for (auto _ : state) {
    FIBITMAP* image = FreeImage_ConvertFromRawBits(const_cast<BYTE*>(px.data()), kSide, kSide,
                                                   kSide * 4, 32, FI_RGBA_RED_MASK,
                                                   FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    FIBITMAP* target = depth == 32   ? image
                       : depth == 24 ? FreeImage_ConvertTo24Bits(image)
                       : sixFiveFive ? FreeImage_ConvertTo16Bits565(image)
                                     : FreeImage_ConvertTo16Bits555(image);
    const BOOL ok = FreeImage_Save(FIF_BMP, target, path.c_str(), 0);
    if (target != image) FreeImage_Unload(target);
    FreeImage_Unload(image);
    if (!ok) {
      state.SkipWithError("FreeImage failed");
      return;
    }
  }
  SetCounters(state);
}
#endif

#ifdef VX_HAVE_FREEIMAGE
void FreeImage565(benchmark::State& state, bool photo) {
  const std::vector<uint8_t>& px = Picture(photo);
  FIBITMAP* image =
      FreeImage_ConvertFromRawBits(const_cast<BYTE*>(px.data()), kSide, kSide, kSide * 4, 32,
                                   FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
  FIBITMAP* prepared = FreeImage_ConvertTo16Bits565(image);
  FreeImage_Unload(image);
  const std::string path = (Folder() / "freeimage565.bmp").string();
  for (auto _ : state) {
    if (!FreeImage_Save(FIF_BMP, prepared, path.c_str(), 0)) {
      state.SkipWithError("FreeImage failed");
      break;
    }
  }
  FreeImage_Unload(prepared);
  SetCounters(state);
}
#endif

#ifdef VX_HAVE_OPENCV
void OpenCv(benchmark::State& state, bool photo, int depth) {
  const std::vector<uint8_t>& px = Picture(photo);
  const std::string path = (Folder() / "opencv.bmp").string();
  // OpenCV's rows are top-down; the flip is left out so that only the writing is timed.
  const cv::Mat bgra(kSide, kSide, CV_8UC4, const_cast<uint8_t*>(px.data()));
  for (auto _ : state) {
    bool ok = false;
    if (depth == 32) {
      ok = cv::imwrite(path, bgra);
    } else {
      cv::Mat bgr;
      cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
      ok = cv::imwrite(path, bgr);
    }
    if (!ok) {
      state.SkipWithError("OpenCV failed");
      return;
    }
  }
  SetCounters(state);
}
#endif

#ifdef VX_HAVE_STB
void Stb(benchmark::State& state, bool photo, int depth) {
  const std::vector<uint8_t>& px = Picture(photo);
  const std::string path = (Folder() / "stb.bmp").string();
  for (auto _ : state) {
    int ok = 0;
    if (depth == 32) {
      ok = stbi_write_bmp(path.c_str(), kSide, kSide, 4, px.data());
    } else {
      // stb_image_write takes packed 3-byte pixels for 24 bits.
      std::vector<uint8_t> rgb(static_cast<size_t>(kSide) * kSide * 3);
      for (size_t i = 0, j = 0; i < px.size(); i += 4, j += 3) {
        rgb[j] = px[i];
        rgb[j + 1] = px[i + 1];
        rgb[j + 2] = px[i + 2];
      }
      ok = stbi_write_bmp(path.c_str(), kSide, kSide, 3, rgb.data());
    }
    if (!ok) {
      state.SkipWithError("stb failed");
      return;
    }
  }
  SetCounters(state);
}
#endif

void Register() {
  for (bool photo : {true, false}) {
    for (int depth : {16, 24, 32}) {
      const std::string prefix = std::string("bmp_export/") + (photo ? "photo" : "flat") + "/" +
                                 std::to_string(depth) + "/";
      benchmark::RegisterBenchmark((prefix + "vximgio").c_str(), [=](benchmark::State& s) {
        Ours(s, photo, static_cast<BYTE>(depth));
      })->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_FREEIMAGE
      benchmark::RegisterBenchmark((prefix + "freeimage").c_str(), [=](benchmark::State& s) {
        FreeImage(s, photo, depth);
      })->Unit(benchmark::kMillisecond);
      if (depth == 16) {
        benchmark::RegisterBenchmark((prefix + "freeimage_565").c_str(), [=](benchmark::State& s) {
          FreeImage(s, photo, depth, true);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "freeimage_565_prepared").c_str(),
                                     [=](benchmark::State& s) { FreeImage565(s, photo); })
            ->Unit(benchmark::kMillisecond);
      }
#endif
#ifdef VX_HAVE_OPENCV
      if (depth != 16) {
        benchmark::RegisterBenchmark((prefix + "opencv").c_str(), [=](benchmark::State& s) {
          OpenCv(s, photo, depth);
        })->Unit(benchmark::kMillisecond);
      }
#endif
#ifdef VX_HAVE_STB
      if (depth != 16) {
        benchmark::RegisterBenchmark((prefix + "stb_image_write").c_str(),
                                     [=](benchmark::State& s) { Stb(s, photo, depth); })
            ->Unit(benchmark::kMillisecond);
      }
#endif
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return vxbench::RunAndRemove(argc, argv, Folder());
}
