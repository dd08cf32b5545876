# Permission faults, as an unprivileged user (root would ignore them).
chmod 777 .
echo secret > locked
chmod 000 locked
qp_nobody locked
qp_nobody -t locked
mkdir ro
echo data > ro/in
chmod 644 ro/in
chmod 555 ro
qp_nobody ro/in
qp_nobody -o ro/out ro/in
listing ro
cat ro/in
# Reading from the folder still works; removing the input there does not,
# and the complete output stays.
qp_nobody -c ro/in > in.cmp
qp_nobody --rm -f -o in.cmp ro/in
listing
listing ro
"$QUILLPACK" -dc in.cmp
