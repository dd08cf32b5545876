# A full disk: an error, exit 1, and no partial output.
cp "$SAMPLES/about-quillpack.txt" text
"$QUILLPACK" -c text > text.cmp
qp -c text > /dev/full
qp -o /dev/full text
qp -dc text.cmp > /dev/full
qp -d -o /dev/full text.cmp
qp -l text.cmp > /dev/full
qp -b text > /dev/full
# A large input stops soon after the first failed write.
head -c 30000000 /dev/zero > zeros
qp -c zeros > /dev/full
listing
