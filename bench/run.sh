#!/usr/bin/env bash
# Runs every benchmark natively and in wasm, in one go, so the figures compare within one run.
#   bench/run.sh [filter]      (filter: a substring of benchmark names)
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-}
ninja -C build/native glyptane-bench >/dev/null
ninja -C build/wasm bench.wasm engine-bench.wasm decimate-bench.wasm boolean-bench.wasm core.wasm >/dev/null
echo "== native (Google Benchmark)"
build/bin/glyptane-bench --benchmark_filter="${filter:-.}" --benchmark_min_time=0.5
echo
echo "== wasm (Node $(node --version))"
# Node 20 sometimes dies with SIGSEGV or SIGBUS while leaving, after the wasm benchmark program has
# returned and printed every result (seen after the largest benchmarks; never in the test programs).
# Such a death is reported and the run goes on; any other failure stops it.
set +e
node --no-warnings tools/run-wasm.mjs build/wasm/bench/bench.wasm "$filter"
status=$?
set -e
if [ $status -eq 139 ] || [ $status -eq 135 ]; then
    echo "(node died with signal $((status - 128)) after the last printed result)"
elif [ $status -ne 0 ]; then
    exit $status
fi
for script in bench/*.mjs; do
    echo
    echo "== $script"
    node "$script" "$filter"
done
