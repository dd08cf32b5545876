"""fast=True: the library's fast level in compress, Compressor and open."""

import pytest

import quillpack
from conftest import FORMAT_PARAMS, SETTINGS, reference_stream, sample

DATA = sample(300000, seed=22)


@pytest.mark.parametrize("mode,dictionary", SETTINGS)
def test_raw_is_the_library_fast_stream(mode, dictionary):
    for data in (b"", b"a", DATA[:5000], DATA):
        packed = quillpack.compress(data, coding=mode, dictionary=dictionary, format=quillpack.FORMAT_RAW,
                                    fast=True)
        assert packed == reference_stream(data, mode, dictionary, fast=True)
        assert quillpack.decompress(packed) == data


@pytest.mark.parametrize("fmt", FORMAT_PARAMS)
def test_every_writer_gives_the_same_bytes(fmt, tmp_path):
    packed = quillpack.compress(DATA, coding="ascii", format=fmt, fast=True, chunk_size=1 << 16)
    assert quillpack.decompress(packed) == DATA
    assert packed != quillpack.compress(DATA, coding="ascii", format=fmt, chunk_size=1 << 16)
    for threads in (0, 3):
        assert quillpack.compress(DATA, coding="ascii", format=fmt, fast=True, chunk_size=1 << 16,
                                  threads=threads) == packed
    c = quillpack.Compressor(coding="ascii", format=fmt, fast=True, chunk_size=1 << 16)
    assert b"".join(c.compress(DATA[i:i + 7777]) for i in range(0, len(DATA), 7777)) + c.flush() == packed
    with quillpack.open(tmp_path / "f", "wb", coding="ascii", format=fmt, fast=True, chunk_size=1 << 16,
                        threads=2) as f:
        f.write(DATA)
    assert (tmp_path / "f").read_bytes() == packed
    with quillpack.open(tmp_path / "f", "rb", fast=True) as f:  # reading takes it and ignores it
        assert f.read() == DATA


@pytest.mark.parametrize("call", [
    lambda: quillpack.compress(b"x", fast=1),
    lambda: quillpack.compress(b"x", fast="yes"),
    lambda: quillpack.Compressor(fast=None),
    lambda: quillpack.open("unused", "wb", fast=0),
])
def test_fast_must_be_a_bool(call, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(TypeError):
        call()
    assert list(tmp_path.iterdir()) == []
