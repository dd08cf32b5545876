"""Quillpack for fsspec: the compression name "quillpack" and the file system "quillpack::".

    fsspec.open("data.csv.cmp", "rt", compression="quillpack")   # or "infer"
    fsspec.open("quillpack::s3://bucket/data.csv.cmp", "rt")

The compression name is registered when quillpack is imported (fsspec has
no entry point for it); the file system is found through the package's
fsspec entry point (pyproject.toml), so a process that never imported quillpack
(a Dask worker, say) resolves "quillpack::" URLs too.  The file system's
one file is the decompressed data of the URL after "::", seekable and with
a size, read a chunk at a time (see QuillpackFile), so Dask can split one
large file into blocks.  This module imports fsspec; quillpack itself
does not.
"""

import fsspec
import fsspec.compression
from fsspec import AbstractFileSystem

from ._file import QuillpackFile

__all__ = ["QuillpackFileSystem", "register_compression"]

PROTOCOL = "quillpack"
SUFFIX = "cmp"


def _compression(infile, mode="rb", **kwargs):
    return QuillpackFile(infile, mode, **kwargs)


def register_compression():
    """Make compression="quillpack" (and "infer" for names ending in .cmp) known to fsspec."""
    if PROTOCOL not in fsspec.compression.compr:
        fsspec.compression.register_compression(PROTOCOL, _compression, SUFFIX)


class _SizedFile(QuillpackFile):
    """A QuillpackFile that closes the file under it and knows its data's size."""

    @property
    def size(self):
        with self._lock:
            self._check_can_read()
            return self._data_size()


class QuillpackFileSystem(AbstractFileSystem):
    """The decompressed data of one compressed file, as a read-only file system.

    fo is the compressed file's URL (a local path or any fsspec URL);
    target_protocol and target_options, as fsspec's chaining passes them,
    name its file system.  Every path names that one file.
    """

    protocol = PROTOCOL
    root_marker = ""

    def __init__(self, fo="", target_protocol=None, target_options=None, threads=1, **kwargs):
        super().__init__(**kwargs)
        options = target_options or {}
        if target_protocol is None:
            self.target, self.target_path = fsspec.core.url_to_fs(fo, **options)
        else:
            self.target = fsspec.filesystem(target_protocol, **options)
            self.target_path = self.target._strip_protocol(fo)
        self.threads = threads
        self._size = None

    @classmethod
    def _strip_protocol(cls, path):
        path = path.split("::", 1)[0]
        return path[len(PROTOCOL) + 3:] if path.startswith(PROTOCOL + "://") else path

    def _open(self, path, mode="rb", block_size=None, autocommit=True, cache_options=None, **kwargs):
        if mode != "rb":
            raise ValueError("the quillpack:: file system is read-only")
        fp = self.target.open(self.target_path, "rb")
        try:
            f = _SizedFile(fp, "rb", threads=self.threads)
        except BaseException:
            fp.close()
            raise
        f._closefp = True
        return f

    def info(self, path, **kwargs):
        if self._size is None:
            with self._open(path) as f:
                self._size = f.size
        return {"name": self.target_path, "size": self._size, "type": "file"}

    def ls(self, path, detail=True, **kwargs):
        info = self.info(path)
        return [info] if detail else [info["name"]]

    def ukey(self, path):
        return self.target.ukey(self.target_path)
