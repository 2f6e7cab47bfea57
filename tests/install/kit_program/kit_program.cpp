// A program built with nothing but `pkg-config --cflags --libs vximgio-kit` against an
// installed kit: the kit's headers compile and its archive links, Little CMS included.
#include <cstdio>

#include "core/checked.h"
#include "core/metadata/color_transform.h"
#include "platform/wide_name.h"

int main() {
  // No profile makes no transform; the call still reaches Little CMS.
  const bool refused = vx::ColorTransform::ToSrgb(vx::Bytes{}, vx::PixelLayout::Bgra) == nullptr;
  const bool named = vx::WideToUtf8(vx::Utf8ToWide("caf\xC3\xA9").c_str()) == "caf\xC3\xA9";
  if (!refused || !named || vx::CheckedMul<int>(6, 7) != 42) return 1;
  std::puts("kit: headers and archive in order");
  return 0;
}
