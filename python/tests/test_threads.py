"""Threads compressing and decompressing at once give what one thread gives."""

from concurrent.futures import ThreadPoolExecutor

import quillpack
from conftest import SETTINGS, sample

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
