#!/usr/bin/env bash
# Decompressing and testing with the default threads against -T1, side by
# side in one run, on the two shapes of input that a pool per frame and
# chunk buffers sized by the file made costly:
#   - 20,000 one-line frames (what `quillpack -c line >> log.cmp` builds):
#     the default threads must take at most 3 x -T1's time + 0.5 s;
#   - a file of 64 MiB chunks: peak resident memory with the default
#     threads and with -T32 must stay under 640 MiB (512 MiB of chunks in
#     flight and the rest of the process).
#
# Usage: bench/frames.sh [QUILLPACK]
#   QUILLPACK  the built tool (default: build/cli/quillpack, else on PATH)
# Exit status 0 when every run round-trips and meets its goal.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tool=${1:-$(dirname "$here")/build/cli/quillpack}
[[ -x $tool ]] || tool=$(command -v quillpack || true)
if [[ -z $tool || ! -x $tool ]]; then
    echo "frames.sh: quillpack tool not found; build it (target quillpack) or name it" >&2
    exit 2
fi
tool=$(realpath "$tool")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillpack-frames.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failed=0
# seconds and peak KiB of a command, as "S KIB"
measure() { /usr/bin/time -f '%e %M' -o measured "$@" > /dev/null; cat measured; }

for i in $(seq 1 50); do echo "log line $i of the day" | "$tool" -c > line$i.cmp; done
python3 -c 'import random
r = random.Random(1)
lines = [open("line%d.cmp" % i, "rb").read() for i in range(1, 51)]
open("log.cmp", "wb").write(b"".join(r.choice(lines) for _ in range(20000)))'
"$tool" -T1 -dc log.cmp > log.ref
echo "20,000 one-line frames ($(stat -c %s log.cmp) bytes):"
for op in -t -dc; do
    read -r one one_kib < <(measure "$tool" -T1 $op log.cmp)
    read -r all all_kib < <(measure "$tool" $op log.cmp)
    goal=$(awk -v t="$one" 'BEGIN { printf "%.2f", 3 * t + 0.5 }')
    verdict=$(awk -v a="$all" -v g="$goal" 'BEGIN { print (a <= g) ? "ok" : "SLOW" }')
    printf '  %-3s  -T1 %6.2f s  default %6.2f s  (goal %s s)  %s\n' "$op" "$one" "$all" "$goal" "$verdict"
    [[ $verdict == ok ]] || failed=1
done
"$tool" -dc log.cmp | cmp -s - log.ref || { echo "  round trip FAILED"; failed=1; }

# Text: many chunks, each small once compressed, so that many are in flight.
(yes "a line of text that compresses well, for large chunks" || true) | head -c 2000000000 > text
"$tool" --chunk-size=64M -c text > large.cmp
echo "64 MiB chunks ($(stat -c %s large.cmp) bytes):"
for threads in default 32; do
    args=()
    [[ $threads == default ]] || args=(-T"$threads")
    for op in -t -dc; do
        read -r seconds kib < <(measure "$tool" "${args[@]}" $op large.cmp)
        (( kib < 640 * 1024 )) && verdict=ok || verdict=OVER
        printf '  %-7s %-3s  %6.2f s  peak %5d MiB  %s\n' "$threads" "$op" "$seconds" $((kib / 1024)) "$verdict"
        [[ $verdict == ok ]] || failed=1
    done
done
"$tool" -dc large.cmp | cmp -s - text || { echo "  round trip FAILED"; failed=1; }
exit $failed
