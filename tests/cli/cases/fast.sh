# --fast: the library's fast level in both formats; the output depends on
# the input and the settings alone, and without --fast nothing changes.
cp "$SAMPLES/about-quillpack.txt" text
gen_text 3000 > lines
gen_bytes 30000 5 > binary
: > empty
for f in text lines binary empty; do
    for mode in 0 1; do
        for dict in 1024 2048 4096; do
            name=$([ $mode = 1 ] && echo ascii || echo binary)
            "$QUILLPACK" --fast --raw --$name --dict $dict -c $f > tool.raw
            "$STREAM_REFERENCE" $((mode + 256)) $dict < $f > library.raw
            cmp -s tool.raw library.raw || echo "$f $name $dict: --fast --raw differs from the library"
            "$QUILLPACK" --fast --raw -T4 --$name --dict $dict -c $f | cmp -s - tool.raw ||
                echo "$f $name $dict: --fast --raw -T4 differs"
            "$QUILLPACK" -dc tool.raw | cmp -s - $f || echo "$f $name $dict: round trip differs"
        done
    done
done
rm -f tool.raw library.raw
echo "--fast --raw: the library's fast stream for every setting, on any thread count"

# The container: the same frame from a file, standard input, -o and -c, on
# one thread or many; the header holds the settings as without --fast.
cat lines lines binary lines > big
qp --fast -T1 --ascii --chunk-size 64K big
qp -l big.cmp | awk '{print $1, $4, $5, $6}'  # the sizes are the parse's, not pinned here
for t in 0 2 5; do
    "$QUILLPACK" --fast -T$t --ascii --chunk-size 64K -c big | cmp -s - big.cmp || echo "-T$t differs"
done
"$QUILLPACK" --fast --ascii --chunk-size 64K < big | cmp -s - big.cmp || echo "standard input differs"
"$QUILLPACK" --fast --ascii --chunk-size 64K -o out.cmp big && cmp -s out.cmp big.cmp || echo "-o differs"
qp -t big.cmp
"$QUILLPACK" -dc big.cmp | cmp -s - big && echo "container: the same frame however written; decodes"

# A bare stream of several of the fast parse's 1 MiB segments, on several
# threads: the library's one-pass stream.
cat big big big big big > bigger
"$STREAM_REFERENCE" 256 4096 < bigger > library.raw
for t in 1 3 0; do
    "$QUILLPACK" --fast --raw -T$t -c bigger | cmp -s - library.raw || echo "--fast --raw -T$t differs"
    "$QUILLPACK" --fast --raw -T$t -c < bigger | cmp -s - library.raw || echo "--fast --raw -T$t from standard input differs"
done
"$QUILLPACK" -dc library.raw | cmp -s - bigger && echo "--fast --raw: the same stream on any thread count; decodes"
rm -f bigger library.raw

# Without --fast the tool writes what it wrote before: the exact parse.
"$QUILLPACK" --raw -c lines > exact.raw
"$STREAM_REFERENCE" 0 4096 < lines | cmp -s - exact.raw && echo "without --fast: the exact parse"
"$QUILLPACK" --fast --raw -c lines | cmp -s - exact.raw || echo "--fast makes other bytes"

# The report is of the exact parse.
qp --fast -b text
qp -b --fast --csv text
listing
