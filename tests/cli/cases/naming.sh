# Default names, the suffix warnings, keeping and removing the input.
echo hello > a
qp a
qp a.cmp
qp -q a.cmp
qp -f a.cmp
listing
rm a.cmp.cmp
qp -d a
mv a a.orig
qp -d --rm a.cmp
listing
cmp a a.orig && echo "a restored"
qp --rm a
listing
qp -d -k a.cmp
listing
# -c keeps everything and -o names the output.
qp -dc a.cmp
qp -d -o other a.cmp
cat other
