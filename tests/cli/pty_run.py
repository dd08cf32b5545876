#!/usr/bin/env python3
"""Runs a command with some of its standard streams on a pseudo-terminal.

usage: pty_run.py [--in] [--out] [--err] [--raw FILE] [--pid FILE] -- CMD...

--in, --out and --err put standard input, output and error on the terminal;
the others are inherited.  When the command has ended, prints what reached
the terminal (carriage returns as <CR>, other control bytes escaped) and
the exit status.  --raw also saves the bytes, --pid the command's process id.
The terminal is raw, so bytes arrive exactly as written.
"""
import os
import pty
import select
import subprocess
import sys
import time
import tty

TIMEOUT_SECONDS = 30


def visible(data):
    out = []
    for b in data:
        if b == 0x0D:
            out.append("<CR>")
        elif b == 0x0A or 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def main(argv):
    on_tty = set()
    raw_file = pid_file = None
    i = 0
    while argv[i] != "--":
        if argv[i] in ("--in", "--out", "--err"):
            on_tty.add(argv[i])
        elif argv[i] == "--raw":
            i += 1
            raw_file = argv[i]
        elif argv[i] == "--pid":
            i += 1
            pid_file = argv[i]
        i += 1
    command = argv[i + 1:]

    master, slave = pty.openpty()
    tty.setraw(slave)
    child = subprocess.Popen(
        command,
        stdin=slave if "--in" in on_tty else None,
        stdout=slave if "--out" in on_tty else None,
        stderr=slave if "--err" in on_tty else None)
    os.close(slave)
    if pid_file:
        with open(pid_file, "w") as f:
            f.write("%d\n" % child.pid)

    received = bytearray()
    deadline = time.monotonic() + TIMEOUT_SECONDS
    timed_out = False
    while True:
        if time.monotonic() > deadline:
            child.kill()
            timed_out = True
            break
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # every writer has closed the terminal
                chunk = b""
            if not chunk:
                break
            received += chunk
        elif child.poll() is not None:
            # Ended; take what is still buffered.
            ready, _, _ = select.select([master], [], [], 0)
            if not ready:
                break
    status = child.wait()
    os.close(master)

    if raw_file:
        with open(raw_file, "wb") as f:
            f.write(received)
    sys.stdout.flush()
    print("terminal: " + visible(received))
    print("timed out" if timed_out else "exit %d" % status)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
