# Decompression leaves runs of zero bytes as holes in a file output (not in
# standard output unless --sparse is given, never with --no-sparse); the
# size and the content stay the same, even when the data end in zeros.
"$PYTHON" -c 'import sys
z = bytes(4 << 20)
sys.stdout.buffer.write(b"head" + z + b"middle" + z + b"tail" + bytes(1 << 20))' > data
cp data orig
qp --rm data
# Holes: fewer than a quarter of the bytes have blocks on disk.
check() {
    local blocks size
    blocks=$(stat -c '%b * %B' "$1")
    size=$(stat -c %s "$1")
    cmp -s "$1" orig && same=same || same=different
    [ $((blocks)) -lt $((size / 4)) ] && holes=holes || holes=dense
    echo "$1: $size bytes, $same, $holes"
}
qp -d data.cmp
check data
qp -d -f --no-sparse data.cmp
check data
qp -dc data.cmp > out1
check out1
qp -dc --sparse data.cmp > out2
check out2
echo prefix > out3
qp -dc --sparse data.cmp >> out3
tail -c +8 out3 > out3.data
cmp -s out3.data orig && echo "appended: same"
qp -d --sparse -o out4 data.cmp
check out4
qp -d --no-sparse --sparse -o out5 data.cmp
check out5
