# Every change to a container is caught: each byte of a small frame (one
# compressed and one stored chunk) changed in two ways, and the frame cut
# at every length, fail -t and -d with exit 1 and leave no output.  With
# -c the chunks before the failing one are written, and the exit is 1.
head -c 240 "$SAMPLES/about-quillpack.txt" > text
gen_bytes 90 4 > noise
"$QUILLPACK" --ascii --dict 1k -c text > text.cmp
"$QUILLPACK" -c noise > noise.cmp
mkdir variants
"$PYTHON" -c 'import sys
for name in ("text", "noise"):
    d = open(name + ".cmp", "rb").read()
    for i in range(len(d)):
        for x in (0xFF, 0x01):
            v = bytearray(d); v[i] ^= x
            open("variants/%s.%d.%02x.cmp" % (name, i, x), "wb").write(v)
    for n in range(len(d)):
        open("variants/%s.cut%d.cmp" % (name, n), "wb").write(d[:n])'
cd variants
count=0
for v in *.cmp; do
    count=$((count + 1))
    timeout 10 "$QUILLPACK" -t "$v" 2>> ../messages
    [ $? -eq 1 ] || echo "$v: -t did not fail"
    timeout 10 "$QUILLPACK" -d "$v" 2>> ../messages
    [ $? -eq 1 ] || echo "$v: -d did not fail"
    [ -e "${v%.cmp}" ] && echo "$v: output left after an error"
done
ls -A | grep -v '\.cmp$'
cd ..
echo "$count variants, each refused by -t and -d"
echo "distinct messages:"
sed -E 's/^quillpack: [a-z]+\.[0-9a-z.]+\.cmp: //' messages | sort -u

# Chunks of 64 KiB, the second damaged: -c writes the first chunk only;
# -l reads no chunk data, so it lists the file.
gen_text 6000 > long
"$QUILLPACK" --chunk-size 64K -c long > long.cmp
"$PYTHON" -c 'import sys
d = bytearray(open("long.cmp", "rb").read())
# The second chunk begins after the header and the first chunk record.
first = int.from_bytes(d[13:17], "little")
at = 12 + 9 + first + 5 + 7
d[at] ^= 0x40
open("bad.cmp", "wb").write(d)'
qp -dc bad.cmp > bad.out
echo "written with -c: $(wc -c < bad.out) bytes"
head -c 65536 long | cmp -s - bad.out && echo "the first chunk, whole"
qp -d bad.cmp
qp -l bad.cmp
# -l passes over chunks by their sizes and still finds a cut one.
head -c 70000 long.cmp > cut.cmp
qp -l cut.cmp
cat cut.cmp | qp -l
# ... and checks the trailer's size against the number of chunks.
"$PYTHON" -c 'd = bytearray(open("long.cmp", "rb").read())
size = int.from_bytes(d[-12:-4], "little") + 2 * 65536
d[-12:-4] = size.to_bytes(8, "little")
open("size.cmp", "wb").write(d)'
qp -l size.cmp
listing
