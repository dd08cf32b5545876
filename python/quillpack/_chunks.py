"""Random access to files of checked frames.

Every chunk of a frame but its last holds exactly the frame's chunk size of
data, so once the chunk heads have been read (once, on the first read or
seek) a position in the data maps to one chunk by arithmetic, and reading
there decodes that chunk alone.  The heads, the chunks and the trailers are
checked by the library; what this module adds is only the arithmetic and
the two checks that need the whole frame: each chunk's data length against
the trailer's size, and the trailer's CRC when a frame is read in order.
"""

import bisect
import io
from concurrent.futures import ThreadPoolExecutor

from ._api import Decompressor, crc32
from ._quillpack import (
    FORMAT_AUTO,
    FORMAT_CHECKED,
    QuillpackError,
    _CHUNK_HEAD_SIZE,
    _CHUNK_OVERHEAD,
    _CHUNK_SIZE_MISMATCH_TEXT,
    _TRUNCATED_TEXT,
    _FRAME_HEADER_SIZE,
    _TOTAL_CRC_MISMATCH_TEXT,
    _TOTAL_SIZE_MISMATCH_TEXT,
    _TRAILER_SIZE,
    _begins_stream,
    _chunk_head,
    _member_after,
    _frame_chunk_size,
    _frame_trailer,
    _thread_count,
)


class _Frame:
    __slots__ = ("start", "size", "chunk_size", "header", "records", "crc")

    def __init__(self, start, header, chunk_size):
        self.start = start  # offset of the frame's data in the whole data
        self.size = 0
        self.chunk_size = chunk_size
        self.header = header  # its 12 bytes, put before a chunk to decode it alone
        self.records = []  # (file offset, stored size) of each chunk
        self.crc = 0


class _FallBack(Exception):
    """A member that is not a frame: the file is read from its start instead."""


def _decode_chunk(header, record, number, expected):
    try:
        data = Decompressor(format=FORMAT_CHECKED).decompress(header + record)
    except QuillpackError as e:
        # The decoder saw a frame of one chunk: give the chunk its own number.
        text = str(e).removeprefix("chunk 1: ")
        raise QuillpackError(f"chunk {number}: {text}") from None
    if len(data) != expected:
        raise QuillpackError(f"chunk {number}: {_CHUNK_SIZE_MISMATCH_TEXT}")
    return data


class ChunkReader(io.RawIOBase):
    """The data of a seekable file of frames, decoded a chunk at a time.

    make_sequential() gives the reader to use when the file holds a bare
    stream after all.  With threads above 1, reading in order decodes the
    next chunks on that many threads ahead of the reader.
    """

    def __init__(self, fp, make_sequential, threads=1):
        self._fp = fp
        self._make_sequential = make_sequential
        self._sequential = None
        self._threads = _thread_count(threads)
        self._pool = None
        self._ahead = {}  # (frame, chunk) -> future of its data
        self._base = fp.tell()
        self._frames = None
        self._starts = []
        self._size = 0
        self._pos = 0
        self._chunk = memoryview(b"")
        self._chunk_start = 0
        self._crc_next = None  # (frame, chunk, crc so far) while a frame is read in order

    # ---------------------------------------------------------- the index

    def _index(self):
        if self._frames is not None or self._sequential is not None:
            return
        try:
            self._frames = self._walk()
        except _FallBack:
            self._fp.seek(self._base)
            self._sequential = self._make_sequential()
            return
        self._starts = [f.start for f in self._frames]

    def _read_at(self, offset, size):
        self._fp.seek(offset)
        return self._fp.read(size)

    def _walk(self):
        frames = []
        end = self._fp.seek(0, io.SEEK_END)
        offset, data_start = self._base, 0
        padding = False
        while offset < end:
            header = self._read_at(offset, _FRAME_HEADER_SIZE)
            if offset > self._base:
                # After a member: another, zero padding to the end, or damage.
                status, skip = _member_after(header, offset + len(header) >= end, FORMAT_AUTO,
                                             padding)
                if skip:
                    offset += skip
                    padding = True
                if status <= 0:
                    if status == 0:
                        break
                    continue
            if not _begins_stream(header, FORMAT_CHECKED):
                raise _FallBack()  # a bare stream: read from the start in one pass
            frame = _Frame(data_start, header, _frame_chunk_size(header))
            offset += _FRAME_HEADER_SIZE
            while True:
                is_end, stored = _chunk_head(self._read_at(offset, _CHUNK_HEAD_SIZE), frame.chunk_size)
                if is_end:
                    break
                if offset + _CHUNK_OVERHEAD + stored > end:
                    raise QuillpackError(_TRUNCATED_TEXT)
                frame.records.append((offset, stored))
                offset += _CHUNK_OVERHEAD + stored
            frame.size, frame.crc = _frame_trailer(self._read_at(offset, _TRAILER_SIZE))
            if -(-frame.size // frame.chunk_size) != len(frame.records):
                raise QuillpackError(_TOTAL_SIZE_MISMATCH_TEXT)
            offset += _TRAILER_SIZE
            data_start += frame.size
            if frame.size:
                frames.append(frame)
        self._size = data_start
        return frames

    # ----------------------------------------------------------- decoding

    def _job(self, fi, k):
        frame = self._frames[fi]
        offset, stored = frame.records[k]
        record = self._read_at(offset, _CHUNK_OVERHEAD + stored)
        last = k == len(frame.records) - 1
        expected = frame.size - k * frame.chunk_size if last else frame.chunk_size
        return frame.header, record, k + 1, expected

    def _next_of(self, fi, k):
        if k + 1 < len(self._frames[fi].records):
            return fi, k + 1
        return (fi + 1, 0) if fi + 1 < len(self._frames) else None

    def _decode(self, fi, k):
        future = self._ahead.pop((fi, k), None)
        if self._threads > 1:
            # Keep the next chunks decoding while this one is used.
            for stale in [key for key in self._ahead if key < (fi, k)]:
                self._ahead.pop(stale).cancel()
            if self._pool is None:
                self._pool = ThreadPoolExecutor(max_workers=self._threads)
            at = (fi, k)
            for _ in range(self._threads):
                at = self._next_of(*at)
                if at is None:
                    break
                if at not in self._ahead:
                    self._ahead[at] = self._pool.submit(_decode_chunk, *self._job(*at))
        data = future.result() if future is not None else _decode_chunk(*self._job(fi, k))
        self._check_crc(fi, k, data)
        return data

    def _check_crc(self, fi, k, data):
        frame = self._frames[fi]
        if k == 0:
            crc = crc32(data)
        elif self._crc_next is not None and self._crc_next[:2] == (fi, k):
            crc = crc32(data, self._crc_next[2])
        else:
            self._crc_next = None  # not read in order from its start: no whole-frame check
            return
        if k == len(frame.records) - 1:
            self._crc_next = None
            if crc != frame.crc:
                raise QuillpackError(_TOTAL_CRC_MISMATCH_TEXT)
        else:
            self._crc_next = (fi, k + 1, crc)

    def _load(self, pos):
        fi = bisect.bisect_right(self._starts, pos) - 1
        frame = self._frames[fi]
        k = (pos - frame.start) // frame.chunk_size
        self._chunk = memoryview(self._decode(fi, k))
        self._chunk_start = frame.start + k * frame.chunk_size

    # ------------------------------------------------------ the interface

    def readable(self):
        return True

    def seekable(self):
        return True

    def readinto(self, b):
        self._index()
        if self._sequential is not None:
            return self._sequential.readinto(b)
        with memoryview(b) as view, view.cast("B") as out:
            if self._pos >= self._size or not len(out):
                return 0
            at = self._pos - self._chunk_start
            if not 0 <= at < len(self._chunk):
                self._load(self._pos)
                at = self._pos - self._chunk_start
            n = min(len(out), len(self._chunk) - at)
            out[:n] = self._chunk[at:at + n]
        self._pos += n
        return n

    def seek(self, offset, whence=io.SEEK_SET):
        self._index()
        if self._sequential is not None:
            return self._sequential.seek(offset, whence)
        if whence == io.SEEK_CUR:
            offset += self._pos
        elif whence == io.SEEK_END:
            offset += self._size
        elif whence != io.SEEK_SET:
            raise ValueError(f"Invalid value for whence: {whence}")
        self._pos = min(max(0, offset), self._size)  # as gzip: not past the end
        return self._pos

    def tell(self):
        if self._sequential is not None:
            return self._sequential.tell()
        return self._pos

    def size(self):
        """The length of the data (reads the chunk heads if not yet done)."""
        self._index()
        if self._sequential is not None:
            here = self._sequential.tell()
            size = self._sequential.seek(0, io.SEEK_END)
            self._sequential.seek(here)
            return size
        return self._size

    def close(self):
        if self._pool is not None:
            for future in self._ahead.values():
                future.cancel()
            self._pool.shutdown(wait=True)
            self._pool = None
        self._ahead = {}
        if self._sequential is not None:
            self._sequential.close()
        super().close()
