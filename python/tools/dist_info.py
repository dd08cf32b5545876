"""Writes the package's .dist-info folder (METADATA, entry_points.txt) for a staged build.

    python3 dist_info.py PYPROJECT VERSION OUT_DIR

So that importlib.metadata and the entrypoints module find the entry points
of pyproject.toml when the package is used from the build folder, as after
pip install.
"""

import pathlib
import shutil
import sys
import tomllib


def main(pyproject, version, out_dir):
    project = tomllib.loads(pathlib.Path(pyproject).read_text())["project"]
    folder = pathlib.Path(out_dir) / f"{project['name']}-{version}.dist-info"
    for old in pathlib.Path(out_dir).glob(f"{project['name']}-*.dist-info"):
        shutil.rmtree(old)
    folder.mkdir(parents=True)
    (folder / "METADATA").write_text(
        f"Metadata-Version: 2.1\nName: {project['name']}\nVersion: {version}\n")
    lines = []
    for group, entries in project.get("entry-points", {}).items():
        lines.append(f"[{group}]")
        lines += [f"{name} = {value}" for name, value in entries.items()]
        lines.append("")
    (folder / "entry_points.txt").write_text("\n".join(lines))


if __name__ == "__main__":
    main(*sys.argv[1:])
