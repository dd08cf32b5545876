# -T: the output never depends on the thread count.  Compression in both
# formats, -d, -t and -b give the same bytes, messages and exit status
# with -T1 (the one-thread path), -T2, -T4 and the default (all cores).
gen_text 4000 > text
{ gen_text 2000; gen_bytes 100000 7; head -c 150000 /dev/zero; gen_text 1500; } > mixed
head -c 300000 /dev/zero > zeros
# Bare streams are cut into parts of 1 MiB for the threads: this one
# makes several, and has a stretch of zeros across a cut.
{ gen_text 25000; head -c 1200000 /dev/zero; gen_bytes 400000 9; cat text; } > large
: > empty
counts="2 4 default"
with() { [ "$1" = default ] && return; echo "-T$1"; }

# same_output DESCRIPTION COMMAND...: the command's standard output,
# standard error and exit status with each -T equal those with -T1.  Its
# standard input is the file $from (by default none), through a pipe with
# $piped.
tool() {
    if [ -n "${piped:-}" ]; then
        cat "$from" | "$QUILLPACK" "$@"
    else
        "$QUILLPACK" "$@" < "${from:-/dev/null}"
    fi
}
same_output() {
    local what=$1 n
    shift
    tool -T1 "$@" > ref.out 2> ref.err
    local status=$?
    for n in $counts; do
        tool $(with $n) "$@" > got.out 2> got.err
        local got=$?
        cmp -s ref.out got.out && cmp -s ref.err got.err && [ $got -eq $status ] ||
            echo "$what: -T$n differs"
    done
    echo "$what: the same for -T1, -T2, -T4 and the default (exit $status)"
    rm -f ref.out ref.err got.out got.err
}

for args in "--chunk-size=64K" "--ascii --dict=1024 --chunk-size=64K" "--raw" "--raw --ascii --dict=2048"; do
    for f in text mixed zeros empty large; do
        [ $f = large ] && [[ $args != --raw* ]] && continue
        same_output "compress $args $f" $args -c $f
    done
done
from=mixed same_output "compress of standard input" --raw -c
from=mixed piped=1 same_output "compress of a pipe" --chunk-size=64K -c
for f in text mixed zeros; do
    "$QUILLPACK" -T1 --chunk-size=64K -c $f > $f.cmp
    same_output "-d $f.cmp" -dc $f.cmp
    same_output "-t $f.cmp" -t $f.cmp
    "$QUILLPACK" -dc $f.cmp | cmp -s - $f || echo "$f: round trip failed"
done
cat text.cmp mixed.cmp > two.cmp
same_output "-d of two frames" -dc two.cmp
"$QUILLPACK" -T1 --raw -c mixed > mixed.raw
same_output "-d of a bare stream" -dc mixed.raw
# A log of 3000 one-line frames, as appending `quillpack -c` outputs to one
# file makes it, with a bare stream among them.
for i in 1 2 3 4 5 6 7; do echo "line $i of the log" | "$QUILLPACK" -c > line$i.cmp; done
echo "a bare one" | "$QUILLPACK" --raw -c > line8.cmp
"$PYTHON" -c 'import random
r = random.Random(5)
lines = [open("line%d.cmp" % i, "rb").read() for i in range(1, 9)]
open("log.cmp", "wb").write(b"".join(lines[7] if n == 1500 else lines[r.randrange(7)] for n in range(3000)))'
same_output "-t of 3000 frames" -t log.cmp
same_output "-d of 3000 frames" -dc log.cmp
"$QUILLPACK" -dc log.cmp | sort | uniq -c | sed 's/^ *//'
rm line?.cmp log.cmp

# A damaged chunk in the middle of a frame, a damaged trailer and a cut
# frame: the message names the same chunk, the exit status is 1, and no
# output file is left behind.
"$PYTHON" -c 'import sys
d = open("mixed.cmp", "rb").read()
for name, at in (("chunk", len(d) * 2 // 3), ("trailer", len(d) - 3)):
    v = bytearray(d); v[at] ^= 0x10
    open("bad-" + name + ".cmp", "wb").write(v)
open("cut.cmp", "wb").write(d[:len(d) // 2])
open("then-bad.cmp", "wb").write(open("text.cmp", "rb").read() + open("bad-chunk.cmp", "rb").read())'
for f in bad-chunk bad-trailer cut then-bad; do
    for n in 1 $counts; do
        qp $(with $n) -t $f.cmp
        qp $(with $n) -d $f.cmp
    done
    same_output "-dc $f.cmp" -dc $f.cmp
done
listing

# -b on several files, among them files where a Binary size depends on
# what the earlier compressions left in the run's one work area (the same
# setting on a fresh work area gives a byte less), and files that cannot
# be read.
for n in 2224 2966 3092; do head -c $n text > w$n; done
for n in 2224 2966 3092; do
    alone=
    for dict in 1024 2048 4096; do
        alone="$alone $("$QUILLPACK" -T1 --raw --dict=$dict -c w$n | wc -c)"
    done
    echo "w$n: Binary in -b:" $("$QUILLPACK" -T1 -b --csv w$n | sed -n '5,7p' | cut -d, -f5) \
         "alone:$alone"
done
same_output "-b" -b w2224 missing w2966 text empty w3092 mixed
same_output "-b --csv" -b --csv w2224 w2966 missing w3092 zeros
qp -T4 -b --csv w2224 missing w2966 w3092

# Usage errors.
qp -T
qp -T x text
qp -T -1 text
qp -T 257 text
qp -T 1.5 text
qp --threads= text
qp --threads text
qp -T 99999999999 text
qp -T 256 -t text.cmp
qp --threads=0 -t text.cmp
rm -f text.cmp
listing

# Chunks in flight stay within 512 MiB whatever chunk size the file gives:
# 64 MiB chunks take at most 3 threads, which -v tells.
gen_bytes 300000 3 > random
"$QUILLPACK" --chunk-size=64M -c random > large-chunks.cmp
qp -v -T8 -t large-chunks.cmp
qp -v -T3 -d -o random.out large-chunks.cmp
cmp random random.out && echo "random.out holds the data"
rm random random.out large-chunks.cmp
