#!/usr/bin/env bash
# Instruction profile of our compressor and decoder with valgrind's
# callgrind, which counts instructions and so stays steady on a busy
# machine.  For each corpus file: instructions per input byte, the top
# functions and the hottest source lines of compress_stream and of
# quillpack_decode_stream (binary mode, 4096-byte dictionary unless SETTING is given).
#
# Usage: bench/profile.sh BENCH [FILE...]
#   BENCH  a quillpack_bench built with line information, e.g.
#            cmake -S . -B build-bench-prof -G Ninja -DCMAKE_BUILD_TYPE=Release \
#                  -DCMAKE_CXX_FLAGS=-g -DQUILLPACK_BUILD_TESTS=OFF -DQUILLPACK_BUILD_DEMO=OFF
#            cmake --build build-bench-prof --target quillpack_bench
#   FILE   corpus file names (default: text worst-unit4 worst-alt2)
# Environment: SETTING (default "bin 4K"), LINES (hot lines shown, default 15),
#   BRANCHES=1 to simulate branch prediction too and list the lines with the
#   most mispredicted conditional branches (instruction counts alone hide
#   them, and on this code they often cost more than the instructions),
#   KEEP=DIR to keep the callgrind output files in DIR.
set -euo pipefail

bench=${1:-}
if [[ -z $bench || ! -x $bench ]]; then
    echo "usage: bench/profile.sh BENCH [FILE...]" >&2
    exit 2
fi
shift
files=("$@")
(( ${#files[@]} )) || files=(text worst-unit4 worst-alt2)
setting=${SETTING:-bin 4K}
lines=${LINES:-15}
branch_sim=()
[[ ${BRANCHES:-0} == 1 ]] && branch_sim=(--branch-sim=yes)
command -v valgrind >/dev/null || { echo "profile.sh: valgrind is not installed" >&2; exit 2; }

out=${KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/quillpack-profile.XXXXXX")}
mkdir -p "$out"
[[ -n ${KEEP:-} ]] || trap 'rm -rf "$out"' EXIT

# The corpus file's size, from the benchmark's own corpus table.
file_size() {
    "$bench" --verify-only --codec "$setting" --file "$1" --runs 1 |
        awk -F'|' -v f="$1" '$2 ~ "^ " f " $" { gsub(/ /, "", $3); print $3; exit }'
}

# The lines with the highest counts from callgrind_annotate's output.
hot_lines() {
    awk '/^-- Auto-annotated source: / { src = $4; sub(".*/", "", src) }
         src != "" && /^ *[0-9][0-9,]* +\(/ && !/=>|events annotated/ { print src ": " $0 }' |
        sort -t'(' -k2 -rn | head -n "$lines"
}

for file in "${files[@]}"; do
    size=$(file_size "$file")
    [[ -n $size ]] || { echo "profile.sh: no corpus file named $file" >&2; exit 2; }
    for fn in compress_stream quillpack_decode_stream; do
        data=$out/$fn.$file.callgrind
        valgrind --tool=callgrind "${branch_sim[@]}" --toggle-collect="$fn" --callgrind-out-file="$data" \
            "$bench" --verify-only --codec "$setting" --file "$file" >/dev/null 2>"$data.log"
        annotated=$(callgrind_annotate --auto=yes --show-percs=yes "$data" 2>/dev/null)
        total=$(awk '/PROGRAM TOTALS/ { gsub(/,/, "", $1); print $1; exit }' <<<"$annotated")
        echo "== $fn, $setting, $file ($size bytes): $total instructions, $(( total / size )) per byte"
        echo "-- functions"
        awk '/file:function/ { on = 1; getline; next } on && NF == 0 { exit } on' <<<"$annotated" |
            head -n 8 | sed -E 's/ \[[^]]*\]$//'
        echo "-- hottest lines"
        hot_lines <<<"$annotated"
        if (( ${#branch_sim[@]} )); then
            misses=$(callgrind_annotate --auto=yes --show-percs=yes --show=Bcm --sort=Bcm "$data" 2>/dev/null)
            total=$(awk '/PROGRAM TOTALS/ { gsub(/,/, "", $1); print $1; exit }' <<<"$misses")
            echo "-- mispredicted conditional branches: $total, $(awk -v t="$total" -v s="$size" 'BEGIN { printf "%.2f", t / s }') per byte"
            hot_lines <<<"$misses"
        fi
        echo
    done
done
