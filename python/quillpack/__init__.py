"""Quillpack compression, in the shape of the standard library's zlib, lzma and gzip.

One-shot functions::

    import quillpack
    packed = quillpack.compress(b"some data" * 100)
    assert quillpack.decompress(packed) == b"some data" * 100

Streaming objects (as lzma.LZMACompressor / lzma.LZMADecompressor)::

    c = quillpack.Compressor(coding="ascii")
    packed = c.compress(b"part one, ") + c.compress(b"part two") + c.flush()
    d = quillpack.Decompressor()
    first = d.decompress(packed, max_length=4)   # at most 4 bytes

File objects (as gzip.open / lzma.open)::

    with quillpack.open("notes.txt.cmp", "wt", encoding="utf-8") as f:
        f.write("hello\\n")
    with quillpack.open("notes.txt.cmp", "rt", encoding="utf-8") as f:
        for line in f:
            print(line, end="")

Formats: FORMAT_CHECKED, the default for writing, is the checked container
(CRC-32 per chunk, total size and CRC); FORMAT_RAW is the bare stream
exactly as the C library's compress_stream writes it; FORMAT_AUTO, the
default for reading, accepts both.  The literal coding (coding=) is
"binary" (the default) or "ascii"; dictionary sizes 1024, 2048 and 4096 (the default).  Writers
of the checked container take chunk_size, a power of two from 65536 (64 KiB)
to 67108864 (64 MiB), CHUNK_SIZE_DEFAULT (1 MiB) by default.

Malformed data raises QuillpackError with the library's message; bad
arguments raise ValueError or TypeError.  The library runs without the
interpreter lock, so threads compress in parallel, and threads=N (0: one
per core) makes one call use N threads, giving the same bytes.

For data work: quillpack.filesystem (fsspec's compression="quillpack" and
the quillpack:: file system, for Dask) and quillpack.numcodecs (a codec for
zarr); see python/README.md.
"""

from ._quillpack import CHUNK_SIZE_DEFAULT, FORMAT_AUTO, FORMAT_CHECKED, FORMAT_RAW, QuillpackError
from ._quillpack import LIBRARY_VERSION as __version__
from ._api import Compressor, Decompressor, compress, crc32, decompress
from ._file import QuillpackFile, open
from ._hooks import when_imported as _when_imported


def _register_fsspec_compression(fsspec):
    from .filesystem import register_compression
    register_compression()


def _register_numcodecs_codec(numcodecs):
    from . import numcodecs as codec  # registers itself
    del codec


# compression="quillpack" in fsspec and the codec in numcodecs, without
# importing either here (the entry points cover processes that never
# import quillpack).
_when_imported("fsspec", _register_fsspec_compression)
_when_imported("numcodecs", _register_numcodecs_codec)

__all__ = [
    "CHUNK_SIZE_DEFAULT",
    "FORMAT_AUTO",
    "FORMAT_CHECKED",
    "FORMAT_RAW",
    "Compressor",
    "Decompressor",
    "QuillpackError",
    "QuillpackFile",
    "compress",
    "crc32",
    "decompress",
    "open",
]
