"""Shared data and helpers of the package's tests."""

import os
import random
import subprocess

import pytest

import quillpack

SETTINGS = [(mode, d) for mode in ("binary", "ascii") for d in (1024, 2048, 4096)]
FORMATS = [quillpack.FORMAT_RAW, quillpack.FORMAT_CHECKED]


def format_param(fmt):
    name = "raw" if fmt == quillpack.FORMAT_RAW else "checked"
    return pytest.param(fmt, id=name)


FORMAT_PARAMS = [format_param(f) for f in FORMATS]


def sample(size, seed=1):
    """Text with repeats and random runs: matches and literals of every kind."""
    rng = random.Random(seed)
    words = [b"quill", b"pack", b"stream", b"the ", b"of ", b"\n", b"data", b"\xff\x80", b"  "]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.15:
            out += rng.randbytes(rng.randrange(1, 40))
        else:
            out += rng.choice(words)
    return bytes(out[:size])


def reference_stream(data, mode, dictionary, fast=False):
    """compress_stream's own bytes for data, from the C helper beside the tests."""
    exe = os.environ.get("QUILLPACK_REFERENCE")
    if not exe:
        pytest.skip("QUILLPACK_REFERENCE is not set (run the tests through ctest)")
    m = (0 if mode == "binary" else 1) | (0x100 if fast else 0)  # 0x100: QUILLPACK_FAST
    return subprocess.run([exe, str(m), str(dictionary)], input=data, stdout=subprocess.PIPE,
                          check=True).stdout
