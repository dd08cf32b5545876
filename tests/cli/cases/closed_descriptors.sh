# Started with standard input, output or error closed, the tool puts
# /dev/null in their place, so that no file it opens becomes one of them:
# its messages never land in an output, and writing a closed standard
# output fails as it would have.
echo hello > a
head -c 64000000 /dev/urandom > big
# While it works, descriptors 0, 1 and 2 are /dev/null, not the input.
env --default-signal "$QUILLPACK" -T1 -o big.cmp big <&- >&- 2>&- 3>&- &
pid=$!
if wait_reading $pid big 1000000; then
    for fd in 0 1 2; do echo "descriptor $fd: $(readlink /proc/$pid/fd/$fd)"; done
else
    echo "the tool was not seen reading"
fi
wait $pid
echo "exit $?"
rm big big.cmp
qp -c a >&-
# A message meant for the closed standard error (here -v's line) does not
# end up in the output, which takes the lowest free descriptor.
"$QUILLPACK" -c a > a.cmp
"$QUILLPACK" -dv -o out < a.cmp 2>&-
echo "exit $?"
cat out 2>/dev/null
rm -f out a.cmp
listing
