# Helpers for the command-line cases; sourced by run_case.sh before each case.
# The case runs in an empty folder of its own; $QUILLPACK is the tool,
# $SAMPLES the shipped samples, $CLI_TESTS this folder.

PYTHON="${PYTHON:-python3}"

# The case's standard output, for transcripts even where a command's own
# output is redirected.
exec 3>&1

# Runs the tool and writes a transcript line for it, its messages and its
# exit status to the case's output.  Its standard output goes where the
# caller sends it (by default into the transcript as well).
qp() {
    echo "\$ quillpack $*" >&3
    "$QUILLPACK" "$@" 2>&3 3>&-
    echo "exit $?" >&3
}

# The same as another user where the case runs as root (root ignores file
# permissions); as anyone else the permissions already apply.
qp_nobody() {
    echo "\$ quillpack $* (as an unprivileged user)" >&3
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$QUILLPACK" "$@" 2>&3 3>&-
    else
        "$QUILLPACK" "$@" 2>&3 3>&-
    fi
    echo "exit $?" >&3
}

# What the folder holds, on one line: shows that no temporary or partial
# file was left behind.
listing() {
    echo "files: $(ls -A "${1:-.}" | tr '\n' ' ')"
}

# Deterministic pseudo-random bytes: gen_bytes COUNT SEED > FILE
gen_bytes() {
    "$PYTHON" -c 'import random, sys
r = random.Random(int(sys.argv[2]))
sys.stdout.buffer.write(r.randbytes(int(sys.argv[1])))' "$1" "$2"
}

# Deterministic English-like text of about COUNT lines: gen_text COUNT > FILE
gen_text() {
    awk -v n="$1" 'BEGIN {
        split("the a tool stream file reads writes every byte dictionary match " \
              "literal short long code window block output input quiet fast", w, " ");
        s = 7;
        for (i = 1; i <= n; i++) {
            line = "";
            for (j = 0; j < 9; j++) { s = (s * 1103515245 + 12345) % 2147483648; line = line w[1 + int(s / 65536) % 21] " "; }
            print line i;
        }
    }'
}

# Hex dump of the first COUNT bytes: head_bytes COUNT FILE
head_bytes() {
    od -An -tx1 -N"$1" "$2" | tr -s ' ' | sed 's/^ //; s/ $//'
}

# Waits until process PID has read at least MIN bytes of FILE, that is,
# is busy in the middle of it.  Fails after 30 seconds.
wait_reading() {
    local pid="$1" file="$2" min="$3" fd link pos
    local target
    target="$(readlink -f "$file")"
    for _ in $(seq 1 3000); do
        for fd in /proc/"$pid"/fd/*; do
            link="$(readlink "$fd" 2>/dev/null)" || continue
            [ "$link" = "$target" ] || continue
            pos="$(awk '/^pos:/ { print $2 }' /proc/"$pid"/fdinfo/"${fd##*/}" 2>/dev/null)"
            if [ -n "$pos" ] && [ "$pos" -ge "$min" ]; then return 0; fi
        done
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.01
    done
    return 1
}
