# Inputs that are not regular files are skipped with a warning unless the
# output is standard output or -f is given; folders always.
mkdir folder
mkfifo fifo
echo real > real
ln -s real link
qp folder
qp -f folder
qp fifo
qp link
qp /dev/null
listing
qp -c link > link.out
"$QUILLPACK" -d -c link.out
qp -f link
qp -c /dev/null > null.cmp
head_bytes 8 null.cmp
qp missing
# Several files: each is tried, and an error outweighs a warning.
rm link.cmp
qp missing real folder
qp folder link
listing
# A folder on standard input fails at its first read: nothing is written,
# neither to standard output nor to a file.
qp -c < folder | wc -c
qp < folder | wc -c
qp -o from-folder.cmp < folder
listing
