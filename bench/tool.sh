#!/usr/bin/env bash
# The tool's own speeds, side by side in one run: bare-stream compression
# (--raw) with 8 threads against 1 on a large file, and one-thread container
# decompression against bare-stream decompression of the same text; and
# the fast level on all cores (a container of the large file with --fast,
# without it, and zstd -1 -T0 when zstd is on PATH).  Each
# figure is the best of RUNS interleaved rounds; the load average is printed
# before and after, since the machine may be shared.
#
# Usage: bench/tool.sh [QUILLPACK [SIZE_MIB [RUNS [BEFORE]]]]
#   QUILLPACK  the built tool (default build/cli/quillpack)
#   SIZE_MIB   size of the large file (default 1024): the benchmark's
#              corpus (quillpack_bench --dump, beside the tool), repeated
#   RUNS       rounds (default 3)
#   BEFORE     another build of the tool, measured in the same rounds
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
tool=${1:-$root/build/cli/quillpack}
size_mib=${2:-1024}
runs=${3:-3}
before=${4:-}
bench=$(dirname "$(dirname "$tool")")/bench/quillpack_bench
[[ -x $tool && -x $bench ]] || { echo "tool.sh: need $tool and $bench" >&2; exit 2; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --dump "$dir"
big=$dir/big
: > "$big"
while (( $(stat -c %s "$big") < size_mib * 1024 * 1024 )); do
    cat "$dir"/text "$dir"/source "$dir"/executable "$dir"/log "$dir"/repetitive "$dir"/random >> "$big"
done
truncate -s "$((size_mib * 1024 * 1024))" "$big"
text=$dir/text32
for _ in $(seq 11); do cat "$dir/text"; done > "$text"   # 33 MiB of text

best() {  # best() NAME SECONDS: keep the smaller time per name
    local old=${times[$1]:-}
    if [[ -z $old ]] || awk -v a="$2" -v b="$old" 'BEGIN { exit !(a < b) }'; then times[$1]=$2; fi
}
timed() {  # timed NAME COMMAND...: runs it with standard output to /dev/null
    local start end
    start=$(date +%s.%N)
    "${@:2}" > /dev/null
    end=$(date +%s.%N)
    best "$1" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
}
declare -A times
tools=(now)
[[ -n $before ]] && tools+=(before)
path_of() { [[ $1 == now ]] && echo "$tool" || echo "$before"; }
"$tool" -c -T1 "$text" > "$dir/text.qp"
"$tool" -c --raw "$text" > "$dir/text.raw"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for (( round = 1; round <= runs; round++ )); do
    for t in "${tools[@]}"; do
        q=$(path_of "$t")
        timed "$t raw T1" "$q" -c --raw -T1 "$big"
        timed "$t raw T8" "$q" -c --raw -T8 "$big"
        timed "$t container -d T1" "$q" -d -c -T1 "$dir/text.qp"
        timed "$t bare -d" "$q" -d -c "$dir/text.raw"
        timed "$t fast" "$q" -c --fast "$big"
        timed "$t exact" "$q" -c "$big"
        timed "$t fast T1" "$q" -c --fast -T1 "$big"
    done
    if command -v zstd >/dev/null; then timed "zstd" zstd -1 -T0 -q -c "$big"; fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "### The tool ($(nproc) cores; load average $load_before before, $load_after after)"
echo
echo "| Build | --raw -T1, ${size_mib} MiB | --raw -T8 | 8 threads vs 1 | container -d -T1, 33 MiB text | bare -d | container vs bare |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for t in "${tools[@]}"; do
    awk -v n="$t" -v a="${times[$t raw T1]}" -v b="${times[$t raw T8]}" \
        -v c="${times[$t container -d T1]}" -v d="${times[$t bare -d]}" 'BEGIN {
        printf "| %s | %.2f s | %.2f s | %.2fx | %.3f s | %.3f s | %.2fx |\n", n, a, b, a / b, c, d, d / c }'
done
echo
awk -v a="${times[now raw T1]}" -v b="${times[now raw T8]}" -v c="${times[now container -d T1]}" \
    -v d="${times[now bare -d]}" 'BEGIN {
    r = a / b; s = d / c
    printf "- Bare-stream compression, 8 threads at least 6.5x one: %.2fx, %s.\n", r, (r >= 6.5 ? "met" : "**not met**")
    printf "- One-thread container decompression at least 0.85x bare-stream decompression: %.2fx, %s.\n", s, (s >= 0.85 ? "met" : "**not met**") }'

echo
echo "### The fast level on all cores (container, ${size_mib} MiB, output to /dev/null)"
echo
echo "| Build | --fast | without | --fast -T1 | --fast vs without | zstd -1 -T0 | --fast vs zstd |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for t in "${tools[@]}"; do
    awk -v n="$t" -v f="${times[$t fast]}" -v e="${times[$t exact]}" -v o="${times[$t fast T1]}" \
        -v z="${times[zstd]:-0}" 'BEGIN {
        printf "| %s | %.2f s | %.2f s | %.2f s | %.2fx | %s | %s |\n", n, f, e, o, e / f,
            (z > 0 ? sprintf("%.2f s", z) : "n/a"), (z > 0 ? sprintf("%.2fx", z / f) : "n/a") }'
done
echo
awk -v f="${times[now fast]}" -v e="${times[now exact]}" -v z="${times[zstd]:-0}" 'BEGIN {
    r = e / f
    printf "- --fast at least 2.5x as fast as without: %.2fx, %s.\n", r, (r >= 2.5 ? "met" : "**not met**")
    if (z > 0) printf "- --fast at least as fast as zstd -1 -T0: %.2fx, %s.\n", z / f, (z / f >= 1 ? "met" : "**not met**") }'
