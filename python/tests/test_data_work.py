"""quillpack with fsspec, Dask, zarr, numcodecs and pandas (each skipped when missing)."""

import os
import subprocess
import sys

import pytest

import quillpack
from conftest import sample

LINES = "".join(f"{i},word{i % 7},{'x' * (i % 30)}\n" for i in range(60000))


def fresh_process(code):
    """Runs code in a new interpreter that has not imported quillpack."""
    return subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, check=True).stdout


def write_lines(path, text=LINES, chunk_size=1 << 16):
    with quillpack.open(path, "wt", chunk_size=chunk_size, encoding="utf-8") as f:
        f.write(text)


def test_fsspec_compression_name_and_inference(tmp_path):
    fsspec = pytest.importorskip("fsspec")
    path = str(tmp_path / "lines.csv.cmp")
    with fsspec.open(path, "wt", compression="infer") as f:
        f.write(LINES)
    assert quillpack.decompress(open(path, "rb").read()).decode() == LINES
    with fsspec.open(path, "rt", compression="quillpack") as f:
        assert f.read() == LINES


# Each optional package learns of quillpack on import, in either order,
# and importing quillpack alone does not import it.
@pytest.mark.parametrize("package, registry", [
    ("fsspec", "fsspec.compression.compr"),
    ("numcodecs", "numcodecs.registry.codec_registry"),
])
def test_registered_on_import_in_either_order(package, registry):
    pytest.importorskip(package)
    for imports in (f"import quillpack, {package}", f"import {package}, quillpack"):
        out = fresh_process(f"{imports}\nprint('quillpack' in {registry})")
        assert out == "True\n", imports
    assert fresh_process(f"import quillpack, sys\nprint({package!r} in sys.modules)") == "False\n"


def test_chained_file_system_in_a_fresh_process(tmp_path):
    pytest.importorskip("fsspec")
    path = tmp_path / "lines.cmp"
    write_lines(path)
    out = fresh_process(
        "import fsspec, sys\n"
        f"fs, p = fsspec.core.url_to_fs('quillpack::file://{path}')\n"
        f"with fsspec.open('quillpack::{path}', 'rb') as f:\n"
        "    f.seek(100000); piece = f.read(20)\n"
        "print(fs.info(p)['size'], piece, 'quillpack' in sys.modules)\n")
    assert out == f"{len(LINES)} {LINES.encode()[100000:100020]} True\n"


def test_dask_splits_one_file_into_blocks(tmp_path):
    pytest.importorskip("fsspec")
    bag = pytest.importorskip("dask.bag")
    dd = pytest.importorskip("dask.dataframe")
    path = tmp_path / "lines.csv.cmp"
    write_lines(path)
    lines = bag.read_text(f"quillpack::{path}", blocksize=200000)
    assert lines.npartitions > 3
    assert lines.compute(scheduler="sync") == LINES.splitlines(keepends=True)
    frame = dd.read_csv(f"quillpack::{path}", blocksize=200000, header=None, names=["n", "word", "pad"])
    assert frame.npartitions > 3
    assert frame["n"].sum().compute(scheduler="sync") == sum(range(60000))


def test_numcodecs_codec_and_zarr(tmp_path):
    numcodecs = pytest.importorskip("numcodecs")
    zarr = pytest.importorskip("zarr")
    np = pytest.importorskip("numpy")
    import quillpack.numcodecs as qnc
    codec = qnc.Quillpack(coding="ascii", dictionary=2048)
    assert numcodecs.get_codec(codec.get_config()) == codec
    data = np.arange(200000, dtype="i4") // 7
    assert np.array_equal(np.frombuffer(codec.decode(codec.encode(data)), dtype="i4"), data)
    z = zarr.open(str(tmp_path / "z.zarr"), mode="w", shape=data.shape, chunks=(50000,), dtype="i4",
                  compressor=codec)
    z[:] = data
    out = fresh_process(
        "import numcodecs, zarr, sys\n"
        f"z = zarr.open({str(tmp_path / 'z.zarr')!r}, mode='r')\n"
        "print(numcodecs.get_codec({'id': 'quillpack'}).get_config()['coding'], int(z[:].sum()),"
        " z.compressor.codec_id)\n")
    assert out == f"binary {int(data.sum())} quillpack\n"
    with pytest.raises(ValueError):
        qnc.Quillpack(dictionary=3000)


def test_pandas_reads_and_writes_text_files(tmp_path):
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"n": range(5000), "word": [f"w{i % 13}" for i in range(5000)]})
    path = tmp_path / "frame.csv.cmp"
    with quillpack.open(path, "wt", encoding="utf-8") as f:
        frame.to_csv(f, index=False)
    with quillpack.open(path, "rt", encoding="utf-8") as f:
        assert pd.read_csv(f).equals(frame)


WORD_COUNT = r"""
import importlib, sys
import dask.bag as db
from distributed import Client, LocalCluster

paths, expected = sys.argv[1:-1], int(sys.argv[-1])
with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
        Client(cluster) as client:
    # The workers learn compression="quillpack" by importing quillpack;
    # quillpack:: needs nothing (the entry point).
    client.run(importlib.import_module, "quillpack")
    by_name = db.read_text(paths, compression="quillpack").str.split().flatten().count().compute()
    chained = sum(db.read_text("quillpack::" + p, blocksize=100000).str.split().flatten().count().compute()
                  for p in paths)
    print(by_name, chained, expected)
"""


def test_distributed_word_count(tmp_path):
    pytest.importorskip("distributed")
    pytest.importorskip("dask.bag")
    texts = [sample(150000, seed=s).decode("latin-1") for s in range(3)]
    paths = []
    for i, text in enumerate(texts):
        paths.append(str(tmp_path / f"part{i}.txt.cmp"))
        write_lines(paths[-1], text)
    expected = sum(len(t.split()) for t in texts)
    out = subprocess.run([sys.executable, "-c", WORD_COUNT, *paths, str(expected)], cwd=tmp_path,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=240)
    assert out.returncode == 0, out.stderr[-2000:]
    assert out.stdout.split() == [str(expected)] * 3
