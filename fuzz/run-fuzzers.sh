#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each, all at once, for a fixed time on
# a copy of its seed corpus, so the committed corpus never grows.  Exits
# non-zero if a build fails or any fuzzer finds a crash, a leak or a hang.
#
# usage: fuzz/run-fuzzers.sh SECONDS [BUILD_DIR]
#   BUILD_DIR  default $QUILLPACK_FUZZ_BUILD_DIR, else build-fuzz in the
#              repository; a relative path is taken from the repository.
# Each fuzzer's log is BUILD_DIR/fuzz-runs/<target>.log; a crashing input is
# saved as BUILD_DIR/fuzz-runs/<target>-crash-*, and
#   BUILD_DIR/fuzz/<target>_replay FILE
# reruns it without libFuzzer.
set -euo pipefail

usage() {
    echo "usage: $0 SECONDS [BUILD_DIR]" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || usage
seconds=$1
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage

root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-${QUILLPACK_FUZZ_BUILD_DIR:-build-fuzz}}
[[ $build = /* ]] || build=$root/$build

targets=(decode round_trip bad_read crc32 container parallel_container)
# Long enough for three input blocks and the settings in front of them.
declare -A max_len=([decode]=4096 [round_trip]=13000 [bad_read]=13000 [crc32]=4096 [container]=8192 [parallel_container]=8192)

for tool in clang clang++ cmake; do
    command -v "$tool" >/dev/null || { echo "$0: $tool not found" >&2; exit 1; }
done
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S "$root" -B "$build" "${generator[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
    -DQUILLPACK_BUILD_FUZZ=ON -DQUILLPACK_BUILD_TESTS=OFF \
    -DQUILLPACK_BUILD_DEMO=OFF -DQUILLPACK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" \
    --target "${targets[@]/%/_fuzzer}"

runs=$build/fuzz-runs
rm -rf "$runs"
mkdir -p "$runs"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

declare -A pids
for t in "${targets[@]}"; do
    cp -R "$root/fuzz/corpus/$t" "$runs/$t-corpus"
    "$build/fuzz/${t}_fuzzer" "$runs/$t-corpus" \
        -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=30 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$runs/$t-" \
        >"$runs/$t.log" 2>&1 &
    pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then
        runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t.log")
        cov=$(grep -o 'cov: [0-9]*' "$runs/$t.log" | tail -n 1)
        echo "fuzz $t: passed, ${runs_done:-?} runs in ${seconds} s, ${cov:-cov: ?}"
    else
        failed=1
        echo "fuzz $t: FAILED (log: $runs/$t.log)"
        tail -n 40 "$runs/$t.log" | sed 's/^/    /'
        ls "$runs/$t-"{crash,leak,timeout,oom}-* 2>/dev/null | sed 's/^/    input: /' || true
    fi
done
exit $failed
