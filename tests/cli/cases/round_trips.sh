# Every setting round-trips text and binary data, and its header shows the
# settings asked for (byte 0 the mode, byte 1 the dictionary's bit count).
cp "$SAMPLES/about-quillpack.txt" text
gen_bytes 20000 1 > binary
: > empty
for mode in ascii binary; do
    for dict in 1024 2k 4K; do
        for f in text binary empty; do
            "$QUILLPACK" --$mode --dict $dict -o $f.cmp $f || echo "compress $f failed"
            "$QUILLPACK" -d -c $f.cmp > $f.out || echo "decompress $f failed"
            cmp -s $f $f.out || echo "$mode $dict $f: round trip differs"
            rm $f.cmp $f.out
        done
        "$QUILLPACK" --$mode --dict=$dict -c text > text.cmp
        echo "$mode $dict: header $(head_bytes 2 text.cmp)"
        rm text.cmp
    done
done

# Standard input to standard output, both ways, and "-" for it.
"$QUILLPACK" < text | "$QUILLPACK" -d | cmp - text && echo "stdin to stdout: same"
"$QUILLPACK" -c - < binary | "$QUILLPACK" -dc - | cmp - binary && echo "dash: same"
cat binary | "$QUILLPACK" --ascii -o piped.cmp && "$QUILLPACK" -d -o piped piped.cmp && cmp piped binary && echo "-o from a pipe: same"

# The default names: FILE to FILE.cmp, and back; the input is kept.
qp text binary
listing
mv text text.orig
qp -d text.cmp
cmp text text.orig && echo "text restored"
