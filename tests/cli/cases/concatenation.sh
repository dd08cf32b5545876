# Frames and bare streams one after another decode whole, in any mix and
# settings; -l shows one row per file with the number of parts; zero bytes
# after the last part are padding, other bytes there and a cut part errors.
cp "$SAMPLES/about-quillpack.txt" a
gen_text 300 > b
gen_bytes 70000 3 > c
qp -c a b > both.cmp
qp -dc both.cmp > both
cat a b | cmp -s - both && echo "two frames: whole"
"$QUILLPACK" --raw -c a > a.raw
"$QUILLPACK" --raw --ascii --dict 1k -c b > b.raw
"$QUILLPACK" --ascii --chunk-size 64K -c c > c.cmp
cat a.raw b.raw > bare.cmp
cat both.cmp a.raw c.cmp b.raw > mix.cmp
cat a b > ab
cat a b a c b > mix.want
qp -d bare.cmp && cmp -s bare ab && echo "two bare streams: whole"
qp -d mix.cmp && cmp -s mix mix.want && echo "mix: whole"
"$QUILLPACK" -dc < mix.cmp | cmp -s - mix.want && echo "mix from a pipe: whole"
qp -t mix.cmp
qp -l both.cmp bare.cmp mix.cmp
qp -lv mix.cmp
cat mix.cmp | qp -l
# Zero bytes after the last part are padding, accepted silently.
for tail in '\000' '\000\000\000\000\000\000'; do
    { cat mix.cmp; printf "$tail"; } > pad.cmp
    qp -d pad.cmp && cmp -s pad mix.want && echo "padding: data whole"
    rm -f pad
done
# Any other bytes after the last part damage the input: an error, no
# output file, and --rm keeps the input.
for tail in 'xyz' '\000\000\001' '\377' '\211QPX'; do
    { cat mix.cmp; printf "$tail"; } > tail.cmp
    qp -d --rm tail.cmp
    [ -e tail ] || [ ! -e tail.cmp ] || echo "no output, input kept"
done
# So is a later frame whose magic has a changed byte: without it, the
# frames before it are not the data.
n=$("$QUILLPACK" -c a | wc -c)
{ head -c "$n" both.cmp; printf 'X'; tail -c +$((n + 2)) both.cmp; } > flipped.cmp
qp -d flipped.cmp
[ -e flipped ] || echo "flipped: no output"
# A part that begins but is cut or damaged: an error, no output.
for tail in '\211' '\211QPK\001' '\001' '\000\004' '\001\006\377'; do
    { cat mix.cmp; printf "$tail"; } > cut.cmp
    qp -d cut.cmp
done
head -c -3 c.cmp > c.cut
cat a.raw c.cut > cut.cmp
qp -t cut.cmp
listing
