"""quillpack.compress, decompress and crc32: round trips, the library's bytes, errors."""

import array
import functools
import io
import random
import zlib

import pytest

import quillpack
from conftest import FORMAT_PARAMS, SETTINGS, reference_stream, sample

BLOCK = 4096  # compressor input block
DECODE_OUT = 16384  # decoder output gathering
CHUNK = 1 << 20  # the container's default chunk size

SIZES = [0, 1, 2, BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK + 1, DECODE_OUT - 1, DECODE_OUT + 1,
         CHUNK - 1, CHUNK, CHUNK + 1]


@functools.lru_cache(maxsize=None)
def data_of(size):
    return sample(size, seed=size)


@functools.lru_cache(maxsize=None)
def output_boundary_inputs(mode, dictionary):
    """Random inputs whose bare stream is 2047, 2048 and 2049 bytes (the output block)."""
    noise = random.Random(7).randbytes(4000)
    found = {}
    for n in range(1000, 4000):
        size = len(quillpack.compress(noise[:n], coding=mode, dictionary=dictionary,
                                      format=quillpack.FORMAT_RAW))
        if size in (2047, 2048, 2049):
            found.setdefault(size, noise[:n])
        if size > 2049:
            break
    return list(found.values())


@pytest.mark.parametrize("fmt", FORMAT_PARAMS)
@pytest.mark.parametrize("mode,dictionary", SETTINGS)
def test_round_trip_around_boundaries(mode, dictionary, fmt):
    inputs = [data_of(n) for n in SIZES] + output_boundary_inputs(mode, dictionary)
    for data in inputs:
        packed = quillpack.compress(data, coding=mode, dictionary=dictionary, format=fmt)
        assert quillpack.decompress(packed) == data, len(data)
        assert quillpack.decompress(packed, format=fmt) == data, len(data)


@pytest.mark.parametrize("mode,dictionary", SETTINGS)
def test_raw_is_the_library_stream(mode, dictionary):
    for data in [data_of(n) for n in (0, 1, BLOCK + 1, DECODE_OUT + 1)] + \
            output_boundary_inputs(mode, dictionary):
        assert quillpack.compress(data, coding=mode, dictionary=dictionary,
                                  format=quillpack.FORMAT_RAW) == reference_stream(data, mode, dictionary)


def test_raw_header_names_the_settings():
    for mode, dictionary in SETTINGS:
        packed = quillpack.compress(b"abc", coding=mode, dictionary=dictionary, format=quillpack.FORMAT_RAW)
        assert packed[:2] == bytes([mode == "ascii", dictionary.bit_length() - 7])


@pytest.mark.parametrize("fmt", FORMAT_PARAMS)
def test_concatenated_input_decodes_whole(fmt):
    parts = [data_of(n) for n in (0, 5000, 1, 20000)]
    packed = b"".join(quillpack.compress(p, format=fmt) for p in parts)
    assert quillpack.decompress(packed) == b"".join(parts)


# After the last member: zero bytes are padding, anything else is damage,
# and the first bytes of a member are one cut short (the tool's rule).
TAILS = [
    (b"\0", None),
    (bytes(1000), None),
    (b"\xffgarbage", "Trailing garbage after the compressed data"),
    (b"\0\0\x01", "Trailing garbage after the compressed data"),
    (b"\x89QPX", "Trailing garbage after the compressed data"),
    (b"\x89QP", "Unexpected end of input"),
    (b"\x01", "Unexpected end of input"),
]


@pytest.mark.parametrize("tail, message", TAILS)
def test_what_follows_the_last_member(tail, message):
    parts = [data_of(n) for n in (5000, 20000)]
    packed = quillpack.compress(parts[0]) + quillpack.compress(parts[1], format=quillpack.FORMAT_RAW)
    if message is None:
        assert quillpack.decompress(packed + tail) == b"".join(parts)
        with quillpack.open(io.BytesIO(packed + tail)) as f:
            assert f.read() == b"".join(parts)
        return
    with pytest.raises(quillpack.QuillpackError, match=message):
        quillpack.decompress(packed + tail)
    with quillpack.open(io.BytesIO(packed + tail)) as f:
        with pytest.raises(quillpack.QuillpackError, match=message):
            f.read()
    # A Decompressor reads one member and leaves the rest as unused_data.
    d = quillpack.Decompressor()
    assert d.decompress(packed + tail) == parts[0]
    assert d.eof and d.unused_data.endswith(tail)


def test_frames_and_bare_streams_mixed():
    a, b = data_of(3000), data_of(7000)
    mixed = quillpack.compress(a) + quillpack.compress(b, format=quillpack.FORMAT_RAW)
    assert quillpack.decompress(mixed) == a + b


def test_any_bytes_like_input():
    numpy = pytest.importorskip("numpy")
    data = data_of(10000)
    packed = quillpack.compress(data, format=quillpack.FORMAT_RAW)
    inputs = [bytearray(data), memoryview(data), array.array("B", data),
              numpy.frombuffer(data, dtype=numpy.uint8), numpy.frombuffer(data, dtype=numpy.uint16)]
    for item in inputs:
        assert quillpack.compress(item, format=quillpack.FORMAT_RAW) == packed
        assert quillpack.crc32(item) == zlib.crc32(data)
    for item in (bytearray(packed), memoryview(packed), numpy.frombuffer(packed, dtype=numpy.uint8)):
        assert quillpack.decompress(item) == data
    assert type(quillpack.decompress(bytearray(packed))) is bytes


def test_crc32_equals_zlib():
    data = data_of(100001)
    for value in (0, 1, 0xFFFFFFFF, 12345, -1, 1 << 40):
        assert quillpack.crc32(data, value) == zlib.crc32(data, value)
    assert quillpack.crc32(b"") == zlib.crc32(b"") == 0
    running = 0
    for i in range(0, len(data), 999):
        running = quillpack.crc32(data[i:i + 999], running)
    assert running == zlib.crc32(data)


def _damaged(fmt):
    """(bytes, message) pairs, one per error the decoder reports."""
    good = quillpack.compress(data_of(20000), format=fmt)
    cases = [
        (b"", "Unexpected end of input"),
        (good[:1], "Unexpected end of input"),
        (good[: len(good) // 2], "Unexpected end of input"),
        (good[:-1], "Unexpected end of input"),
        (b"\x07\x06" + good[2:], "File format not recognized"),
        (b"\x00\x07" + good[2:], "File format not recognized"),
        # A match as the very first token: it reaches before the start.
        (bytes([0, 4, 0b00000001, 0, 0, 0]), "Compressed data is corrupt"),
    ]
    return cases


@pytest.mark.parametrize("case", range(7))
def test_errors_give_the_library_message(case):
    data, message = _damaged(quillpack.FORMAT_RAW)[case]
    with pytest.raises(quillpack.QuillpackError) as caught:
        quillpack.decompress(data)
    assert str(caught.value) == message
    # A Decompressor cannot tell a cut stream from one still arriving: it
    # waits for more; anything else is the same error.
    d = quillpack.Decompressor()
    if message == "Unexpected end of input":
        d.decompress(data)
        assert d.needs_input and not d.eof
    else:
        with pytest.raises(quillpack.QuillpackError, match=message):
            d.decompress(data)


def test_container_errors_name_the_check():
    packed = bytearray(quillpack.compress(data_of(5000)))
    packed[len(packed) // 2] ^= 0x10
    with pytest.raises(quillpack.QuillpackError, match="CRC"):
        quillpack.decompress(bytes(packed))


@pytest.mark.parametrize("chunk_size", [1 << 16, 1 << 17])
def test_chunk_size_in_every_writer(chunk_size, tmp_path):
    data = data_of(5 * (1 << 16) + 3)
    packed = quillpack.compress(data, chunk_size=chunk_size)
    assert packed[7] == chunk_size.bit_length() - 1  # the header's log2 of the chunk size
    chunks, pos = 0, 12
    while packed[pos] != 0:  # type byte, stored size, stored bytes, CRC-32
        pos += 9 + int.from_bytes(packed[pos + 1:pos + 5], "little")
        chunks += 1
    assert chunks == -(-len(data) // chunk_size)
    assert quillpack.decompress(packed) == data
    c = quillpack.Compressor(chunk_size=chunk_size)
    assert b"".join(c.compress(data[i:i + 40000]) for i in range(0, len(data), 40000)) + c.flush() == packed
    with quillpack.open(tmp_path / "f", "wb", chunk_size=chunk_size) as f:
        f.write(data)
    assert (tmp_path / "f").read_bytes() == packed
    assert quillpack.compress(data, chunk_size=quillpack.CHUNK_SIZE_DEFAULT) == quillpack.compress(data)


BAD_ARGUMENTS = [
    (lambda: quillpack.compress(b"x", coding="text"), ValueError),
    (lambda: quillpack.compress(b"x", coding="BINARY"), ValueError),
    (lambda: quillpack.compress(b"x", coding=0), TypeError),
    (lambda: quillpack.compress(b"x", dictionary=4095), ValueError),
    (lambda: quillpack.compress(b"x", dictionary=8192), ValueError),
    (lambda: quillpack.compress(b"x", dictionary=1 << 70), ValueError),
    (lambda: quillpack.compress(b"x", dictionary="4096"), TypeError),
    (lambda: quillpack.compress(b"x", dictionary=4096.0), TypeError),
    (lambda: quillpack.compress(b"x", format=quillpack.FORMAT_AUTO), ValueError),
    (lambda: quillpack.compress(b"x", format=99), ValueError),
    (lambda: quillpack.compress("text"), TypeError),
    (lambda: quillpack.compress(None), TypeError),
    (lambda: quillpack.compress(b"x", "binary"), TypeError),  # keyword-only
    (lambda: quillpack.decompress("text"), TypeError),
    (lambda: quillpack.decompress(b"x", format=-1), ValueError),
    (lambda: quillpack.crc32("text"), TypeError),
    (lambda: quillpack.crc32(b"x", "0"), TypeError),
    (lambda: quillpack.compress(b"x", chunk_size=65535), ValueError),
    (lambda: quillpack.compress(b"x", chunk_size=3 << 16), ValueError),
    (lambda: quillpack.compress(b"x", chunk_size=1 << 27), ValueError),
    (lambda: quillpack.compress(b"x", chunk_size=-(1 << 20)), ValueError),
    (lambda: quillpack.compress(b"x", chunk_size=1 << 80), ValueError),
    (lambda: quillpack.compress(b"x", chunk_size=65536.0), TypeError),
    (lambda: quillpack.compress(b"x", format=quillpack.FORMAT_RAW, chunk_size=1000), ValueError),
    (lambda: quillpack.Compressor(chunk_size=0), ValueError),
    (lambda: quillpack.open("unused", "wb", chunk_size=1 << 15), ValueError),
    (lambda: quillpack.open("unused", "rb", chunk_size=True), TypeError),
    (lambda: quillpack.Compressor(coding="x"), ValueError),
    (lambda: quillpack.compress(b"x", mode="ascii"), TypeError),  # renamed coding=
    (lambda: quillpack.compress(b"x", threads=-1), ValueError),
    (lambda: quillpack.compress(b"x", threads="2"), TypeError),
    (lambda: quillpack.decompress(b"x", threads=1.0), TypeError),
    (lambda: quillpack.Compressor(dictionary=0), ValueError),
    (lambda: quillpack.Decompressor(format=7), ValueError),
    (lambda: quillpack.Decompressor().decompress(b"", max_length="1"), TypeError),
    (lambda: quillpack.Decompressor().decompress(5), TypeError),
    (lambda: quillpack.open("unused", "rw"), ValueError),
    (lambda: quillpack.open("unused", "wb", coding="text"), ValueError),
    (lambda: quillpack.open("unused", "rb", encoding="utf-8"), ValueError),
    (lambda: quillpack.open(42.0), TypeError),
]


@pytest.mark.parametrize("call,error", BAD_ARGUMENTS)
def test_bad_arguments(call, error, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error):
        call()
    assert list(tmp_path.iterdir()) == []  # nothing created on the way


def test_wrong_call_raises_a_short_type_error():
    # The zlib habit compress(data, 9): the message names the call, never the data.
    data = b"\x01" * 5_000_000
    calls = [lambda: quillpack.compress(data, 9), lambda: quillpack.decompress(data, 1),
             lambda: quillpack.compress(data, level=9), lambda: quillpack.Compressor(9),
             lambda: quillpack.Decompressor().decompress(data, 1, 2)]
    for call in calls:
        with pytest.raises(TypeError) as caught:
            call()
        assert len(str(caught.value)) < 200, str(caught.value)[:200]


def test_help_shows_python_types():
    import pydoc
    for item in (quillpack.compress, quillpack.decompress, quillpack.crc32, quillpack.Compressor,
                 quillpack.Decompressor):
        text = pydoc.render_doc(item, renderer=pydoc.plaintext)
        assert "handle" not in text and "pybind11" not in text
    assert "coding: str = 'binary'" in pydoc.render_doc(quillpack.compress, renderer=pydoc.plaintext)


def test_non_contiguous_buffer_is_refused():
    view = memoryview(bytes(100))[::2]
    with pytest.raises(BufferError):
        quillpack.compress(view, format=quillpack.FORMAT_RAW)


MEMORY_PROBE = r"""
import resource, sys, quillpack
threads = int(sys.argv[1])
piece = (b"quillpack decompresses in place; " * 40000)[:1 << 20]
size = 96 * len(piece)
c = quillpack.Compressor()
packed = b"".join([c.compress(piece) for _ in range(96)] + [c.flush()])
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
out = quillpack.decompress(packed, threads=threads)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
assert len(out) == size
print((peak - before) / size)
"""


@pytest.mark.parametrize("threads", [1, 4])
def test_decompress_holds_its_output_once(threads):
    # The peak is measured in a fresh process: the decoded data is written
    # into the bytes object returned, never copied out of another buffer.
    import subprocess
    import sys
    ratio = float(subprocess.run([sys.executable, "-c", MEMORY_PROBE, str(threads)], check=True,
                                 stdout=subprocess.PIPE, text=True).stdout)
    assert ratio <= 1.3
