"""Quillpack as a numcodecs codec, for zarr arrays and anything else that takes one.

    import zarr, quillpack.numcodecs
    z = zarr.zeros((1000, 1000), chunks=(100, 1000), dtype="i4",
                   compressor=quillpack.numcodecs.Quillpack(coding="ascii"))

The codec id is "quillpack".  It is registered when this module is
imported (which importing quillpack does once numcodecs is imported) and
through the package's "numcodecs.codecs" entry point, so
numcodecs.get_codec({"id": "quillpack"}) works in a process that never
imported quillpack (numcodecs reads entry points when Debian's
python3-entrypoints is installed).  Each encoded buffer is one checked
frame.
"""

from numcodecs.abc import Codec
from numcodecs.compat import ensure_contiguous_ndarray, ndarray_copy
from numcodecs.registry import register_codec

from ._api import compress, decompress

__all__ = ["Quillpack"]


class Quillpack(Codec):
    """The codec: coding ("binary" or "ascii"), dictionary (1024, 2048 or
    4096) and fast are the compressor's settings, kept in the config."""

    codec_id = "quillpack"

    def __init__(self, coding="binary", dictionary=4096, fast=False):
        self.coding = coding
        self.dictionary = dictionary
        self.fast = bool(fast)
        compress(b"", **self._settings())  # refuses bad settings now, not at the first write

    def _settings(self):
        settings = {"coding": self.coding, "dictionary": self.dictionary}
        if self.fast:
            settings["fast"] = True
        return settings

    def encode(self, buf):
        return compress(ensure_contiguous_ndarray(buf), **self._settings())

    def decode(self, buf, out=None):
        return ndarray_copy(decompress(ensure_contiguous_ndarray(buf)), out)

    def get_config(self):
        return {"id": self.codec_id, "coding": self.coding, "dictionary": self.dictionary,
                "fast": self.fast}

    def __repr__(self):
        return f"Quillpack(coding={self.coding!r}, dictionary={self.dictionary}, fast={self.fast})"


register_codec(Quillpack)
