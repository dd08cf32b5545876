# An input that shrinks or is modified while it is read gives an error and
# no output; one that is unlinked while read is still read whole.
head -c 40000000 /dev/urandom > shrinks
"$QUILLPACK" shrinks 2>&3 3>&- &
pid=$!
wait_reading $pid shrinks 1000000 && truncate -s 2000000 shrinks
wait $pid
echo "shrinks: exit $?"

head -c 40000000 /dev/urandom > modified
"$QUILLPACK" modified 2>&3 3>&- &
pid=$!
wait_reading $pid modified 1000000 &&
    printf 'changed' | dd of=modified bs=1 seek=30000000 conv=notrunc status=none
wait $pid
echo "modified: exit $?"
listing

head -c 40000000 /dev/urandom > vanishes
before=$(md5sum < vanishes)
"$QUILLPACK" vanishes 2>&3 3>&- &
pid=$!
wait_reading $pid vanishes 1000000 && rm vanishes
wait $pid
echo "vanishes: exit $?"
[ "$("$QUILLPACK" -dc vanishes.cmp | md5sum)" = "$before" ] && echo "vanishes.cmp holds the whole file"
rm vanishes.cmp
listing
