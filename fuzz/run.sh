#!/usr/bin/env bash
# Builds the fuzz targets (clang-16, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build/fuzz and runs them. Called by ./dev fuzz:
#   ./dev fuzz [TARGET[,TARGET...]|all] [SECONDS]
#                                       run the targets named, or every target (at most FUZZ_JOBS at a
#                                       time, 6 unless set), for SECONDS each (60 unless given)
#   ./dev fuzz merge [TARGET|all]       minimise what the runs found into the committed fuzz/corpus
#   ./dev fuzz list                     the targets
# A run starts from fuzz/corpus/TARGET, the seeds made from the fixtures (fuzz/seeds.mjs) and what earlier
# runs kept (build/fuzz/corpus/TARGET, where new inputs go). A crash, a failed check, a time-out or an
# input needing too much memory is written to build/fuzz/findings/TARGET/; once fixed, it belongs in
# fuzz/regressions/TARGET/ so the ordinary tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
FUZZ_JOBS=${FUZZ_JOBS:-6}
OUT=build/fuzz
TARGETS=(calls project engine-project engine-mesh stl obj build-plan cloud-response)

# Per target: the longest input and the seconds one input may take. Memory: one allocation of more
# than 1 GiB, or a process past 3 GiB, is a finding (the core module has 4 GiB in all).
max_len() {
    case $1 in
        stl | obj) echo 262144 ;;
        project | engine-project | calls) echo 131072 ;;
        *) echo 16384 ;;
    esac
}
time_limit() {
    case $1 in
        # a script or plan runs whole commands: a boolean of array copies takes half a minute here
        calls | build-plan) echo 60 ;;
        *) echo 20 ;;
    esac
}

usage() {
    echo "usage: ./dev fuzz [TARGET[,TARGET...]|all] [SECONDS] | merge [TARGET|all] | list" >&2
    echo "targets: ${TARGETS[*]}" >&2
    exit 2
}

setup() {
    # clang-16 comes with the wasm toolchain; its libFuzzer and sanitizer runtimes are a package of their own
    local missing=()
    for p in clang-16 libclang-rt-16-dev; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "fuzz: installing ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

build() {
    if [ ! -f $OUT/build.ninja ]; then
        CC=clang-16 CXX=clang++-16 cmake -S . -B $OUT -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPTANE_FUZZ=ON \
            -DGLYPTANE_TESTS=OFF -DGLYPTANE_BENCH=OFF -DGLYPTANE_SHELL=OFF >/dev/null
    fi
    ninja -C $OUT -j "$JOBS" fuzz-targets
    local models=()
    [ -d ../shared/models ] && models+=(../shared/models)
    rm -rf $OUT/seeds
    node fuzz/seeds.mjs $OUT/seeds "${models[@]}" >/dev/null
}

known() {
    local t
    for t in "${TARGETS[@]}"; do [ "$t" = "$1" ] && return 0; done
    return 1
}

options() {  # target [merge]
    local t=$1
    local opts=(-max_len="$(max_len "$t")" -timeout="$(time_limit "$t")" -rss_limit_mb=3072 -malloc_limit_mb=1024
        -artifact_prefix=$OUT/findings/"$t"/ -print_final_stats=1)
    [ -f fuzz/dict/"$t".dict ] && opts+=(-dict=fuzz/dict/"$t".dict)
    # a call script or a plan may legitimately take a minute (the largest primitive, drawn; booleans of
    # array copies): such inputs are kept as time-outs to look at while the run goes on, in a child process
    case $t in calls | build-plan) [ "${2:-}" != merge ] && opts+=(-fork=1 -ignore_timeouts=1) ;; esac
    echo "${opts[@]}"
}

run_one() {  # target seconds
    local t=$1 seconds=$2
    mkdir -p $OUT/corpus/"$t" $OUT/findings/"$t" $OUT/logs fuzz/corpus/"$t"
    # shellcheck disable=SC2046
    ASAN_OPTIONS=quarantine_size_mb=64:detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        $OUT/bin/fuzz-"$t" $(options "$t") -max_total_time="$seconds" \
        $OUT/corpus/"$t" fuzz/corpus/"$t" $OUT/seeds/"$t" >$OUT/logs/"$t".log 2>&1
}

report() {  # target status
    local t=$1 status=$2 stats findings
    # the fork mode of the calls and build-plan targets prints no final stats: its last status line stands in
    stats=$( (grep -E '^stat::(number_of_executed_units|peak_rss_mb)' $OUT/logs/"$t".log || grep '^#' $OUT/logs/"$t".log | tail -1) |
        sed 's/stat:://' | tr '\n' ' ')
    findings=$(find $OUT/findings/"$t" -type f | wc -l)
    printf '%-15s %s  %sfindings so far: %s  (log: %s)\n' "$t" "$([ "$status" -eq 0 ] && echo ok || echo FOUND)" \
        "$stats" "$findings" "$OUT/logs/$t.log"
}

fuzz() {  # targets... seconds
    local seconds=${*: -1}
    local targets=("${@:1:$#-1}")
    local pids=() names=() failed=0 i
    for t in "${targets[@]}"; do
        while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
        echo "fuzz: $t for ${seconds}s"
        run_one "$t" "$seconds" &
        pids+=($!)
        names+=("$t")
    done
    for i in "${!pids[@]}"; do
        local status=0
        wait "${pids[$i]}" || status=$?
        report "${names[$i]}" "$status"
        [ "$status" -eq 0 ] || failed=1
    done
    return $failed
}

merge() {  # targets...
    for t in "$@"; do
        local fresh=$OUT/merged/$t
        rm -rf "$fresh"
        mkdir -p "$fresh" $OUT/corpus/"$t" fuzz/corpus/"$t"
        # shellcheck disable=SC2046
        # the committed corpus keeps to small inputs (-max_len cuts larger ones) and to a smallest set that
        # covers every feature (-set_cover_merge), a few MB for all targets
        ASAN_OPTIONS=detect_leaks=0 $OUT/bin/fuzz-"$t" $(options "$t" merge) -max_len=8192 -set_cover_merge=1 "$fresh" \
            fuzz/corpus/"$t" $OUT/corpus/"$t" $OUT/seeds/"$t" >$OUT/logs/"$t"-merge.log 2>&1
        rm -rf fuzz/corpus/"$t"
        mv "$fresh" fuzz/corpus/"$t"
        echo "fuzz: fuzz/corpus/$t holds $(find fuzz/corpus/"$t" -type f | wc -l) inputs ($(du -sh fuzz/corpus/"$t" | cut -f1))"
    done
}

case "${1:-all}" in
    list) printf '%s\n' "${TARGETS[@]}" ;;
    merge)
        target=${2:-all}
        [ "$target" = all ] || known "$target" || usage
        setup
        build
        if [ "$target" = all ]; then merge "${TARGETS[@]}"; else merge "$target"; fi
        ;;
    *)
        seconds=${2:-60}
        chosen=("${TARGETS[@]}")
        [ "${1:-all}" = all ] || IFS=, read -ra chosen <<<"$1"
        for t in "${chosen[@]}"; do known "$t" || usage; done
        [[ $seconds =~ ^[0-9]+$ ]] || usage
        setup
        build
        fuzz "${chosen[@]}" "$seconds"
        ;;
esac
