"""Reading files of frames by position: a chunk at a time, checked against the data."""

import io
import random

import pytest

import quillpack
from conftest import sample

CHUNK = 1 << 16
PARTS = [sample(5 * CHUNK + 123, seed=1), b"", sample(3 * CHUNK, seed=2), sample(100, seed=3)]


def frames(parts, chunk_size=CHUNK):
    return b"".join(quillpack.compress(p, chunk_size=chunk_size) for p in parts)


class CountingFile(io.BytesIO):
    """Counts the bytes read from it."""

    def __init__(self, data):
        super().__init__(data)
        self.bytes_read = 0

    def read(self, size=-1):
        out = super().read(size)
        self.bytes_read += len(out)
        return out

    def readinto(self, b):
        n = super().readinto(b)
        self.bytes_read += n
        return n


@pytest.mark.parametrize("threads", [1, 4])
def test_random_reads_match_the_data(threads):
    data, packed = b"".join(PARTS), frames(PARTS)
    rng = random.Random(4)
    with quillpack.open(io.BytesIO(packed), "rb", threads=threads) as f:
        assert f.seek(0, io.SEEK_END) == len(data)
        for _ in range(300):
            at, size = rng.randrange(len(data) + 10), rng.choice([1, 100, 4096, CHUNK + 7])
            assert f.seek(at) == min(at, len(data))
            assert f.read(size) == data[at:at + size]
        f.seek(0)
        assert f.read() == data  # in order: every chunk and every frame's CRC


def test_a_read_decodes_only_its_chunk():
    data = sample(64 * CHUNK, seed=5)
    packed = quillpack.compress(data, chunk_size=CHUNK)
    fp = CountingFile(packed)
    with quillpack.open(fp, "rb") as f:
        at = len(data) * 9 // 10
        f.seek(at)
        assert f.read(4096) == data[at:at + 4096]
        # The heads of the 64 chunks (through the 8 KiB read buffer) and one chunk.
        assert fp.bytes_read < len(packed) // 4


def test_damage_is_found_where_it_is_read():
    data = sample(6 * CHUNK, seed=6)
    packed = bytearray(quillpack.compress(data, chunk_size=CHUNK))
    packed[-100] ^= 0x01  # inside the last chunk
    with quillpack.open(io.BytesIO(bytes(packed)), "rb") as f:
        assert f.read(CHUNK) == data[:CHUNK]  # the chunks before it read as they are
        f.seek(5 * CHUNK)
        with pytest.raises(quillpack.QuillpackError, match="^chunk 6: "):
            f.read(10)


def test_chunks_in_the_wrong_order_fail_the_frame_crc():
    data = sample(CHUNK, seed=7) + sample(CHUNK, seed=8) + b"end"
    packed = quillpack.compress(data, chunk_size=CHUNK)
    first = 12 + 9 + int.from_bytes(packed[13:17], "little")
    second = first + 9 + int.from_bytes(packed[first + 1:first + 5], "little")
    swapped = packed[:12] + packed[first:second] + packed[12:first] + packed[second:]
    with quillpack.open(io.BytesIO(swapped), "rb") as f:
        f.seek(CHUNK)
        assert f.read(10) == data[:10]  # by position, each chunk is sound
        f.seek(0)
        with pytest.raises(quillpack.QuillpackError):
            f.read()
    with pytest.raises(quillpack.QuillpackError):
        quillpack.decompress(swapped)


def test_a_bare_stream_after_a_frame_reads_from_the_start():
    data = PARTS[0] + b"bare"
    packed = quillpack.compress(PARTS[0], chunk_size=CHUNK) + quillpack.compress(
        b"bare", format=quillpack.FORMAT_RAW)
    with quillpack.open(io.BytesIO(packed), "rb") as f:
        f.seek(len(data) - 10)
        assert f.read() == data[-10:]
        f.seek(3)
        assert f.read(5) == data[3:8]
