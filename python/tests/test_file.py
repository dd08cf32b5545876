"""quillpack.open and QuillpackFile, checked against gzip.open doing the same."""

import gzip
import io
import os
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import quillpack
from conftest import FORMAT_PARAMS, sample

LINES = b"".join(b"line %d of the file, %s\n" % (i, b"x" * (i % 50)) for i in range(3000))
TEXT = "caf\u00e9 \u2014 na\u00efve\r\nsecond line\nthird\rfourth\n" * 200
FMT = quillpack.FORMAT_CHECKED


def qopen(*args, **kwargs):
    if "w" in args[1] or "a" in args[1] or "x" in args[1]:
        kwargs.setdefault("format", FMT)
    return quillpack.open(*args, **kwargs)


OPENERS = {"gzip": gzip.open, "quillpack": qopen}


def outcome(call):
    """What an operation gives: its value, or the type of the exception it raises."""
    try:
        return ("value", call())
    except Exception as e:  # noqa: BLE001 - the type is the result
        return ("raises", type(e))


def same_outcome(ours, theirs):
    """Equal values, or our exception a kind of theirs (io.UnsupportedOperation
    where gzip raises OSError, as lzma does)."""
    if ours[0] == theirs[0] == "raises":
        return issubclass(ours[1], theirs[1])
    return ours == theirs


def read1_all(f, n):
    parts = []
    while part := f.read1(n):
        assert 0 < len(part) <= n
        parts.append(part)
    return b"".join(parts)


def readinto_all(f, n):
    buf, out = bytearray(n), []
    while got := f.readinto(buf):
        out.append(bytes(buf[:got]))
    return b"".join(out)


def seek_back_and_forth(f):
    out = [f.seek(500), f.read(10), f.tell(), f.seek(100), f.read(10), f.seek(5, io.SEEK_CUR),
           f.read(3), f.tell(), f.seek(-20, io.SEEK_END), f.read(), f.seek(len(LINES) + 1000), f.read(),
           f.seek(0), f.readline()]
    return out


READ_OPERATIONS = {
    "read all": lambda f: f.read(),
    "read None": lambda f: f.read(None),
    "read pieces": lambda f: [f.read(1000) for _ in range(5)] + [f.read(0), f.tell()],
    "read past the end": lambda f: [len(f.read()), f.read(10), f.read(), f.tell()],
    "read1": lambda f: read1_all(f, 777),
    "readinto": lambda f: readinto_all(f, 5000),
    "readinto memoryview": lambda f: (f.readinto(memoryview(bytearray(300))[10:20]), f.tell()),
    "readline": lambda f: [f.readline(), f.readline(5), f.readline(0), f.readline(), f.tell()],
    "readlines": lambda f: f.readlines(),
    "iteration": lambda f: [line for line in f][-3:],
    "seek": seek_back_and_forth,
    "seek bad whence": lambda f: f.seek(0, 7),
    "peek": lambda f: LINES.startswith(f.peek(10)) and f.tell() == 0,
    "flags": lambda f: (f.readable(), f.writable(), f.seekable(), f.closed),
    "write refused": lambda f: f.write(b"x"),
    "fileno type": lambda f: type(f.fileno()),
    "close twice": lambda f: (f.close(), f.close(), f.closed),
    "read after close": lambda f: (f.close(), f.read()),
    "seek after close": lambda f: (f.close(), f.seek(0)),
    "context manager": lambda f: (f.__enter__() is f, f.__exit__(None, None, None), f.closed),
}


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("files")
    with gzip.open(folder / "a.gz", "wb") as f:
        f.write(LINES)
    with qopen(folder / "a.cmp", "wb") as f:
        f.write(LINES)
    return {"gzip": folder / "a.gz", "quillpack": folder / "a.cmp"}


@pytest.mark.parametrize("operation", READ_OPERATIONS)
def test_reading_matches_gzip(files, operation):
    results = {}
    for name, opener in OPENERS.items():
        with opener(files[name], "rb") as f:
            results[name] = outcome(lambda: READ_OPERATIONS[operation](f))
    assert same_outcome(results["quillpack"], results["gzip"]), results
    assert results["gzip"][0] == "value" or operation in ("write refused", "seek bad whence",
                                                         "read after close", "seek after close")


def write_pieces(f):
    return [f.write(b"abc"), f.write(bytearray(b"defg")), f.write(memoryview(LINES)[5:50000]),
            f.write(b""), f.tell()]


WRITE_OPERATIONS = {
    "write pieces": write_pieces,
    "write numpy-like": lambda f: f.write(memoryview(LINES).cast("B", (len(LINES),))),
    "write str refused": lambda f: f.write("text"),
    "flags": lambda f: (f.readable(), f.writable(), f.seekable(), f.closed),
    "read refused": lambda f: f.read(),
    "seek forward": lambda f: [f.write(b"ab"), f.seek(5), f.seek(3, io.SEEK_CUR), f.write(b"c"),
                               f.tell()],
    "seek backward refused": lambda f: (f.write(b"abc"), f.seek(1)),
    "seek from the end refused": lambda f: f.seek(0, io.SEEK_END),
    "write after close": lambda f: (f.close(), f.write(b"x")),
}


def read_back(name, path):
    with OPENERS[name](path, "rb") as f:
        return f.read()


@pytest.mark.parametrize("operation", WRITE_OPERATIONS)
def test_writing_matches_gzip(tmp_path, operation):
    results = {}
    for name, opener in OPENERS.items():
        path = tmp_path / name
        with opener(path, "wb") as f:
            got = outcome(lambda: WRITE_OPERATIONS[operation](f))
        results[name] = (got, read_back(name, path))
    assert same_outcome(results["quillpack"][0], results["gzip"][0]), results
    assert results["quillpack"][1] == results["gzip"][1]


@pytest.mark.parametrize("fmt", FORMAT_PARAMS)
def test_modes_of_open(tmp_path, fmt):
    for name, opener in OPENERS.items():
        kw = {"format": fmt} if name == "quillpack" else {}
        path = tmp_path / ("x." + name)
        with opener(path, "xb", **kw) as f:
            f.write(b"one ")
        with pytest.raises(FileExistsError):
            opener(path, "xb", **kw)
        with opener(path, "ab", **kw) as f:
            f.write(b"two ")
        with opener(path, "a", **kw) as f:
            f.write(b"three")
        assert read_back(name, path) == b"one two three"
        with opener(path, "w", **kw) as f:
            f.write(b"replaced")
        with opener(path, "r") as f:
            assert f.read() == b"replaced"


@pytest.mark.parametrize("newline", [None, "", "\n", "\r\n"])
def test_text_modes_match_gzip(tmp_path, newline):
    results = {}
    for name, opener in OPENERS.items():
        path = tmp_path / name
        with opener(path, "wt", encoding="utf-8", newline=newline) as f:
            f.write(TEXT)
        with opener(path, "at", encoding="utf-8", newline=newline) as f:
            print("appended", file=f)
        raw = read_back(name, path)
        with opener(path, "rt", encoding="utf-8", newline=newline) as f:
            lines = list(f)
        with opener(path, "rt", encoding="ascii", errors="replace", newline=newline) as f:
            replaced = f.read()
        results[name] = (raw, lines, replaced)
    assert results["quillpack"] == results["gzip"]


def test_file_objects_are_left_open():
    for name, opener in OPENERS.items():
        buffer = io.BytesIO()
        buffer.write(b"before")  # reading and writing start where the object stands
        with opener(buffer, "wb") as f:
            f.write(LINES)
        assert not buffer.closed
        buffer.seek(6)
        with opener(buffer, "rb") as f:
            assert f.read(100) == LINES[:100]
            f.seek(0)  # backwards: read again from where the object stood
            assert f.read() == LINES
        assert not buffer.closed


def test_concatenated_frames_padding_and_trailing_garbage():
    parts = [quillpack.compress(p, format=FMT) for p in (b"a" * 10000, b"", b"b" * 70000)]
    # Padding longer than one read of the underlying file.
    for tail in (b"", bytes(200000)):
        with quillpack.open(io.BytesIO(b"".join(parts) + tail)) as f:
            assert f.read() == b"a" * 10000 + b"b" * 70000
    for tail in (b"\xfe not a stream", bytes(200000) + b"\x01"):
        with quillpack.open(io.BytesIO(b"".join(parts) + tail)) as f:
            with pytest.raises(quillpack.QuillpackError, match="Trailing garbage"):
                f.read()


@pytest.mark.parametrize("cut", [0, 1, 2, 100, -1])
def test_damaged_files_raise(cut):
    packed = quillpack.compress(LINES, format=FMT)
    with quillpack.open(io.BytesIO(packed[:cut])) as f:
        with pytest.raises(quillpack.QuillpackError, match="Unexpected end of input"):
            f.read()
    with quillpack.open(io.BytesIO(b"\x05\x05" + packed[2:])) as f:
        with pytest.raises(quillpack.QuillpackError, match="File format not recognized"):
            f.read()


def test_raw_files_are_written_on_request(tmp_path):
    with quillpack.open(tmp_path / "r", "wb", format=quillpack.FORMAT_RAW, coding="ascii",
                        dictionary=1024) as f:
        f.write(LINES)
    assert (tmp_path / "r").read_bytes() == quillpack.compress(
        LINES, coding="ascii", dictionary=1024, format=quillpack.FORMAT_RAW)


def test_names_and_paths(tmp_path):
    path = tmp_path / "n.cmp"
    for target in (path, str(path), os.fsencode(path)):
        with qopen(target, "wb") as f:
            f.write(b"x")
            assert f.name == os.fspath(target)
        assert read_back("quillpack", target) == b"x"


def test_threads_sharing_one_file_write_and_read_whole_records(tmp_path):
    # Each write and each read is one step under the file's lock: the
    # records come back whole, in some order, none lost or mixed.
    switch = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # threads take turns often: a race shows at once
    try:
        shared_file_round_trip(tmp_path)
    finally:
        sys.setswitchinterval(switch)


def shared_file_round_trip(tmp_path):
    records = [b"%02d:" % t + bytes([65 + t]) * 70000 for t in range(8)]
    path = tmp_path / "shared.cmp"
    with quillpack.open(path, "wb", chunk_size=1 << 16) as f:
        with ThreadPoolExecutor(max_workers=8) as pool:
            list(pool.map(lambda t: [f.write(records[t]) for _ in range(50)], range(8)))
    data = quillpack.decompress(path.read_bytes())
    assert len(data) == 400 * len(records[0])
    got = [data[k:k + len(records[0])] for k in range(0, len(data), len(records[0]))]
    assert sorted(got) == sorted(records * 50)
    with quillpack.open(path, "rb") as f:
        with ThreadPoolExecutor(max_workers=8) as pool:
            parts = list(pool.map(lambda _: [f.read(len(records[0])) for _ in range(50)], range(8)))
    assert sorted(p for ps in parts for p in ps) == sorted(records * 50)
