#!/usr/bin/env bash
# JPEG -> PNG of a batch of photos with vximgio and with ImageMagick, Pillow and vips, the same
# files in the same run, each tool JOBS at a time (vximgio --jobs, xargs -P, a process pool;
# vips and ImageMagick with one thread each), best of ROUNDS. Prints seconds, the output's
# size, and vximgio's speed and size against each peer:
#   default settings (vximgio writes RGB for these opaque photos, libpng's adaptive filters)
#     against ImageMagick and Pillow, which write RGB with adaptive filters by default;
#   vximgio --set filter=none against vips, which writes unfiltered rows by default.
#
#   bench/convert/run_png_batch_bench.sh [COUNT] [WIDTH] [HEIGHT] [JOBS] [ROUNDS]
#                                        (default 24 2048 1536 8 3)
# Needs `scripts/setup --bench` and a built command.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-24}
width=${2:-2048}
height=${3:-1536}
jobs=${4:-8}
rounds=${5:-3}
vximgio=${VXIMGIO:-$root/build/release/bin/vximgio}
python=/usr/bin/python3
work=${BENCH_DIR:-/dev/shm/vximgio-png-batch-bench}
mkdir -p "$work"
export COMRT_REGISTRY="$work/registry.db" XDG_CONFIG_HOME="$work/config"
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1

echo "making $count photos of ${width}x${height} in $work/jpg" >&2
(cd "$root/bench/convert" && $python make_jpegs.py "$work/jpg" "$count" "$width" "$height")
"$vximgio" formats >/dev/null  # registers the module outside the timing

declare -A best size
run() {  # label, command... (the command writes into $work/out-LABEL)
  local label=$1
  shift
  local out="$work/out-$label" t start end
  best[$label]=
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$out"
    mkdir -p "$out"
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z ${best[$label]} ]] || (($(echo "$t < ${best[$label]}" | bc -l))); then
      best[$label]=$t
    fi
  done
  size[$label]=$(du -sb "$out" | cut -f1)
  printf '%-22s %7.3f s %12d bytes\n' "$label" "${best[$label]}" "${size[$label]}"
}
each() {  # command template with IN and OUT, run JOBS at a time over the photos
  ls "$work"/jpg/*.jpg | xargs -P "$jobs" -I{} sh -c "f={}; b=\$(basename \$f .jpg); $1"
}
compare() {  # ours, peer
  printf '  %-12s / %-12s speed %5.2f x, size %5.3f x\n' "$1" "$2" \
    "$(echo "${best[$2]} / ${best[$1]}" | bc -l)" "$(echo "${size[$1]} / ${size[$2]}" | bc -l)"
}

echo "== JPEG -> PNG, $count images, $jobs at a time, best of $rounds"
run vximgio "$vximgio" convert "$work"/jpg/*.jpg -d "$work/out-vximgio" -t png --jobs "$jobs"
run vximgio-none "$vximgio" convert "$work"/jpg/*.jpg -d "$work/out-vximgio-none" -t png \
  --set filter=none --jobs "$jobs"
peers=()
if [[ -x /usr/bin/convert ]]; then
  run imagemagick each "/usr/bin/convert \$f $work/out-imagemagick/\$b.png"
  peers+=(imagemagick)
fi
if $python -c 'import PIL' 2>/dev/null; then
  run pillow $python "$root/bench/convert/pillow_convert.py" "$work/jpg" "$work/out-pillow" png "$jobs"
  peers+=(pillow)
fi
if command -v vips >/dev/null; then
  run vips each "vips copy \$f $work/out-vips/\$b.png"
fi
for peer in "${peers[@]}"; do compare vximgio "$peer"; done
[[ -n ${best[vips]:-} ]] && compare vximgio-none vips
