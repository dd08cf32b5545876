"""python -m quillpack: the small driver over QuillpackFile."""

import os
import signal
import subprocess
import sys
import time

import pytest

import quillpack
import quillpack.__main__ as driver
from conftest import sample

DATA = sample(300000, seed=5)


def run(*args, cwd, stdin=b""):
    p = subprocess.run([sys.executable, "-m", "quillpack", *args], cwd=cwd, input=stdin,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr.decode()


def test_compress_then_decompress_keeps_the_input_and_its_metadata(tmp_path):
    (tmp_path / "a.txt").write_bytes(DATA)
    os.chmod(tmp_path / "a.txt", 0o640)
    os.utime(tmp_path / "a.txt", ns=(10**18, 10**18))
    assert run("a.txt", cwd=tmp_path) == (0, b"", "")
    assert (tmp_path / "a.txt").read_bytes() == DATA
    assert quillpack.decompress((tmp_path / "a.txt.cmp").read_bytes()) == DATA
    st = os.stat(tmp_path / "a.txt.cmp")
    assert (st.st_mode & 0o777, st.st_mtime_ns) == (0o640, 10**18)
    os.rename(tmp_path / "a.txt", tmp_path / "orig")
    assert run("-d", "a.txt.cmp", cwd=tmp_path) == (0, b"", "")
    assert (tmp_path / "a.txt").read_bytes() == DATA
    assert sorted(os.listdir(tmp_path)) == ["a.txt", "a.txt.cmp", "orig"]  # nothing else left


def test_standard_input_to_standard_output(tmp_path):
    code, packed, err = run("--ascii", cwd=tmp_path, stdin=DATA)
    assert (code, err) == (0, "") and packed == quillpack.compress(DATA, coding="ascii")
    second = run("-", cwd=tmp_path, stdin=b"second")[1]
    assert run("-d", cwd=tmp_path, stdin=packed + second) == (0, DATA + b"second", "")
    # Other bytes after it damage the input (the data before may or may not
    # have gone out by then).
    code, _, err = run("-d", cwd=tmp_path, stdin=second + b"\xffjunk")
    assert (code, err) == (1, "quillpack: (stdin): Trailing garbage after the compressed data\n")
    # Zero bytes after the last member are padding.
    assert run("-d", cwd=tmp_path, stdin=second + bytes(3)) == (0, b"second", "")
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("closed,name", [(0, "(stdin)"), (1, "(stdout)")])
def test_a_closed_standard_stream_is_an_error_without_a_traceback(tmp_path, closed, name):
    # As the quillpack tool reports it: the stream's name and EBADF.
    p = subprocess.run([sys.executable, "-m", "quillpack"], cwd=tmp_path, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       preexec_fn=lambda: os.close(closed))
    assert (p.returncode, p.stderr.decode()) == (1, f"quillpack: {name}: Bad file descriptor\n")


MESSAGES = [
    # (arguments, files present, standard error)
    (["-d", "plain"], {"plain": b"x"}, "quillpack: plain: unknown suffix -- ignored\n"),
    (["x.cmp"], {"x.cmp": b"x"}, "quillpack: x.cmp: already has .cmp suffix -- unchanged\n"),
    (["a"], {"a": b"x", "a.cmp": b"old"}, "quillpack: a.cmp: already exists; not overwritten\n"),
    (["missing"], {}, "quillpack: missing: No such file or directory\n"),
    (["-d", "bad.cmp"], {"bad.cmp": b"\x09\x09xx"}, "quillpack: bad.cmp: File format not recognized\n"),
    (["-d", "cut.cmp"], {"cut.cmp": "cut"}, "quillpack: cut.cmp: Unexpected end of input\n"),
    (["-d", "junk.cmp"], {"junk.cmp": "junk"},
     "quillpack: junk.cmp: Trailing garbage after the compressed data\n"),
]


@pytest.mark.parametrize("args,present,message", MESSAGES)
def test_refusals_and_damage_leave_nothing_behind(tmp_path, args, present, message):
    packed = quillpack.compress(DATA)
    contents = {"cut": packed[:-3], "junk": packed + b"\xffjunk"}
    for name, content in present.items():
        (tmp_path / name).write_bytes(contents.get(content, content))
    before = sorted(os.listdir(tmp_path))
    assert run(*args, cwd=tmp_path) == (1, b"", message)
    assert sorted(os.listdir(tmp_path)) == before
    if "a.cmp" in present:
        assert (tmp_path / "a.cmp").read_bytes() == b"old"


def test_an_input_that_changes_while_read_gives_no_output(tmp_path, monkeypatch, capsys):
    (tmp_path / "grows").write_bytes(DATA)
    copy = driver._copy

    def copy_then_append(read, write):
        total = copy(read, write)
        with open(tmp_path / "grows", "ab") as f:
            f.write(b"a line appended meanwhile\n")
        return total

    monkeypatch.setattr(driver, "_copy", copy_then_append)
    assert driver.main([str(tmp_path / "grows")]) == 1
    assert capsys.readouterr().err.endswith("grows: file changed while it was being read\n")
    assert os.listdir(tmp_path) == ["grows"]


def open_writer(fifo, reader):
    """The FIFO's writing end, once the process has opened it to read."""
    deadline = time.monotonic() + 20
    while True:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            os.set_blocking(fd, True)
            return open(fd, "wb")
        except OSError:  # ENXIO: no reader yet
            if reader.poll() is not None or time.monotonic() > deadline:
                raise
            time.sleep(0.01)


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_a_signal_leaves_nothing_and_prints_no_traceback(tmp_path, signum):
    fifo = tmp_path / "in"
    os.mkfifo(fifo)
    p = subprocess.Popen([sys.executable, "-m", "quillpack", "in"], cwd=tmp_path,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    writer = open_writer(fifo, p)
    writer.write(DATA)
    writer.flush()
    deadline = time.monotonic() + 20
    while len(os.listdir(tmp_path)) < 2 and time.monotonic() < deadline:
        time.sleep(0.01)  # until the hidden output exists
    p.send_signal(signum)
    # Input keeps coming: a signal that lands just before a read is acted
    # on when the read returns.
    try:
        while p.poll() is None and time.monotonic() < deadline:
            writer.write(DATA[:1000])
            writer.flush()
            time.sleep(0.01)
        writer.close()
    except BrokenPipeError:
        pass
    _, err = p.communicate(timeout=20)
    assert p.returncode == -signum
    assert err == b""
    assert os.listdir(tmp_path) == ["in"]


def test_help_points_to_the_tool(tmp_path):
    code, out, _ = run("--help", cwd=tmp_path)
    assert code == 0 and b"quillpack tool" in out
