# A signal in the middle of a large file, any that ends the process and
# can be caught: the tool dies of the signal, the earlier output is intact,
# the input untouched, and nothing of the new output is left.  While it
# runs, the output is an unnamed file (so that even SIGKILL leaves
# nothing), owner-only.
head -c 64000000 /dev/urandom > big
before=$(md5sum < big)
echo "earlier output" > big.cmp
# The new output, as the running tool holds it: its mode and whether it
# has a name.
new_output() {
    local fd link
    for fd in /proc/"$1"/fd/*; do
        link=$(readlink "$fd")
        case $link in
        "$PWD"/big | "$PWD"/big.cmp) ;;
        "$PWD/#"*" (deleted)") echo "unnamed, $(stat -L -c 'mode %a' "$fd")" ;;
        "$PWD"/*)
            link=${link#"$PWD"/}
            echo "named ${link%.*}.*, $(stat -L -c 'mode %a' "$fd")"
            ;;
        esac
    done
}
# interrupt SIG WHAT COMMAND...: runs COMMAND in the background, sends it
# SIG once it is busy reading big, and tells how it ended and what its new
# output was meanwhile.
interrupt() {
    local sig=$1 what=$2 pid output
    shift 2
    "$@" 2>&3 3>&- &
    pid=$!
    if wait_reading $pid big 1000000; then
        output=$(new_output $pid)
        kill -"$sig" $pid
        # (the shell's own note on how the job ended is not wanted here)
        { wait $pid; } 2>/dev/null
        echo "$what: exit $?, output while running: $output"
    else
        echo "$what: the tool was not seen reading"
        wait $pid
    fi
    cat big.cmp
    listing
}
# (Background jobs of a script start with SIGINT ignored; env undoes that.)
for sig in INT TERM HUP ALRM USR1 USR2 XCPU XFSZ PIPE KILL; do
    interrupt $sig "SIG$sig" env --default-signal "$QUILLPACK" -T1 -f big
done

# Where an unnamed file cannot be given a name later (here /proc is hidden
# from the tool), the output is a hidden owner-only file beside it, and
# the signal removes it.  (A sanitizer build complains on standard error
# when /proc is gone.)
for sig in TERM XFSZ; do
    interrupt $sig "SIG$sig without /proc" env --default-signal unshare --mount \
        sh -c 'mount -t tmpfs none /proc && exec "$0" -T1 -f big 2>/dev/null' "$QUILLPACK"
done
[ "$(md5sum < big)" = "$before" ] && echo "input untouched"
