#!/usr/bin/env bash
# Converts a folder of large photos PNG -> JPEG and JPEG -> PNG with vximgio and with its
# peers (ImageMagick, vips, Pillow), the same files in the same run, and prints images per
# second, the ratio of vximgio to each peer, and how vximgio scales from 1 to N jobs.
#
#   bench/convert/run_convert_bench.sh [COUNT] [SIZE] [JOBS]     (default 32 4096 nproc)
#
# JPEG quality 75 and PNG compression level 6 with adaptive row filters everywhere. Peers get
# the same number of processes (xargs -P / a process pool). From a JPEG every tool writes RGB
# PNG (vximgio's automatic colour type); the "-rgba" rows have every tool, vximgio with
# colortype=rgba, write RGBA (colour type 6), as vximgio wrote every PNG before.
# Needs `scripts/setup --bench` and a built command. VXIMGIO_BASELINE=PATH also times another
# build of the command (an earlier one, say) on the same files in the same run, with its own
# registry, so that a change can be seen to cost nothing. BENCH_JSON=FILE also writes the
# figures there in the layout of Google Benchmark's JSON (a "context" and one "benchmarks"
# entry per run, named JOB/TOOL, real_time in seconds per image), which bench/plot.py reads.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-32}
size=${2:-4096}
jobs=${3:-$(nproc)}
vximgio=${VXIMGIO:-$root/build/release/bin/vximgio}
baseline=${VXIMGIO_BASELINE:-}
python=/usr/bin/python3
work=${BENCH_DIR:-/dev/shm/vximgio-convert-bench}
mkdir -p "$work"
export COMRT_REGISTRY="$work/registry.db"

echo "making $count photos of ${size}x${size} in $work/png" >&2
$python "$root/bench/convert/make_photos.py" "$work/png" "$count" "$size"
"$vximgio" convert "$work"/png/*.png -d "$work/jpg" -t jpg --set quality=75 --overwrite --jobs "$jobs" >/dev/null

seconds() {  # command... → elapsed seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

declare -A rate
json_runs=()
json_name() {  # label → JOB/TOOL: vximgio-png2jpg → png2jpg/vximgio, vips-rgba-jpg2png → jpg2png_rgba/vips
  local label=$1
  if [[ $label == vximgio-jobs-* ]]; then
    echo "scaling_jobs_${label#vximgio-jobs-}/vximgio"
    return
  fi
  local job=${label##*-} tool=${label%-*}
  if [[ $tool == *-rgba ]]; then
    job=${job}_rgba
    tool=${tool%-rgba}
  fi
  echo "$job/$tool"
}
json_run() {  # name, seconds, megabytes out
  json_runs+=("$(printf '{"name": "%s", "run_type": "iteration", "iterations": %d, "real_time": %.6f, "time_unit": "s", "images_per_second": %.4f, "megabytes_out": %s}' \
    "$1" "$count" "$(echo "$2 / $count" | bc -l)" "$(echo "$count / $2" | bc -l)" "$3")")
}
run() {  # label, command...
  local label=$1
  shift
  local out="$work/out-$label"
  rm -rf "$out"
  mkdir -p "$out"
  local t mb
  t=$(seconds "$@")
  rate[$label]=$(echo "$count / $t" | bc -l)
  mb=$(du -sm "$out" | cut -f1)
  rm -rf "$out"  # measured: a run of many large photos then fits in memory
  printf '%-28s %8.2f s %8.2f images/s %8.1f MB out\n' "$label" "$t" "${rate[$label]}" "$mb"
  json_run "$(json_name "$label")" "$t" "$mb"
  return 0
}

for direction in png2jpg jpg2png; do
  if [[ $direction == png2jpg ]]; then src="$work/png"; ext=jpg; else src="$work/jpg"; ext=png; fi
  echo "== $direction, $count images, $jobs jobs"
  if [[ $ext == jpg ]]; then set=(--set quality=75); else set=(--set level=6); fi
  run "vximgio-$direction" "$vximgio" convert "$src"/* -d "$work/out-vximgio-$direction" -t $ext \
    "${set[@]}" --overwrite --jobs "$jobs"
  if [[ -n "$baseline" ]]; then
    run "baseline-$direction" env COMRT_REGISTRY="$work/baseline-registry.db" "$baseline" convert \
      "$src"/* -d "$work/out-baseline-$direction" -t $ext "${set[@]}" --overwrite --jobs "$jobs"
  fi
  if [[ -x /usr/bin/convert ]]; then
    run "imagemagick-$direction" bash -c "ls '$src'/* | xargs -P $jobs -I{} sh -c \
      '/usr/bin/convert \"{}\" -quality 75 -define png:compression-level=6 \"$work/out-imagemagick-$direction/\$(basename \"{}\" | sed s/\\\\..*//).$ext\"'"
  fi
  if command -v vips >/dev/null; then
    # filter=all: the adaptive row filters that libpng, Pillow and ImageMagick use by default.
    opts=$([[ $ext == jpg ]] && echo "[Q=75]" || echo "[compression=6,filter=all]")
    run "vips-$direction" bash -c "ls '$src'/* | xargs -P $jobs -I{} sh -c \
      'vips copy \"{}\" \"$work/out-vips-$direction/\$(basename \"{}\" | sed s/\\\\..*//).$ext$opts\"'"
  fi
  if $python -c 'import PIL' 2>/dev/null; then
    run "pillow-$direction" $python "$root/bench/convert/pillow_convert.py" "$src" "$work/out-pillow-$direction" $ext "$jobs"
  fi
  if [[ $direction == jpg2png ]]; then
    # Everyone writing PNG with alpha (colour type 6), as vximgio does with colortype=rgba and
    # did for every file before it wrote the colour type a picture needs.
    run "vximgio-rgba-$direction" "$vximgio" convert "$src"/* -d "$work/out-vximgio-rgba-$direction" \
      -t $ext "${set[@]}" --set colortype=rgba --overwrite --jobs "$jobs"
    [[ -x /usr/bin/convert ]] && run "imagemagick-rgba-$direction" bash -c "ls '$src'/* | xargs -P $jobs -I{} sh -c \
      '/usr/bin/convert \"{}\" -alpha opaque -define png:color-type=6 -define png:compression-level=6 \"$work/out-imagemagick-rgba-$direction/\$(basename \"{}\" | sed s/\\\\..*//).png\"'"
    command -v vips >/dev/null && run "vips-rgba-$direction" bash -c "ls '$src'/* | xargs -P $jobs -I{} sh -c \
      'vips bandjoin_const \"{}\" \"$work/out-vips-rgba-$direction/\$(basename \"{}\" | sed s/\\\\..*//).png[compression=6,filter=all]\" 255'"
    run "pillow-rgba-$direction" $python "$root/bench/convert/pillow_convert.py" "$src" "$work/out-pillow-rgba-$direction" png-rgba "$jobs"
  fi
  for peer in baseline imagemagick vips pillow imagemagick-rgba vips-rgba pillow-rgba; do
    ours=vximgio-$direction
    [[ $peer == *-rgba ]] && ours=vximgio-rgba-$direction
    if [[ -n "${rate[$peer-$direction]:-}" && -n "${rate[$ours]:-}" ]]; then
      printf '  vximgio / %-17s %6.2f\n' "$peer" "$(echo "${rate[$ours]} / ${rate[$peer-$direction]}" | bc -l)"
    fi
  done
done

echo "== vximgio scaling, png2jpg"
for n in $(printf '%s\n' 1 2 4 8 "$jobs" | sort -nu); do
  [[ $n -le $jobs ]] || continue
  run "vximgio-jobs-$n" "$vximgio" convert "$work"/png/* -d "$work/out-vximgio-jobs-$n" -t jpg --overwrite --jobs "$n"
done

if [[ -n "${BENCH_JSON:-}" ]]; then
  {
    printf '{\n  "context": {\n'
    printf '    "date": "%s",\n' "$(date -Iseconds)"
    printf '    "host_name": "%s",\n' "$(hostname)"
    printf '    "cpu_model": "%s",\n' "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
    printf '    "num_cpus": %d,\n' "$(nproc --all)"
    printf '    "cpus_used": "%s",\n' "$(taskset -cp $$ | sed 's/.*: //')"
    printf '    "images": %d,\n    "size": %d,\n    "jobs": %d\n  },\n' "$count" "$size" "$jobs"
    printf '  "benchmarks": [\n'
    for i in "${!json_runs[@]}"; do
      printf '    %s%s\n' "${json_runs[$i]}" "$([[ $i -lt $((${#json_runs[@]} - 1)) ]] && echo ,)"
    done
    printf '  ]\n}\n'
  } > "$BENCH_JSON"
fi
