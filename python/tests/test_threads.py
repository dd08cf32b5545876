"""Threads compressing and decompressing at once give what one thread gives."""

import io
from concurrent.futures import ThreadPoolExecutor

import pytest

import quillpack
from conftest import FORMAT_PARAMS, SETTINGS, sample

FMT = quillpack.FORMAT_CHECKED
INPUTS = [sample(200000 + 1000 * i, seed=i) for i in range(8)]


def work(i):
    data = INPUTS[i]
    mode, dictionary = SETTINGS[i % len(SETTINGS)]
    packed = quillpack.compress(data, coding=mode, dictionary=dictionary, format=FMT)
    c = quillpack.Compressor(coding=mode, dictionary=dictionary, format=FMT)
    streamed = b"".join(c.compress(data[k:k + 50000]) for k in range(0, len(data), 50000)) + c.flush()
    return packed, streamed, quillpack.decompress(packed), quillpack.crc32(data)


def test_threads_match_one_thread():
    alone = [work(i) for i in range(len(INPUTS))]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            assert list(pool.map(work, range(len(INPUTS)))) == alone
    for (packed, streamed, unpacked, _), data in zip(alone, INPUTS):
        assert streamed == packed and unpacked == data


BIG = sample(3 << 20, seed=9) + bytes(700000) + sample(1 << 20, seed=10)


def streamed(fmt, threads, step):
    c = quillpack.Compressor(format=fmt, chunk_size=1 << 16, threads=threads)
    return b"".join(c.compress(BIG[i:i + step]) for i in range(0, len(BIG), step)) + c.flush()


@pytest.mark.parametrize("fmt", FORMAT_PARAMS)
def test_bytes_do_not_depend_on_the_thread_count(fmt):
    # Several chunks (and bare-stream segments) per call, a run in the middle.
    one = quillpack.compress(BIG, format=fmt, chunk_size=1 << 16)
    for threads in (0, 2, 3, 8):
        assert quillpack.compress(BIG, format=fmt, chunk_size=1 << 16, threads=threads) == one
        assert quillpack.decompress(one, threads=threads) == BIG
        for step in (1000, 1 << 16, 300001):
            assert streamed(fmt, threads, step) == one, (threads, step)
        target = io.BytesIO()
        with quillpack.open(target, "wb", format=fmt, chunk_size=1 << 16, threads=threads) as f:
            f.write(BIG[:12345])
            f.write(BIG[12345:])
        assert target.getvalue() == one
        with quillpack.open(io.BytesIO(one), "rb", threads=threads) as f:
            assert f.read() == BIG
    joined = one + quillpack.compress(b"tail", format=fmt) + one
    assert quillpack.decompress(joined, threads=4) == BIG + b"tail" + BIG


def test_damage_reads_the_same_on_threads():
    packed = bytearray(quillpack.compress(BIG, chunk_size=1 << 16))
    for at in (5, 12 + 3, len(packed) // 2, len(packed) - 3):
        damaged = bytes(packed[:at]) + bytes([packed[at] ^ 0x10]) + bytes(packed[at + 1:])
        messages = set()
        for threads in (1, 4):
            with pytest.raises(quillpack.QuillpackError) as caught:
                quillpack.decompress(damaged, threads=threads)
            messages.add(str(caught.value))
        assert len(messages) == 1, (at, messages)
    with pytest.raises(quillpack.QuillpackError):
        quillpack.decompress(bytes(packed[:-5]), threads=4)
