# The progress line: on a terminal only, after a second of work, with the
# percentage where the size is known, erased before any other message and
# at the end; never with -q.
check_progress() {
    "$PYTHON" - "$@" <<'PY'
import re, sys
raw = open(sys.argv[1], "rb").read().decode()
draw = r"\rquillpack: [^\r\n]*MB/s *"
drawn = re.findall(draw, raw)
print("progress lines drawn:", "yes" if drawn else "no")
if drawn:
    figures = {
        "percent": r"\rquillpack: big: +[0-9]+%  [0-9.]+ MB  [0-9.]+ MB/s *",
        "none": r"\rquillpack: \(stdin\): [0-9.]+ MB  [0-9.]+ MB/s *",
        "report": r"\rquillpack: six \((ASCII|Binary) [124]K\): +[0-9]+%  [0-9.]+ MB  [0-9.]+ MB/s *",
    }[sys.argv[2]]
    print("their form:", "right" if all(re.fullmatch(figures, d) for d in drawn) else drawn)
# Every run of redraws ends with the line erased; what remains is the
# messages alone.
print("the rest:", repr(re.sub("(" + draw + r")+\r +\r", "", raw)))
PY
}

# Unknown size: standard input from a FIFO that pauses mid-way.
gen_bytes 300000 5 > part
mkfifo slow
(cat part; sleep 1.5; cat part) > slow &
"$PYTHON" "$CLI_TESTS/pty_run.py" --err --raw raw1 -- "$QUILLPACK" -c - missing < slow > out.cmp
wait
check_progress raw1 none

# Known size: a file, with the tool stopped for a while mid-way.  On one
# thread, so that reading 1 MB means the work is still under way when the
# tool stops (threads read far ahead and may be done by then).
head -c 40000000 /dev/urandom > big
"$PYTHON" "$CLI_TESTS/pty_run.py" --err --raw raw2 --pid pid -- "$QUILLPACK" -T1 -c big > /dev/null &
runner=$!
for _ in $(seq 100); do [ -s pid ] && break; sleep 0.05; done
if wait_reading "$(cat pid)" big 1000000; then
    kill -STOP "$(cat pid)"
    sleep 1.2
    kill -CONT "$(cat pid)"
fi
wait $runner
check_progress raw2 percent

# On several threads the line counts what is done, in input order: standard
# input that pauses after 3 MB, chunks of 1 MB on 4 threads.
gen_bytes 3000000 7 > third
(cat third; sleep 1.5; cat third) > slow &
"$PYTHON" "$CLI_TESTS/pty_run.py" --err --raw raw5 -- "$QUILLPACK" -T4 -c - < slow > /dev/null
wait
check_progress raw5 none

# -q: nothing but errors.
(cat part; sleep 1.5; cat part) > slow &
"$PYTHON" "$CLI_TESTS/pty_run.py" --err --raw raw3 -- "$QUILLPACK" -q -c - missing < slow > /dev/null
wait
check_progress raw3 none

# -b: the setting at work and the percentage of the whole run.
head -c 8000000 /dev/urandom > six
"$PYTHON" "$CLI_TESTS/pty_run.py" --err --raw raw4 --pid pid4 -- "$QUILLPACK" -b six > /dev/null &
runner=$!
for _ in $(seq 100); do [ -s pid4 ] && break; sleep 0.05; done
if wait_reading "$(cat pid4)" six 1000000; then
    kill -STOP "$(cat pid4)"
    sleep 1.2
    kill -CONT "$(cat pid4)"
fi
wait $runner
check_progress raw4 report
