#!/usr/bin/env bash
# Peak resident memory of the quillpack tool, compressing and decompressing
# a small and a large generated file, to show that it stays small and does
# not grow with the input: with -T1 under the limit below, with -T4 and all
# cores (containers, 1 MiB chunks; bare streams) under the bound that grows
# with the thread count.
#
# Usage: bench/memory.sh [QUILLPACK [SIZE_MIB]]
#   QUILLPACK  the built tool (default: the first of build-bench/cli/quillpack,
#              build/cli/quillpack and quillpack on PATH)
#   SIZE_MIB   size of the large input in MiB (default 1024)
# When the thread-scaling benchmark (quillpack_bench_threads) has been built
# beside the tool, the peak of the parallel container streaming forms with
# 1, 4 and all threads is measured on the large input too (reported, not
# held to the limit: it grows with the thread count by design).
# Exit status 0 when every run round-trips and stays under the limit.
set -euo pipefail

readonly LIMIT_KIB=$((8 * 1024))
readonly SMALL_MIB=1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

tool=${1:-}
if [[ -z $tool ]]; then
    for candidate in "$root/build-bench/cli/quillpack" "$root/build/cli/quillpack"; do
        if [[ -x $candidate ]]; then tool=$candidate; break; fi
    done
    [[ -n $tool ]] || tool=$(command -v quillpack || true)
fi
if [[ -z $tool || ! -x $tool ]]; then
    echo "memory.sh: quillpack tool not found; build it (target quillpack) or name it" >&2
    exit 2
fi
size_mib=${2:-1024}
if ! [[ $size_mib =~ ^[1-9][0-9]*$ ]]; then
    echo "memory.sh: size must be a whole number of MiB: $size_mib" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillpack-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

# Room for the input and its stream (random-looking data grows by 1/8).
need_kib=$(( size_mib * 1024 * 23 / 10 ))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if (( free_kib < need_kib )); then
    echo "memory.sh: $work has $((free_kib / 1024)) MiB free, needs $((need_kib / 1024)) MiB" >&2
    exit 2
fi

# Deterministic, mixed input: numbered text lines, each with a value from a
# fixed pseudo-random sequence, so both matches and literals occur.
generate() {
    awk -v total=$(($1 * 1024 * 1024)) 'BEGIN {
        srand(1); n = 0; line = 0
        while (n < total) {
            s = sprintf("%09d record %d checked at offset %d; value=%.6f\n", line, line % 977, n, rand())
            if (n + length(s) > total) s = substr(s, 1, total - n)
            n += length(s); line++
            printf "%s", s
        }
    }'
}

# Peak resident set of one command, in KiB; the command's own stdin and
# stdout are redirected by the caller.
peak_kib() {
    local out=$1; shift
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f '%M' -o "$out" "$@"
    else
        # Without GNU time (Debian package time): sample VmHWM, which only
        # grows, until the process ends.
        "$@" &
        local pid=$! hwm=0 v
        while kill -0 "$pid" 2>/dev/null; do
            v=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [[ -n $v ]] && hwm=$v
            sleep 0.05
        done
        wait "$pid"
        echo "$hwm" >"$out"
    fi
}

fmt_mib() { awk -v k="$1" 'BEGIN { printf "%.2f MiB", k / 1024 }'; }

status=0
rows=()
trows=()
prows=()
threads_bench=$(dirname "$tool")/../bench/quillpack_bench_threads
for mib in "$SMALL_MIB" "$size_mib"; do
    input=$work/input.$mib
    echo "memory.sh: generating $mib MiB ..." >&2
    generate "$mib" >"$input"

    if ! peak_kib "$work/c.kib" "$tool" -T1 -c "$input" >"$input.cmp"; then
        echo "memory.sh: $mib MiB: compression failed" >&2
        exit 1
    fi
    # Decompress straight into a comparison, so no second copy is stored.
    if ! peak_kib "$work/d.kib" "$tool" -T1 -d -c "$input.cmp" | cmp -s - "$input"; then
        echo "memory.sh: $mib MiB: decompressed data differs from the input" >&2
        status=1
    fi
    c=$(tail -n 1 "$work/c.kib"); d=$(tail -n 1 "$work/d.kib")
    stream=$(stat -c %s "$input.cmp")
    rows+=("| $mib MiB | $stream | $(fmt_mib "$c") | $(fmt_mib "$d") |")
    for v in "$c" "$d"; do (( v < LIMIT_KIB )) || status=1; done
    if [[ $mib == "$size_mib" ]]; then
        # The tool on N threads, from standard input; the bound in KiB:
        # containers 4 x N chunks and 100 KiB per thread, bare streams
        # 12 x N segments of 1 MiB and a work area per thread, each with
        # the limit above for the program itself.
        for t in 1 4 "$(nproc)"; do
            peak_kib "$work/tc.kib" "$tool" -T"$t" -c <"$input" >"$input.t.cmp" ||
                { echo "memory.sh: -T$t compression failed" >&2; status=1; }
            cmp -s "$input.t.cmp" "$input.cmp" ||
                { echo "memory.sh: -T$t container differs from -T1's" >&2; status=1; }
            if ! peak_kib "$work/td.kib" "$tool" -T"$t" -dc <"$input.t.cmp" | cmp -s - "$input"; then
                echo "memory.sh: -T$t round trip differs" >&2
                status=1
            fi
            peak_kib "$work/tb.kib" "$tool" -T"$t" --raw -c <"$input" >"$input.t.raw" ||
                { echo "memory.sh: -T$t --raw failed" >&2; status=1; }
            if [[ $t == 1 ]]; then cp "$input.t.raw" "$input.raw1"
            elif ! cmp -s "$input.t.raw" "$input.raw1"; then
                echo "memory.sh: -T$t --raw differs from -T1's" >&2
                status=1
            fi
            tc=$(tail -n 1 "$work/tc.kib"); td=$(tail -n 1 "$work/td.kib"); tb=$(tail -n 1 "$work/tb.kib")
            if [[ $t == 1 ]]; then container_bound=$LIMIT_KIB bare_bound=$LIMIT_KIB
            else
                container_bound=$((LIMIT_KIB + t * (4 * 1024 + 100)))
                bare_bound=$((LIMIT_KIB + t * (12288 + 100)))
            fi
            (( tc < container_bound && td < container_bound && tb < bare_bound )) ||
                { echo "memory.sh: -T$t is over its bound" >&2; status=1; }
            trows+=("| $t | $(fmt_mib "$tc") | $(fmt_mib "$td") | $(fmt_mib "$tb") | $(fmt_mib "$container_bound") / $(fmt_mib "$bare_bound") |")
            rm -f "$input.t.cmp" "$input.t.raw"
        done
        rm -f "$input.raw1"
    fi
    if [[ $mib == "$size_mib" && -x $threads_bench ]]; then
        for t in 1 4 "$(nproc)"; do
            peak_kib "$work/pc.kib" "$threads_bench" --pipe compress "$t" <"$input" >"$input.qpk" ||
                { echo "memory.sh: parallel compression with $t threads failed" >&2; status=1; }
            if ! peak_kib "$work/pd.kib" "$threads_bench" --pipe decompress "$t" <"$input.qpk" |
                    cmp -s - "$input"; then
                echo "memory.sh: parallel round trip with $t threads differs" >&2
                status=1
            fi
            peak_kib "$work/pb.kib" "$threads_bench" --pipe bare "$t" <"$input" >"$input.bare" ||
                { echo "memory.sh: parallel bare stream with $t threads failed" >&2; status=1; }
            if [[ $t == 1 ]]; then cp "$input.bare" "$input.bare1"
            elif ! cmp -s "$input.bare" "$input.bare1"; then
                echo "memory.sh: bare stream with $t threads differs from one thread's" >&2
                status=1
            fi
            prows+=("| $t | $(fmt_mib "$(tail -n 1 "$work/pc.kib")") | $(fmt_mib "$(tail -n 1 "$work/pd.kib")") | $(fmt_mib "$(tail -n 1 "$work/pb.kib")") |")
            rm -f "$input.qpk" "$input.bare"
        done
        rm -f "$input.bare1"
    fi
    rm -f "$input" "$input.cmp"
done

echo "Peak resident memory of $tool -T1 (limit $(fmt_mib $LIMIT_KIB)):"
echo
echo "| Input | Compressed bytes | Compress peak | Decompress peak |"
echo "|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
echo
if (( ${#trows[@]} )); then
    echo "The tool with -T N from standard input ($size_mib MiB; the container with 1 MiB"
    echo "chunks, bound 8 MiB + N x 4.1 MiB; --raw, bound 8 MiB + N x 12.1 MiB):"
    echo
    echo "| Threads | Compress peak | Decompress peak | --raw compress peak | Bounds |"
    echo "|---:|---:|---:|---:|---:|"
    printf '%s\n' "${trows[@]}"
    echo
fi
if (( ${#prows[@]} )); then
    echo "Parallel streaming forms ($size_mib MiB; containers with 1 MiB chunks, bound about"
    echo "4 x threads x chunk size; bare stream from a read function with 1 MiB segments,"
    echo "bound about 12 x threads x segment size; plus the program):"
    echo
    echo "| Threads | Container compress peak | Container decompress peak | Bare compress peak |"
    echo "|---:|---:|---:|---:|"
    printf '%s\n' "${prows[@]}"
    echo
fi
if (( status == 0 )); then
    echo "Result: every run round-trips and stays under its bound."
else
    echo "Result: FAILED (see above)."
fi
exit $status
