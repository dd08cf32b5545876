"""python -m quillpack: the tool's main operations, options and messages."""

import os
import subprocess
import sys

import pytest

import quillpack
from conftest import reference_stream, sample

DATA = sample(30000, seed=5)


def run(*args, cwd, stdin=b""):
    env = dict(os.environ)
    p = subprocess.run([sys.executable, "-m", "quillpack", *args], cwd=cwd, input=stdin,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    return p.returncode, p.stdout, p.stderr.decode()


def test_compress_then_decompress_keeps_the_input(tmp_path):
    (tmp_path / "a.txt").write_bytes(DATA)
    os.chmod(tmp_path / "a.txt", 0o640)
    assert run("a.txt", cwd=tmp_path) == (0, b"", "")
    assert (tmp_path / "a.txt").read_bytes() == DATA
    packed = (tmp_path / "a.txt.cmp").read_bytes()
    assert quillpack.decompress(packed) == DATA
    assert os.stat(tmp_path / "a.txt.cmp").st_mode & 0o777 == 0o640
    os.rename(tmp_path / "a.txt", tmp_path / "orig")
    assert run("-d", "--rm", "a.txt.cmp", cwd=tmp_path) == (0, b"", "")
    assert (tmp_path / "a.txt").read_bytes() == DATA
    assert not (tmp_path / "a.txt.cmp").exists()
    assert sorted(os.listdir(tmp_path)) == ["a.txt", "orig"]  # no temporary file left


@pytest.mark.parametrize("settings", [["--ascii", "--dict=1k"], ["--binary", "--dict", "2048"], []])
def test_raw_output_is_the_library_stream(tmp_path, settings):
    mode = "ascii" if "--ascii" in settings else "binary"
    dictionary = 1024 if "--dict=1k" in settings else 2048 if "2048" in settings else 4096
    code, out, err = run("--raw", "-c", *settings, cwd=tmp_path, stdin=DATA)
    assert (code, err) == (0, "")
    assert out == reference_stream(DATA, mode, dictionary)


def test_standard_streams_and_concatenation(tmp_path):
    a = run(cwd=tmp_path, stdin=b"first ")[1]
    b = run("-c", "-", cwd=tmp_path, stdin=b"second")[1]
    assert run("-dc", cwd=tmp_path, stdin=a + b) == (0, b"first second", "")
    assert run("-t", cwd=tmp_path, stdin=a + b) == (0, b"", "")
    assert run("-dc", cwd=tmp_path, stdin=a + b + bytes(3)) == (0, b"first second", "")
    code, out, err = run("-d", cwd=tmp_path, stdin=a + b"\xffjunk")
    assert code == 1
    assert err == "quillpack: (stdin): Trailing garbage after the compressed data\n"


MESSAGES = [
    # (arguments, files present, exit status, standard error)
    (["-d", "bad.cmp"], {"bad.cmp": b"\x09\x09xx"}, 1,
     "quillpack: bad.cmp: File format not recognized\n"),
    (["-t", "cut.cmp"], {"cut.cmp": "cut"}, 1, "quillpack: cut.cmp: Unexpected end of input\n"),
    (["-d", "plain"], {"plain": b"x"}, 2, "quillpack: plain: unknown suffix -- ignored\n"),
    (["-q", "-d", "plain"], {"plain": b"x"}, 2, ""),
    (["x.cmp"], {"x.cmp": b"x"}, 2, "quillpack: x.cmp: already has .cmp suffix -- unchanged\n"),
    (["a"], {"a": b"x", "a.cmp": b"old"}, 1,
     "quillpack: a.cmp: already exists; not overwritten (use -f to overwrite)\n"),
    (["missing"], {}, 1, "quillpack: missing: No such file or directory\n"),
    (["dir"], {"dir": None}, 2, "quillpack: dir: is a directory -- ignored\n"),
    (["--dict=3000", "a"], {"a": b"x"}, 1,
     "quillpack: invalid dictionary size '3000' (use 1024, 2048 or 4096)\n"
     "Try 'python -m quillpack --help' for more information.\n"),
    (["-dz", "a"], {"a": b"x"}, 1,
     "quillpack: options -d and -z cannot be used together\n"
     "Try 'python -m quillpack --help' for more information.\n"),
    (["-c", "-o", "out", "a"], {"a": b"x"}, 1,
     "quillpack: options -c and -o cannot be used together\n"
     "Try 'python -m quillpack --help' for more information.\n"),
    (["--bogus"], {}, 1,
     "quillpack: unknown option '--bogus'\nTry 'python -m quillpack --help' for more information.\n"),
]


@pytest.mark.parametrize("args,present,status,message", MESSAGES)
def test_messages(tmp_path, args, present, status, message):
    cut = quillpack.compress(DATA, format=quillpack.FORMAT_RAW)[:-3]
    for name, content in present.items():
        if content is None:
            (tmp_path / name).mkdir()
        else:
            (tmp_path / name).write_bytes(cut if content == "cut" else content)
    before = sorted(os.listdir(tmp_path))
    code, _, err = run(*args, cwd=tmp_path)
    assert (code, err) == (status, message)
    assert sorted(os.listdir(tmp_path)) == before  # nothing left behind, nothing removed
    if "a.cmp" in present:
        assert (tmp_path / "a.cmp").read_bytes() == b"old"


def test_force_and_output(tmp_path):
    (tmp_path / "a").write_bytes(DATA)
    (tmp_path / "a.cmp").write_bytes(b"old")
    assert run("-f", "a", cwd=tmp_path)[0] == 0
    assert quillpack.decompress((tmp_path / "a.cmp").read_bytes()) == DATA
    assert run("-d", "-o", "copy", "a.cmp", cwd=tmp_path)[0] == 0
    assert (tmp_path / "copy").read_bytes() == DATA
    code, _, err = run("-v", "-d", "-f", "a.cmp", cwd=tmp_path)
    size = (tmp_path / "a.cmp").stat().st_size
    assert (code, err) == (0, f"a.cmp: {size} -> {len(DATA)} bytes -> a\n")


def test_help_and_version(tmp_path):
    code, out, _ = run("--help", cwd=tmp_path)
    assert code == 0 and b"--dict=SIZE" in out
    assert run("-V", cwd=tmp_path) == (0, f"quillpack {quillpack.__version__}\n".encode(), "")
