"""quillpack.open() and QuillpackFile, file objects in the way of gzip and lzma."""

import builtins
import io
import os
import threading

from ._api import Compressor, Decompressor
from ._chunks import ChunkReader
from ._quillpack import (
    CHUNK_SIZE_DEFAULT,
    FORMAT_AUTO,
    FORMAT_CHECKED,
    FORMAT_RAW,
    QuillpackError,
    _STREAM_START_SIZE,
    _begins_stream,
    _member_after,
    _TRUNCATED_TEXT,
)

__all__ = ["QuillpackFile", "open"]

_MODE_CLOSED = 0
_MODE_READ = 1
_MODE_WRITE = 2

# Compressed bytes read from the underlying file at a time.
_BUFFER_SIZE = 64 * 1024

# The library's text for input that ends inside a frame or stream.
_TRUNCATED = _TRUNCATED_TEXT


class _DecompressReader(io.RawIOBase):
    """Decoded data of every frame or stream in fp, as a raw stream.

    Frames and streams that follow one another are read as one; zero bytes
    after the last one are padding, and any other bytes there raise
    QuillpackError, as a member cut short does.  Seeking backwards starts
    again from where fp stood at first.
    """

    def __init__(self, fp, format):
        self._fp = fp
        self._format = format
        self._eof = False
        self._pos = 0  # position in the decoded data
        self._size = -1  # decoded size, once known
        self._decompressor = Decompressor(format=format)
        try:
            self._start = fp.tell() if fp.seekable() else 0
        except (AttributeError, OSError, ValueError):
            self._start = 0

    def readable(self):
        return True

    def seekable(self):
        return self._fp.seekable()

    def close(self):
        self._decompressor = None
        return super().close()

    def readinto(self, b):
        with memoryview(b) as view, view.cast("B") as byte_view:
            data = self.read(len(byte_view))
            byte_view[: len(data)] = data
        return len(data)

    def _next_stream(self):
        """After a member's end: a decompressor for the next, or None at the end."""
        rawblock = self._decompressor.unused_data
        ended = padding = False
        while True:
            status, skip = _member_after(rawblock, ended, self._format, padding)
            if skip:
                rawblock = rawblock[skip:]
                padding = True
            if status > 0:
                return Decompressor(format=self._format), rawblock
            if status == 0:
                return None, b""
            more = self._fp.read(_BUFFER_SIZE)
            if more:
                rawblock += more
            else:
                ended = True

    def read(self, size=-1):
        if size < 0:
            return self.readall()
        if not size or self._eof:
            return b""
        data = None
        while True:
            if self._decompressor.eof:
                decompressor, rawblock = self._next_stream()
                if decompressor is None:
                    break
                self._decompressor = decompressor
            elif self._decompressor.needs_input:
                rawblock = self._fp.read(_BUFFER_SIZE)
                if not rawblock:
                    raise QuillpackError(_TRUNCATED)
            else:
                rawblock = b""
            data = self._decompressor.decompress(rawblock, size)
            if data:
                break
        if not data:
            self._eof = True
            self._size = self._pos
            return b""
        self._pos += len(data)
        return data

    def readall(self):
        chunks = []
        while data := self.read(io.DEFAULT_BUFFER_SIZE * 8):
            chunks.append(data)
        return b"".join(chunks)

    def _rewind(self):
        self._fp.seek(self._start)
        self._eof = False
        self._pos = 0
        self._decompressor = Decompressor(format=self._format)

    def seek(self, offset, whence=io.SEEK_SET):
        if whence == io.SEEK_SET:
            pass
        elif whence == io.SEEK_CUR:
            offset = self._pos + offset
        elif whence == io.SEEK_END:
            if self._size < 0:
                while self.read(io.DEFAULT_BUFFER_SIZE):
                    pass
            offset = self._size + offset
        else:
            raise ValueError(f"Invalid value for whence: {whence}")
        if offset < self._pos:
            self._rewind()
        else:
            offset -= self._pos
        while offset > 0:
            data = self.read(min(io.DEFAULT_BUFFER_SIZE, offset))
            if not data:
                break
            offset -= len(data)
        return self._pos

    def tell(self):
        return self._pos


class QuillpackFile(io.BufferedIOBase):
    """A file object that reads or writes compressed data, as gzip.GzipFile does.

    QuillpackFile(filename, mode="r", *, format=None, coding="binary", dictionary=4096,
                  chunk_size=CHUNK_SIZE_DEFAULT, threads=1, fast=False)

    filename is a path (str, bytes or os.PathLike) or a file object to read
    from or write to.  mode is "r"/"rb" to read, "w"/"wb" to write (replacing
    the file), "x"/"xb" to create a new file, "a"/"ab" to add a frame after
    what the file holds; the data read back from such a file is the
    concatenation of everything written.

    Reading accepts checked frames and bare streams (format FORMAT_AUTO, the
    default) and every frame or stream that follows the first; bytes after
    the last one that do not begin another are ignored.  Writing gives the
    checked container unless format is FORMAT_RAW; coding ("binary" or
    "ascii"), dictionary (1024, 2048 or 4096) and chunk_size (the
    container's, a power of two from 65536 to 67108864, CHUNK_SIZE_DEFAULT
    by default) choose the settings, and fast=True the fast level (see
    quillpack.compress).  A writer holds up to one chunk of input before it
    writes the chunk out.

    threads (1 by default, 0 for one per usable core) compresses a writer's
    chunks, or decodes a reader's next chunks, on that many threads; the
    bytes written do not depend on it.

    Reading supports read, read1, readinto, readline, iteration, peek, and
    seek/tell in the decoded data.  In a seekable file of checked frames a
    seek costs one decoded chunk: the chunk heads are read once, on the
    first read or seek.  Otherwise (bare streams, pipes) seeking backwards
    reads again from the start, so it is slow.  Writing supports write and
    tell.  Use it as a
    context manager to have it closed; closing a writer ends the frame
    (the underlying file object is closed only if QuillpackFile opened it).
    """

    def __init__(self, filename=None, mode="r", *, format=None, coding="binary", dictionary=4096,
                 chunk_size=CHUNK_SIZE_DEFAULT, threads=1, fast=False):
        self._fp = None
        self._closefp = False
        self._mode = _MODE_CLOSED
        self._buffer = None
        # Serialises the calls that move the file's state, so that threads
        # sharing one file cannot interleave halves of their writes or reads
        # (as in bz2 and lzma).
        self._lock = threading.RLock()
        self._compressor = None
        self._pos = 0
        if not isinstance(mode, str):
            raise TypeError(f"mode must be a str, not {type(mode).__name__}")
        if mode in ("r", "rb"):
            if format is None:
                format = FORMAT_AUTO
            # Checked here so that a wrong setting is an error when reading too.
            Compressor(coding=coding, dictionary=dictionary, format=FORMAT_RAW, chunk_size=chunk_size,
                       threads=threads, fast=fast)
            Decompressor(format=format)
            mode_code = _MODE_READ
        elif mode in ("w", "wb", "a", "ab", "x", "xb"):
            if format is None:
                format = FORMAT_CHECKED
            # Made before the file is opened: bad settings leave no file behind.
            self._compressor = Compressor(coding=coding, dictionary=dictionary, format=format,
                                          chunk_size=chunk_size, threads=threads, fast=fast)
            mode_code = _MODE_WRITE
        else:
            raise ValueError(f"Invalid mode: {mode!r}")

        if isinstance(filename, (str, bytes, os.PathLike)):
            if "b" not in mode:
                mode += "b"
            self._fp = builtins.open(filename, mode)
            self._closefp = True
        elif hasattr(filename, "read") or hasattr(filename, "write"):
            self._fp = filename
        else:
            raise TypeError("filename must be a str, bytes, file or PathLike object")
        self._mode = mode_code
        if mode_code == _MODE_READ:
            self._buffer = io.BufferedReader(self._reader(format, threads))

    def _reader(self, format, threads):
        # Frames in a seekable file are read a chunk at a time, by position;
        # everything else in one pass from the start.
        fp = self._fp
        sequential = lambda: _DecompressReader(fp, format)  # noqa: E731
        try:
            seekable = format != FORMAT_RAW and fp.seekable()
        except (AttributeError, OSError, ValueError):
            seekable = False
        if seekable:
            start = fp.tell()
            head = fp.read(_STREAM_START_SIZE)
            fp.seek(start)
            if _begins_stream(head, FORMAT_CHECKED):
                return ChunkReader(fp, sequential, threads)
        return sequential()

    # -------------------------------------------------------------- state

    def close(self):
        """Flush and close the file; closing a writer ends the frame."""
        with self._lock:
            if self._mode == _MODE_CLOSED:
                return
            try:
                if self._mode == _MODE_READ:
                    self._buffer.close()
                    self._buffer = None
                elif self._mode == _MODE_WRITE:
                    self._fp.write(self._compressor.flush())
                    self._compressor = None
            finally:
                try:
                    if self._closefp:
                        self._fp.close()
                finally:
                    self._fp = None
                    self._closefp = False
                    self._mode = _MODE_CLOSED

    @property
    def closed(self):
        """True if the file is closed."""
        return self._mode == _MODE_CLOSED

    @property
    def name(self):
        """The name of the underlying file."""
        self._check_not_closed()
        return self._fp.name

    @property
    def mode(self):
        """"rb" for a reader, "wb" for a writer."""
        return "wb" if self._mode == _MODE_WRITE else "rb"

    def fileno(self):
        """The file descriptor of the underlying file."""
        self._check_not_closed()
        return self._fp.fileno()

    def seekable(self):
        """Whether seek() works: in a reader over a seekable file, and in a writer
        (forward only), as in gzip."""
        return self.writable() or self._buffer.seekable()

    def readable(self):
        """Whether the file was opened for reading."""
        self._check_not_closed()
        return self._mode == _MODE_READ

    def writable(self):
        """Whether the file was opened for writing."""
        self._check_not_closed()
        return self._mode == _MODE_WRITE

    def _check_not_closed(self):
        if self.closed:
            raise ValueError("I/O operation on closed file")

    def _check_can_read(self):
        if not self.readable():
            raise io.UnsupportedOperation("File not open for reading")

    def _check_can_write(self):
        if not self.writable():
            raise io.UnsupportedOperation("File not open for writing")

    def _check_can_seek(self):
        if not self._buffer.seekable():
            raise io.UnsupportedOperation("The underlying file object does not support seeking")

    # ------------------------------------------------------------ reading

    def peek(self, size=-1):
        """Return buffered decoded data without advancing (at least one byte unless at the end)."""
        with self._lock:
            self._check_can_read()
            return self._buffer.peek(size)

    def read(self, size=-1):
        """Read up to size decoded bytes; all of the rest when size is negative or omitted."""
        with self._lock:
            self._check_can_read()
            return self._buffer.read(size)

    def read1(self, size=-1):
        """Read up to size bytes with at most one read of the underlying file."""
        with self._lock:
            self._check_can_read()
            if size < 0:
                size = io.DEFAULT_BUFFER_SIZE
            return self._buffer.read1(size)

    def readinto(self, b):
        """Read decoded bytes into a writable bytes-like object; return their count."""
        with self._lock:
            self._check_can_read()
            return self._buffer.readinto(b)

    def readinto1(self, b):
        """As readinto, with at most one read of the underlying file."""
        with self._lock:
            self._check_can_read()
            return self._buffer.readinto1(b)

    def readline(self, size=-1):
        """Read one line (up to size bytes), ending with b"\\n" unless at the end."""
        with self._lock:
            self._check_can_read()
            return self._buffer.readline(size)

    # ------------------------------------------------------------ writing

    def write(self, data):
        """Compress a bytes-like object into the file; return its length in bytes."""
        with self._lock:
            self._check_can_write()
            if isinstance(data, (bytes, bytearray)):
                length = len(data)
            else:
                data = memoryview(data)
                length = data.nbytes
            self._fp.write(self._compressor.compress(data))
            self._pos += length
            return length

    # ------------------------------------------------------------ position

    def seek(self, offset, whence=io.SEEK_SET):
        """Move to a position in the decoded data and return it.

        Reading: forward moves decode and drop the data between; backward
        moves start again from the beginning of the file.  Writing, as in
        gzip: only forward (io.SEEK_SET or io.SEEK_CUR), writing zero bytes
        up to the new position.
        """
        with self._lock:
            self._check_not_closed()
            if self._mode == _MODE_WRITE:
                if whence == io.SEEK_CUR:
                    offset = self._pos + offset
                elif whence != io.SEEK_SET:
                    raise ValueError("Seek from end not supported in write mode")
                if offset < self._pos:
                    raise OSError("Negative seek in write mode")
                zeros = bytes(min(offset - self._pos, 1 << 16))
                while self._pos < offset:
                    self.write(zeros[: offset - self._pos])
                return self._pos
            self._check_can_seek()
            return self._buffer.seek(offset, whence)

    def tell(self):
        """The position in the decoded data."""
        with self._lock:
            self._check_not_closed()
            if self._mode == _MODE_READ:
                return self._buffer.tell()
            return self._pos

    def _data_size(self):
        # For the quillpack:: file system: the length of the data, known from
        # the chunk heads for a file of frames.
        raw = self._buffer.raw
        if isinstance(raw, ChunkReader):
            return raw.size()
        here = self._buffer.tell()
        size = self._buffer.seek(0, io.SEEK_END)
        self._buffer.seek(here)
        return size


def open(filename, mode="rb", *, format=None, coding="binary", dictionary=4096,
         chunk_size=CHUNK_SIZE_DEFAULT, threads=1, fast=False, encoding=None, errors=None,
         newline=None):
    """Open a compressed file in binary or text mode, as gzip.open and lzma.open do.

    mode is "rb", "wb", "xb" or "ab" for binary files ("r", "w", "x", "a"
    mean the same), or "rt", "wt", "xt", "at" for text, where encoding,
    errors and newline are those of io.TextIOWrapper.  filename is a path or
    a file object.  format, coding, dictionary, chunk_size, threads and fast
    are those of QuillpackFile.
    """
    if not isinstance(mode, str):
        raise TypeError(f"mode must be a str, not {type(mode).__name__}")
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"Invalid mode: {mode!r}")
    else:
        if encoding is not None:
            raise ValueError("Argument 'encoding' not supported in binary mode")
        if errors is not None:
            raise ValueError("Argument 'errors' not supported in binary mode")
        if newline is not None:
            raise ValueError("Argument 'newline' not supported in binary mode")

    file_mode = mode.replace("t", "")
    binary_file = QuillpackFile(filename, file_mode, format=format, coding=coding,
                                dictionary=dictionary, chunk_size=chunk_size, threads=threads,
                                fast=fast)
    if "t" in mode:
        if hasattr(io, "text_encoding"):
            encoding = io.text_encoding(encoding)
        return io.TextIOWrapper(binary_file, encoding, errors, newline)
    return binary_file
