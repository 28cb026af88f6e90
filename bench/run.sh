#!/usr/bin/env bash
# Runs every benchmark natively and in wasm, in one go, so the figures compare within one run.
#   bench/run.sh [filter]      (filter: a substring of benchmark names)
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-}
ninja -C build/native glyptane-bench >/dev/null
ninja -C build/wasm bench.wasm engine-bench.wasm >/dev/null
echo "== native (Google Benchmark)"
build/bin/glyptane-bench --benchmark_filter="${filter:-.}" --benchmark_min_time=0.5
echo
echo "== wasm (Node $(node --version))"
# Node 20 can crash in its concurrent garbage collector while tearing down a process whose wasm memory
# grew large; the benchmarks do not allocate on the JavaScript heap, so one GC thread costs them nothing.
node --no-warnings --single-threaded-gc tools/run-wasm.mjs build/wasm/bench/bench.wasm "$filter"
for script in bench/*.mjs; do
    echo
    echo "== $script"
    node "$script" "$filter"
done
