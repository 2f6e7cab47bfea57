#!/usr/bin/env bash
# usage: tests/install/out_of_tree_modules.sh BUILD_DIR
#
# Installs BUILD_DIR (a plain build of this tree) without its format modules into a temporary
# prefix, then builds each module of modules/ and the example module of examples/module on its
# own against that prefix alone, registers each with the installed comrt-regsvr into a private
# registry and converts files through it with the installed vximgio, reading the results back
# with Pillow. scripts/test runs it; it prints one line a step and fails on the first fault.
# VX_JOBS (default: the number of cores) sets the builds' parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
fail() { echo "out_of_tree_modules: $*" >&2; exit 1; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# The runtime, the first module, the command and the kit; not the modules, whose components
# carry their names.
for component in Unspecified kit; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
for absent in lib/libvximgio-webgif.so lib/libvximgio-tiff.so include/vximgio/vximgio_tiff.h; do
  [[ ! -e "$prefix/$absent" ]] || fail "the prefix holds $absent, which the modules must bring"
done
if grep -rlE '#include <(png|pngconf|jpeglib|jerror|webp/[a-z_]+|tiffio|tiff|gif_lib)\.h>' \
  "$prefix/include/vximgio-kit"; then
  fail "the kit's headers above include a codec library's"
fi
echo "installed the runtime, the first module, the command and the kit alone"

c++ -o "$prefix/kit_program" "$root/tests/install/kit_program/kit_program.cpp" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs vximgio-kit) \
  "-Wl,-rpath,$prefix/lib"
"$prefix/kit_program"

export COMRT_REGISTRY="$prefix/registry.db" XDG_CONFIG_HOME="$prefix/config"
declare -A built
for source in modules/webgif modules/tiff examples/module; do
  name=$(basename "$source")
  cmake -S "$root/$source" -B "$prefix/build-$name" -G Ninja "-DCMAKE_PREFIX_PATH=$prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$prefix/configure-$name.log" ||
    { cat "$prefix/configure-$name.log" >&2; fail "$source does not configure on its own"; }
  # The tree's headers and libraries are nowhere in its build.
  if grep -q -F "$root/" <(grep -hoE '(-I|-isystem )[^ ]+' "$prefix/build-$name/build.ninja" | grep -v -F "$root/$source"); then
    fail "$source's build reaches into the tree"
  fi
  ninja -C "$prefix/build-$name" -j "${VX_JOBS:-$(nproc)}" >"$prefix/build-$name.log" 2>&1 ||
    { tail -30 "$prefix/build-$name.log" >&2; fail "$source does not build on its own"; }
  module=$(find "$prefix/build-$name" -name 'libvximgio-*.so' | head -1)
  [[ -n "$module" ]] || fail "$source built no module"
  exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
  [[ "$exports" == "ComrtModuleResource DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ]] ||
    fail "$module exports $exports"
  "$prefix/bin/comrt-regsvr" "$module" >/dev/null
  built[$name]=$module
  echo "$source: built against the prefix alone and registered ($(basename "$module"))"
done

formats=$("$prefix/bin/vximgio" formats 2>/dev/null)
for format in webp gif tif ppm; do
  grep -q "^$format " <<<"$formats" || fail "vximgio formats does not list $format"
done

# Each written file read back by Pillow holds the picture (PPM without its alpha), and each is
# converted back to PNG through the same module.
work="$prefix/work"
mkdir -p "$work"
convert() { "$prefix/bin/vximgio" convert --quiet "$@" >/dev/null 2>"$work/convert.err" ||
  { cat "$work/convert.err" >&2; fail "vximgio convert $* failed"; }; }
convert "$root/samples/sample.png" -o "$work/out.tif"
convert "$root/samples/sample.png" -o "$work/out.webp" --set lossless=on
convert "$root/samples/sample.png" -o "$work/out.ppm" --set plain=on
[[ $(head -c 2 "$work/out.ppm") == P3 ]] || fail "--set plain=on did not reach the PPM exporter"
for ext in tif webp ppm; do
  convert "$work/out.$ext" -o "$work/back-$ext.png"
done
/usr/bin/python3 - "$root/samples/sample.png" "$work" <<'PY' || fail "a file through the modules does not hold the picture"
import sys
from PIL import Image
source = Image.open(sys.argv[1]).convert("RGBA")
work = sys.argv[2]
for name, mode in [("out.tif", "RGBA"), ("out.webp", "RGBA"), ("out.ppm", "RGB"),
                   ("back-tif.png", "RGBA"), ("back-webp.png", "RGBA"), ("back-ppm.png", "RGB")]:
    got = Image.open(work + "/" + name)
    assert got.size == source.size, (name, got.size)
    assert list(got.convert(mode).getdata()) == list(source.convert(mode).getdata()), name
print("vximgio converted to and from TIFF, WebP and PPM through the modules built out of the tree")
PY
