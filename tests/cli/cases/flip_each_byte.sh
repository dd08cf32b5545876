# Each byte of a small bare stream flipped in turn: every variant decodes
# or fails with one of the three stream messages, never crashes or hangs,
# and a failure leaves no output behind.  (container_damage.sh does the
# same for the container, where every change is caught.)
head -c 240 "$SAMPLES/about-quillpack.txt" > text
"$QUILLPACK" --raw --ascii --dict 1k -c text > ascii.cmp
"$QUILLPACK" --raw --binary --dict 4k -c text > binary.cmp
# Writes variants/MODE.I.cmp, byte I of MODE.cmp complemented.
mkdir variants
"$PYTHON" -c 'import sys
for mode in ("ascii", "binary"):
    d = open(mode + ".cmp", "rb").read()
    for i in range(len(d)):
        v = bytearray(d); v[i] ^= 0xFF
        open("variants/%s.%d.cmp" % (mode, i), "wb").write(v)'
cd variants
for v in *.cmp; do
    timeout 10 "$QUILLPACK" -d "$v" 2>> ../messages
    status=$?
    out="${v%.cmp}"
    case $status in
    0 | 2) [ -f "$out" ] || echo "$v: exit $status without output" ;;
    1) [ -e "$out" ] && echo "$v: output left after an error" ;;
    *) echo "$v: exit $status" ;;
    esac
done
ls -A | grep -v '\.cmp$' | grep -v '^ascii\.[0-9]*$' | grep -v '^binary\.[0-9]*$'
cd ..
echo "distinct messages:"
sed -E 's/^quillpack: (ascii|binary)\.[0-9]+\.cmp: //' messages | sort -u
