"""compress, decompress, crc32, Compressor and Decompressor.

The compiled module takes its arguments by position; these give them
Python signatures, so that a wrong call raises a short TypeError and help()
shows the types.
"""

from . import _quillpack
from ._quillpack import CHUNK_SIZE_DEFAULT, FORMAT_AUTO, FORMAT_CHECKED

__all__ = ["Compressor", "Decompressor", "compress", "crc32", "decompress"]


def compress(data: "bytes-like", *, coding: str = "binary", dictionary: int = 4096,
             format: int = FORMAT_CHECKED, chunk_size: int = CHUNK_SIZE_DEFAULT,
             threads: int = 1, fast: bool = False) -> bytes:
    """Compress a bytes-like object in one call.

    coding is "binary" (the default) or "ascii" (a literal code that favours
    text); dictionary is 1024, 2048 or 4096, how far back a match may reach.
    FORMAT_CHECKED (the default) writes the checked container, with CRC-32s
    and sizes; FORMAT_RAW writes the bare stream exactly as the C library's
    compress_stream gives it.  chunk_size is the container's chunk size, a
    power of two from 65536 (64 KiB) to 67108864 (64 MiB), CHUNK_SIZE_DEFAULT
    (1 MiB) by default; each chunk is compressed on its own, so a larger
    chunk costs more memory to write and to read (about twice the chunk
    size).  It is checked for FORMAT_RAW too, where it has no effect.

    threads is the number of threads to compress on: 1 (the default) for
    the calling thread, 0 for one per usable core.  The bytes are the same
    whatever the number.

    fast=True takes the library's fast level: about 2.8 times as fast and
    some 6% larger, data of the same format that every decoder reads, but
    not the bytes of the default (exact) parse.
    """
    return _quillpack.compress(data, coding, dictionary, format, chunk_size, threads, fast)


def decompress(data: "bytes-like", *, format: int = FORMAT_AUTO, threads: int = 1) -> bytes:
    """Decompress a bytes-like object in one call.

    FORMAT_AUTO accepts checked frames and bare streams, told apart by their
    first bytes; FORMAT_CHECKED and FORMAT_RAW accept only the one kind.
    Frames or streams that follow one another are all decoded and their data
    joined.  Zero bytes after the last one are padding; any other bytes
    there, or one cut short, raise QuillpackError, as malformed data does.
    threads (1 by default, 0 for one per usable core) decodes the chunks of
    checked frames on several threads; bare streams decode on one.
    """
    return _quillpack.decompress(data, format, threads)


def crc32(data: "bytes-like", value: int = 0) -> int:
    """The CRC-32 of data, continuing from value (the CRC of the data before):
    the same number as zlib.crc32."""
    return _quillpack.crc32(data, value)


class Compressor:
    """A compressor object, for data too large to hold in memory at once or
    arriving in pieces, in the way of lzma.LZMACompressor: call compress()
    with each piece and flush() once at the end, joining what they return.

    The arguments are those of quillpack.compress().  Output comes as it is
    complete: a bare stream in blocks of a few KiB, a checked frame a chunk
    at a time, so the compressor holds up to one chunk of input (with
    threads=N, 2 x N chunks, compressed together).  The object serialises
    calls from several threads.
    """

    __slots__ = ("_core",)

    def __init__(self, *, coding: str = "binary", dictionary: int = 4096,
                 format: int = FORMAT_CHECKED, chunk_size: int = CHUNK_SIZE_DEFAULT,
                 threads: int = 1, fast: bool = False) -> None:
        self._core = _quillpack.Compressor(coding, dictionary, format, chunk_size, threads, fast)

    def compress(self, data: "bytes-like") -> bytes:
        """Take a bytes-like object and return the compressed data that is
        complete so far (possibly b""), to be joined with the results of the
        other calls."""
        return self._core.compress(data)

    def flush(self) -> bytes:
        """End the stream and return the rest of the compressed data.  The
        compressor cannot be used afterwards."""
        return self._core.flush()


class Decompressor:
    """A decompressor object for one frame or one bare stream, in the way of
    lzma.LZMADecompressor.

    Data after its end is kept in unused_data; to read frames that follow
    one another, make a new object for unused_data.  It decodes as the
    input arrives; its memory is the library's work area (64 KiB for a bare
    stream, about twice the chunk size for a frame) and the input it has
    been given but could not use yet because max_length stopped it.
    """

    __slots__ = ("_core",)

    def __init__(self, *, format: int = FORMAT_AUTO) -> None:
        self._core = _quillpack.Decompressor(format)

    def decompress(self, data: "bytes-like", max_length: int = -1) -> bytes:
        """Decompress data (a bytes-like object) and return the decoded bytes
        that are ready.

        With max_length non-negative, at most max_length bytes are returned;
        the rest waits inside, and needs_input is False while more output may
        be waiting: call again, with b"" if there is no more input.  Raises
        EOFError once the end of the stream has been reached, and
        QuillpackError for malformed data.
        """
        return self._core.decompress(data, max_length)

    @property
    def eof(self) -> bool:
        """True once the end of the stream has been reached and all of its
        data returned."""
        return self._core.eof

    @property
    def unused_data(self) -> bytes:
        """Data found after the end of the stream (b"" until then)."""
        return self._core.unused_data

    @property
    def needs_input(self) -> bool:
        """False if decompress() can return more decoded data without new input."""
        return self._core.needs_input


for _item in (compress, decompress, crc32, Compressor, Decompressor):
    _item.__module__ = "quillpack"  # where users find them
del _item
