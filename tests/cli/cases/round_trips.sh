# Every setting round-trips text and binary data in both formats, and the
# headers show the settings asked for: a bare stream's bytes 0 and 1 (the
# mode and the dictionary's bit count), a container's bytes 5 and 6.
cp "$SAMPLES/about-quillpack.txt" text
gen_bytes 20000 1 > binary
: > empty
for mode in ascii binary; do
    for dict in 1024 2k 4K; do
        for f in text binary empty; do
            for format in --raw --binary; do
                "$QUILLPACK" $format --$mode --dict $dict -o $f.cmp $f || echo "compress $f failed"
                "$QUILLPACK" -d -c $f.cmp > $f.out || echo "decompress $f failed"
                cmp -s $f $f.out || echo "$mode $dict $f $format: round trip differs"
                rm $f.cmp $f.out
            done
        done
        "$QUILLPACK" --raw --$mode --dict=$dict -c text > raw.cmp
        "$QUILLPACK" --$mode --dict=$dict -c text > text.cmp
        echo "$mode $dict: header $(head_bytes 2 raw.cmp), container $(head_bytes 7 text.cmp | cut -d' ' -f6-7)"
        rm raw.cmp text.cmp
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
