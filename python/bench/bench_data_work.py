"""Threads and random access from Python, measured side by side in one run.

    python3 bench_data_work.py [THREADS]

1. quillpack.compress, Compressor (1 MiB pieces) and decompress of 64 MiB of text at threads=1 and at
   threads=THREADS (8 by default); the goal is at least 4x at 8 threads
   for compression.
2. A 256 MiB file of frames: reading all of it, against opening it,
   seeking to 90% and reading 4 KiB; the goal is a tenth or less.
Best of three runs each; the bytes are checked equal on every thread count.
"""

import glob
import os
import sys
import tempfile
import time

import quillpack


def text(size):
    pieces = [open(p, "rb").read() for p in sorted(glob.glob("/usr/share/common-licenses/*"))
              if os.path.isfile(p)]
    base = b"".join(pieces) or b"a line of text for the benchmark\n"
    return (base * (size // len(base) + 1))[:size]


def best_of(fn, runs=3):
    best, out = float("inf"), None
    for _ in range(runs):
        start = time.perf_counter()
        out = fn()
        best = min(best, time.perf_counter() - start)
    return out, best


def threads_case(threads):
    data = text(64 << 20)
    one, t_one = best_of(lambda: quillpack.compress(data, threads=1))
    many, t_many = best_of(lambda: quillpack.compress(data, threads=threads))
    assert many == one
    def streamed(n):
        c = quillpack.Compressor(threads=n)
        return b"".join([c.compress(data[i:i + (1 << 20)]) for i in range(0, len(data), 1 << 20)]
                        + [c.flush()])

    s_one = best_of(lambda: streamed(1))[1]
    out, s_many = best_of(lambda: streamed(threads))
    assert out == one
    _, d_one = best_of(lambda: quillpack.decompress(one, threads=1))
    back, d_many = best_of(lambda: quillpack.decompress(one, threads=threads))
    assert back == data
    mb = len(data) / 1e6
    print(f"compress 64 MiB:   threads=1 {mb / t_one:8.1f} MB/s   threads={threads} "
          f"{mb / t_many:8.1f} MB/s   x{t_one / t_many:.2f} (goal x4 at 8)")
    print(f"Compressor 64 MiB: threads=1 {mb / s_one:8.1f} MB/s   threads={threads} "
          f"{mb / s_many:8.1f} MB/s   x{s_one / s_many:.2f}")
    print(f"decompress 64 MiB: threads=1 {mb / d_one:8.1f} MB/s   threads={threads} "
          f"{mb / d_many:8.1f} MB/s   x{d_one / d_many:.2f}")


def random_access_case():
    data = text(256 << 20)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "big.cmp")
        with open(path, "wb") as f:
            f.write(quillpack.compress(data, threads=0))

        def whole():
            with quillpack.open(path, "rb") as f:
                return len(f.read())

        def seek_and_read():
            with quillpack.open(path, "rb") as f:
                f.seek(len(data) * 9 // 10)
                return f.read(4096)

        size, t_whole = best_of(whole)
        piece, t_seek = best_of(seek_and_read)
        at = len(data) * 9 // 10
        assert size == len(data) and piece == data[at:at + 4096]
    print(f"256 MiB file: read all {t_whole * 1e3:8.1f} ms   open, seek to 90%, read 4 KiB "
          f"{t_seek * 1e3:6.2f} ms   ratio {t_seek / t_whole:.4f} (goal 0.1 or less)")


def main(argv):
    threads = int(argv[0]) if argv else 8
    threads_case(threads)
    random_access_case()


if __name__ == "__main__":
    main(sys.argv[1:])
