#!/usr/bin/env bash
# The fast level on all cores, from the command line: quillpack --fast
# against quillpack without it and against zstd -1 -T0, each compressing
# one large file (the benchmark corpus's six ordinary files, repeated) to
# standard output, best of a few runs with the file in the page cache.
#
# Usage: bench/fast_cli.sh [QUILLPACK [SIZE_MIB [RUNS]]]
#   QUILLPACK  the built tool (default build/cli/quillpack)
#   SIZE_MIB   size of the input in MiB (default 1024)
#   RUNS       runs of each command, the best counts (default 3)
# Needs quillpack_bench beside the tool's build (for the corpus) and zstd
# on PATH (left out when missing).  Prints a Markdown table.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
tool=${1:-$root/build/cli/quillpack}
size_mib=${2:-1024}
runs=${3:-3}
bench=$(dirname "$(dirname "$tool")")/bench/quillpack_bench
[[ -x $tool && -x $bench ]] || { echo "$0: need $tool and $bench" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillpack-fast-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bench" --dump "$work" >/dev/null
input=$work/input
while [[ ! -f $input || $(stat -c %s "$input") -lt $((size_mib << 20)) ]]; do
    cat "$work"/{text,source,executable,log,random,repetitive} >> "$input"
done
truncate -s $((size_mib << 20)) "$input"
cat "$input" > /dev/null  # into the page cache

# Best wall time in seconds of a command writing to /dev/null, and its output size.
best() {
    local t best_t=
    for ((i = 0; i < runs; ++i)); do
        local start=$(date +%s.%N)
        "$@" < "$input" > "$work/out"
        t=$(echo "$(date +%s.%N) - $start" | bc)
        if [[ -z $best_t ]] || (( $(echo "$t < $best_t" | bc) )); then best_t=$t; fi
    done
    echo "$best_t $(stat -c %s "$work/out")"
}

bytes=$(stat -c %s "$input")
echo "| Command | Seconds | MB/s | Output bytes | Ratio |"
echo "|---|---:|---:|---:|---:|"
row() {
    local name=$1; shift
    read -r t out <<< "$(best "$@")"
    printf '| %s | %.2f | %.0f | %d | %.2f |\n' "$name" "$t" "$(echo "$bytes / $t / 1000000" | bc -l)" "$out" \
        "$(echo "$bytes / $out" | bc -l)"
}
row "quillpack --fast (container, all cores)" "$tool" --fast -c
row "quillpack (container, all cores)" "$tool" -c
row "quillpack --fast -T1" "$tool" --fast -T1 -c
if command -v zstd >/dev/null; then
    row "zstd -1 -T0" zstd -1 -T0 -q -c
fi
echo
echo "Input: $size_mib MiB, the corpus's six ordinary files repeated; $(nproc) cores."
