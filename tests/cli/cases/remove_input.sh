# --rm removes the input only while it is still what was read: lines
# appended while the output is being synced stay, in the input, which is
# kept.  The library preloaded here appends to the input at each fsync().
gen_text 2000 > log
cp log log.orig
# (an AddressSanitizer build wants its runtime first; it does not mind)
LD_PRELOAD=$APPEND_ON_FSYNC_LIBRARY ASAN_OPTIONS=verify_asan_link_order=0 APPEND_ON_FSYNC=log \
    qp --rm log
listing
"$QUILLPACK" -dc log.cmp | cmp - log.orig && echo "log.cmp holds the log as it was read"
tail -n +2001 log | uniq -c | sed 's/^ *//'
rm log.cmp
gen_text 2000 > log.txt
"$QUILLPACK" log.txt
mv log.txt.cmp log.cmp
LD_PRELOAD=$APPEND_ON_FSYNC_LIBRARY ASAN_OPTIONS=verify_asan_link_order=0 APPEND_ON_FSYNC=log.cmp \
    qp -d -f --rm log.cmp
listing
