# -l shows each stream's settings and sizes, -t checks streams; neither
# writes a file.
cp "$SAMPLES/about-quillpack.txt" text
: > empty
"$QUILLPACK" --ascii --dict 1k text
"$QUILLPACK" empty
qp -l text.cmp empty.cmp
qp -lv text.cmp
qp -l < empty.cmp
qp -l text.cmp missing.cmp
qp -t text.cmp empty.cmp
qp -tv text.cmp
qp -t < text.cmp
listing
