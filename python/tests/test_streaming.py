"""Compressor and Decompressor, with the semantics of lzma's objects."""

import lzma
import random

import pytest

import quillpack
from conftest import FORMAT_PARAMS, SETTINGS, sample

DATA = sample(50000, seed=3)


def pieces(data, rng, largest):
    i = 0
    while i < len(data):
        n = rng.choice([0, 1, rng.randrange(1, largest)])
        yield data[i:i + n]
        i += n


@pytest.mark.parametrize("fmt", FORMAT_PARAMS)
@pytest.mark.parametrize("mode,dictionary", SETTINGS)
def test_compressor_gives_the_one_shot_bytes_however_divided(mode, dictionary, fmt):
    expected = quillpack.compress(DATA, coding=mode, dictionary=dictionary, format=fmt)
    for seed, largest in ((1, 10), (2, 5000), (3, 70000)):
        c = quillpack.Compressor(coding=mode, dictionary=dictionary, format=fmt)
        out = [c.compress(p) for p in pieces(DATA, random.Random(seed), largest)]
        out.append(c.flush())
        assert b"".join(out) == expected


def test_compressor_gives_output_as_it_goes():
    noise = random.Random(5).randbytes(100000)
    c = quillpack.Compressor(format=quillpack.FORMAT_RAW)
    early = b"".join(c.compress(noise[i:i + 10000]) for i in range(0, len(noise), 10000))
    assert len(early) > 90000  # all but the last output block, not kept until flush
    assert quillpack.decompress(early + c.flush()) == noise


def test_compressor_after_flush():
    # The messages are lzma's.
    for module in (lzma, quillpack):
        c = module.LZMACompressor() if module is lzma else quillpack.Compressor(format=quillpack.FORMAT_RAW)
        c.compress(b"abc")
        c.flush()
        with pytest.raises(ValueError, match="Compressor has been flushed"):
            c.compress(b"more")
        with pytest.raises(ValueError, match="Repeated call to flush"):
            c.flush()


def streams():
    """(module name, compressed bytes, Decompressor factory) for lzma and each format."""
    yield "lzma", lzma.compress(DATA), lzma.LZMADecompressor
    for p in FORMAT_PARAMS:
        fmt = p.values[0]
        yield p.id, quillpack.compress(DATA, format=fmt), quillpack.Decompressor


STREAMS = list(streams())
IDS = [s[0] for s in STREAMS]


def bounded_read(d, feed, max_length):
    """The documented loop for bounded output: feed only when needs_input."""
    out = []
    while not d.eof:
        if d.needs_input:
            chunk = next(feed, None)
            if chunk is None:
                raise AssertionError("input ended before eof")
        else:
            chunk = b""
        got = d.decompress(chunk, max_length)
        assert len(got) <= max_length
        out.append(got)
    return b"".join(out)


@pytest.mark.parametrize("name,packed,factory", STREAMS, ids=IDS)
def test_one_byte_at_a_time(name, packed, factory):
    d = factory()
    out = b"".join(d.decompress(packed[i:i + 1]) for i in range(len(packed)))
    assert out == DATA and d.eof and d.unused_data == b"" and not d.needs_input


@pytest.mark.parametrize("max_length", [1, 7, 16384, 70000])
@pytest.mark.parametrize("name,packed,factory", STREAMS, ids=IDS)
def test_max_length(name, packed, factory, max_length):
    # All input at once and a small output bound, then one byte at a time.
    assert bounded_read(factory(), iter([packed + b"TAIL"]), max_length) == DATA
    d = factory()
    feed = (packed[i:i + 1] for i in range(len(packed)))
    assert bounded_read(d, feed, max_length) == DATA
    assert d.unused_data == b""


@pytest.mark.parametrize("name,packed,factory", STREAMS, ids=IDS)
def test_unused_data_and_the_end(name, packed, factory):
    d = factory()
    assert (d.eof, d.needs_input, d.unused_data) == (False, True, b"")
    first = d.decompress(packed[:-5], 100)
    assert len(first) == 100 and not d.needs_input and not d.eof
    rest = d.decompress(packed[-5:] + b"trailing")
    while not d.eof:
        rest += d.decompress(b"")
    assert first + rest == DATA
    assert d.unused_data == b"trailing"
    with pytest.raises(EOFError, match="Already at end of stream"):
        d.decompress(b"x")
    # max_length=0 takes the input and gives nothing.
    d = factory()
    assert d.decompress(packed, 0) == b"" and not d.eof
    assert d.decompress(b"") == DATA and d.eof


def test_decompressor_decodes_one_stream_only():
    a = quillpack.compress(b"first" * 100, format=quillpack.FORMAT_RAW)
    b = quillpack.compress(b"second", format=quillpack.FORMAT_RAW)
    d = quillpack.Decompressor()
    assert d.decompress(a + b) == b"first" * 100
    assert d.eof and d.unused_data == b
    assert quillpack.Decompressor().decompress(d.unused_data) == b"second"


def test_decompressor_error_stays():
    d = quillpack.Decompressor()
    with pytest.raises(quillpack.QuillpackError, match="File format not recognized"):
        d.decompress(b"\x09\x09abc")
    with pytest.raises(quillpack.QuillpackError, match="File format not recognized"):
        d.decompress(b"")
