#!/usr/bin/env bash
# Thumbnails and web sizes: COUNT photo-like 4000 x 3000 JPEGs into 256 x 256 JPEGs and into
# 1920-wide JPEGs with vximgio convert --fit and with vipsthumbnail and ImageMagick's
# -thumbnail, the same files with the same parallelism in the same run; then one 12000 x 9000
# JPEG into 256 x 256, the peak resident memory of vximgio and vipsthumbnail. Prints the
# seconds, images per second and the ratio of vximgio's throughput (and memory) to each peer's.
#
#   bench/fit/run_fit_bench.sh [COUNT] [JOBS] [ROUNDS]     (default 24 8 5; the best round counts)
#
# JPEG quality 75 everywhere. vximgio runs once with --jobs JOBS; each peer runs as JOBS
# processes (xargs -P) sharing the files, so that a peer's start-up is paid JOBS times, not
# COUNT times. Needs `scripts/setup --bench` and a built command.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-24}
jobs=${2:-8}
rounds=${3:-5}
vximgio=${VXIMGIO:-$root/build/release/bin/vximgio}
python=/usr/bin/python3
work=${BENCH_DIR:-/dev/shm/vximgio-fit-bench}
mkdir -p "$work"
export COMRT_REGISTRY="$work/registry.db"
per=$(((count + jobs - 1) / jobs))

echo "making $count photos of 4000x3000 and one of 12000x9000 in $work" >&2
$python "$root/bench/fit/make_jpegs.py" "$work/photos" "$count" 4000 3000
$python "$root/bench/fit/make_jpegs.py" "$work/huge" 1 12000 9000
"$vximgio" --version >/dev/null 2>&1  # registers the modules outside the timed runs

best() {  # command... → the least elapsed seconds of ROUNDS runs
  local least="" start end t
  for ((i = 0; i < rounds; i++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z $least ]] || (($(echo "$t < $least" | bc -l))); then least=$t; fi
  done
  echo "$least"
}

declare -A rate
run() {  # label, output folder, command...
  local label=$1 out=$2
  shift 2
  rm -rf "$out"
  mkdir -p "$out"
  local t
  t=$(best "$@")
  rate[$label]=$(echo "$count / $t" | bc -l)
  printf '%-24s %7.3f s %8.1f images/s  %s\n' "$label" "$t" "${rate[$label]}" \
    "$(ls "$out" | head -1 | xargs -I{} $python -c "from PIL import Image; print('%dx%d' % Image.open('$out/{}').size)")"
}

for size in 256 1920; do
  if [[ $size == 256 ]]; then box=256x256; im=256x256; vips=256x256; else box=1920x; im=1920x; vips=1920x100000; fi
  echo "== $count photos 4000x3000 -> $box, $jobs at a time, best of $rounds"
  out="$work/out-vximgio-$size"
  run "vximgio-$size" "$out" "$vximgio" convert "$work"/photos/*.jpg -d "$out" -t jpg --fit $box \
    --set quality=75 --overwrite --jobs "$jobs"
  out="$work/out-vips-$size"
  run "vipsthumbnail-$size" "$out" bash -c "ls '$work'/photos/*.jpg | xargs -P $jobs -n $per \
    vipsthumbnail -s $vips -o '$out/%s.jpg[Q=75]'"
  out="$work/out-imagemagick-$size"
  run "imagemagick-$size" "$out" bash -c "ls '$work'/photos/*.jpg | xargs -P $jobs -n $per \
    mogrify -path '$out' -thumbnail $im -quality 75"
  for peer in vipsthumbnail imagemagick; do
    printf '  vximgio / %-14s %6.2f x throughput\n' "$peer" \
      "$(echo "${rate[vximgio-$size]} / ${rate[$peer-$size]}" | bc -l)"
  done
done

echo "== one 12000x9000 JPEG -> 256x256, peak resident memory"
huge="$work/huge/photo00.jpg"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ours=$(peak "$vximgio" convert "$huge" -o "$work/huge-vximgio.jpg" --fit 256x256 --overwrite)
theirs=$(peak vipsthumbnail "$huge" -s 256x256 -o "$work/huge-vips.jpg[Q=75]")
printf '%-24s %8.1f MB\n' vximgio "$(echo "$ours / 1024" | bc -l)"
printf '%-24s %8.1f MB\n' vipsthumbnail "$(echo "$theirs / 1024" | bc -l)"
printf '  vximgio / vipsthumbnail  %6.2f x memory\n' "$(echo "$ours / $theirs" | bc -l)"
