# SIGINT, SIGTERM and SIGHUP in the middle of a large file: the tool dies of
# the signal, the temporary file it was writing is gone, the earlier output
# is intact and the input untouched.  While it runs, its temporary file is
# owner-only.
head -c 64000000 /dev/urandom > big
before=$(md5sum < big)
echo "earlier output" > big.cmp
for sig in INT TERM HUP; do
    # Background jobs of a script start with SIGINT ignored; undo that.
    env --default-signal "$QUILLPACK" -f big 2>&3 3>&- &
    pid=$!
    if wait_reading $pid big 1000000; then
        temp=$(stat -c 'mode %a' .big.cmp.* 2>&1)
        kill -$sig $pid
        # (the shell's own note on how the job ended is not wanted here)
        { wait $pid; } 2>/dev/null
        echo "SIG$sig: exit $?, temporary file while running: $temp"
    else
        echo "SIG$sig: the tool was not seen reading"
        wait $pid
    fi
    cat big.cmp
    listing
done
[ "$(md5sum < big)" = "$before" ] && echo "input untouched"
