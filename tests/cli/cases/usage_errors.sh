# Invalid command lines: one message, exit 1, and nothing done.
echo data > a
"$QUILLPACK" a
while read -r args; do
    qp $args
done <<'ROWS'
--dict 3000 a
--dict=8k a
--dict=1023 a
--dict
-x a
--bogus a
-o
-c -o out a
-o out a a.cmp
-t -o out a.cmp
-l -b a
-z -d a
--rm -c a
--rm -t a.cmp
--csv a
-b
-b -
--keep=yes a
--comp a
--s a
--kee=yes a
--dic 2k a
ROWS
listing
# -d and -t together test; the last of -q and -v counts.
qp -dt a.cmp
qp -td -v a.cmp
qp -vq -t a.cmp
