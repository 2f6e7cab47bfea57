#!/usr/bin/env bash
# Measures what the README quotes: every Google Benchmark program of the build (median of three
# repetitions) and the batch benchmark (one job), all on one core, so that the figures do not
# depend on how many cores the machine has. Keeps their JSON in bench/results/ and draws the
# charts from it with bench/plot.py.
#
#   bench/run_benchmarks.sh [CORE]      (default the last core; BENCH_IMAGES=16 photos)
#
# Needs `scripts/setup --bench` and build/release built with the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
core=${1:-$(($(nproc) - 1))}
images=${BENCH_IMAGES:-16}
bin=$root/build/release/bin
results=$root/bench/results
mkdir -p "$results"
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1 | tr -d ',')

# Keeps of a program's JSON its context and the medians, one line each: what plot.py reads.
trim() {
  python3 - "$1" <<'PYTHON'
import json, sys
path = sys.argv[1]
with open(path) as f:
    document = json.load(f)
medians = [e for e in document["benchmarks"] if e.get("aggregate_name") == "median"]
with open(path, "w") as f:
    f.write('{\n"context": %s,\n"benchmarks": [\n' % json.dumps(document["context"]))
    f.write(",\n".join(json.dumps(e) for e in medians))
    f.write("\n]\n}\n")
PYTHON
}

cd "$bin"  # the JSON names each program as it was started: ./bench_x, no path of this machine
for program in ./bench_*; do
  name=$(basename "$program")
  echo "== $name on core $core" >&2
  taskset -c "$core" "$program" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_context="cpu_model=$model,cpus_used=$core" \
    --benchmark_out="$results/${name#bench_}.json" --benchmark_out_format=json >&2
  trim "$results/${name#bench_}.json"
done
cd "$root"
echo "== batch conversion on core $core" >&2
work=${BENCH_DIR:-/dev/shm/vximgio-bench-$$}
BENCH_DIR=$work BENCH_JSON="$results/convert.json" taskset -c "$core" \
  bench/convert/run_convert_bench.sh "$images" 4096 1 >&2
rm -rf "$work"
python3 "$root/bench/plot.py"
