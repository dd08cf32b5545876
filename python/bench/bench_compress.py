"""quillpack.compress beside zlib.compress(level=1), from Python, on the same data.

    python3 bench_compress.py [FILE]...

With no FILE: 8 MiB of text (the system's licence texts, repeated) and
8 MiB of machine code (the start of the python3 executable's file).
Prints one line per input and function: size, ratio and speed in MB/s
(10^6 bytes per second), best of five runs.
"""

import glob
import os
import sys
import time
import zlib

import quillpack

SIZE = 8 << 20


def default_inputs():
    text = b"".join(open(p, "rb").read() for p in sorted(glob.glob("/usr/share/common-licenses/*"))
                    if os.path.isfile(p))
    text = (text * (SIZE // max(len(text), 1) + 1))[:SIZE]
    with open(os.path.realpath(sys.executable), "rb") as f:
        code = f.read(SIZE)
    return [("text", text), ("code", code)]


def best_of(fn, data, runs=5):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        out = fn(data)
        best = min(best, time.perf_counter() - start)
    return out, best


def main(paths):
    inputs = [(p, open(p, "rb").read()) for p in paths] or default_inputs()
    fmt = quillpack.FORMAT_CHECKED
    cases = [
        ("zlib.compress(level=1)", lambda d: zlib.compress(d, 1), zlib.decompress),
        ("quillpack.compress(raw)", lambda d: quillpack.compress(d, format=quillpack.FORMAT_RAW),
         quillpack.decompress),
    ]
    if fmt == quillpack.FORMAT_CHECKED:
        cases.append(("quillpack.compress()", quillpack.compress, quillpack.decompress))
    print(f"{'input':8} {'function':26} {'bytes':>10} {'ratio':>6} {'comp MB/s':>10} {'decomp MB/s':>12}")
    for name, data in inputs:
        for label, comp, decomp in cases:
            packed, t_comp = best_of(comp, data)
            unpacked, t_decomp = best_of(decomp, packed)
            assert unpacked == data
            print(f"{name:8} {label:26} {len(packed):10} {len(packed) / len(data):6.3f} "
                  f"{len(data) / t_comp / 1e6:10.1f} {len(data) / t_decomp / 1e6:12.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])
