# The two formats: --raw writes exactly the library's bare stream, the
# default a checked container; -t says what it could check of each.
cp "$SAMPLES/about-quillpack.txt" text
gen_bytes 30000 5 > binary
: > empty
for f in text binary empty; do
    for mode in 0 1; do
        for dict in 1024 2048 4096; do
            name=$([ $mode = 1 ] && echo ascii || echo binary)
            "$QUILLPACK" --raw --$name --dict $dict -c $f > tool.raw
            "$STREAM_REFERENCE" $mode $dict < $f > library.raw
            cmp -s tool.raw library.raw || echo "$f $name $dict: --raw differs from compress_stream"
        done
    done
done
rm -f tool.raw library.raw
echo "--raw: as compress_stream for every setting"

# A container's magic, version, settings; a bare stream's two header bytes.
"$QUILLPACK" --ascii --dict 2k text
"$QUILLPACK" --raw -o text.raw text
echo "container: $(head_bytes 8 text.cmp)"
echo "bare: $(head_bytes 2 text.raw)"
qp -t text.cmp text.raw
qp -tq text.raw
qp -tv text.raw
qp -l text.cmp text.raw

# Chunk sizes: powers of two from 64K to 64M, in bytes or with K or M.
gen_bytes 200000 6 > big
for size in 64K 65536 128k 1M 1MiB 64M; do
    "$QUILLPACK" --chunk-size $size -c big > big.cmp || echo "$size refused"
    "$QUILLPACK" -dc big.cmp | cmp -s - big || echo "$size: round trip differs"
    echo "$size: $("$QUILLPACK" -l big.cmp | tail -1 | awk '{print $6, $7}')"
done
for size in 32K 3M 128M 65535 1G 0 x 1MB ""; do
    qp --chunk-size="$size" big
done
qp --raw --chunk-size 64K big
listing
