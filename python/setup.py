"""Builds quillpack._quillpack from python/src and the library's sources.

The libraries (../compress and ../parallel) are compiled into the
extension, so the package needs nothing at run time.  pybind11 is needed only to build.  The list of
the library's sources is the one compress/CMakeLists.txt gives its target,
so both builds always compile the same files.
"""
import os
import re
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
LIBRARY = ROOT / "compress"
PARALLEL = ROOT / "parallel"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*Quillpack\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", text)
    if not match:
        raise SystemExit("cannot find the project version in " + str(ROOT / "CMakeLists.txt"))
    return match.groups()


class BuildExt(build_ext):
    """Writes quillpack/version.h as the CMake build does, then builds."""

    def build_extensions(self):
        major, minor, patch = project_version()
        text = (LIBRARY / "include" / "quillpack" / "version.h.in").read_text()
        values = {
            "PROJECT_VERSION_MAJOR": major,
            "PROJECT_VERSION_MINOR": minor,
            "PROJECT_VERSION_PATCH": patch,
            "PROJECT_VERSION": f"{major}.{minor}.{patch}",
        }
        text = re.sub(r"@(\w+)@", lambda m: values[m.group(1)], text)
        include = Path(self.build_temp) / "generated"
        (include / "quillpack").mkdir(parents=True, exist_ok=True)
        (include / "quillpack" / "version.h").write_text(text)
        for ext in self.extensions:
            ext.include_dirs.insert(0, str(include))
        super().build_extensions()


def library_sources():
    """The files of set(quillpack_compress_sources ...) in compress/CMakeLists.txt."""
    lists = LIBRARY / "CMakeLists.txt"
    text = re.sub(r"#[^\n]*", "", lists.read_text())
    match = re.search(r"set\(\s*quillpack_compress_sources\s+([^)]*)\)", text)
    names = match.group(1).split() if match else []
    if not names or any("$" in n or not n.endswith((".cpp", ".c")) for n in names):
        raise SystemExit("cannot read the list quillpack_compress_sources in " + str(lists))
    return [LIBRARY / n for n in names]


def extension():
    if not (LIBRARY / "include" / "quillpack" / "compress.h").exists():
        raise SystemExit(f"the Quillpack library sources are not at {LIBRARY}; "
                         "build the package from the project's python/ folder")
    import pybind11

    # Relative paths, as setuptools wants them (the objects stay under build/).
    sources = [os.path.relpath(p, HERE)
               for p in sorted((HERE / "src").glob("*.cpp")) + library_sources()
               + sorted((PARALLEL / "src").glob("*.cpp"))]
    # The public headers' folders, and the core's sources for the parallel
    # library's own files (which reach the core's internals, as in CMake).
    return Extension(
        "quillpack._quillpack",
        sources=sources,
        include_dirs=[pybind11.get_include(), str(LIBRARY / "include"), str(PARALLEL / "include"),
                      str(HERE / "src"), str(LIBRARY / "src")],
        extra_compile_args=["-std=c++20", "-O3", "-fvisibility=hidden", "-g0", "-pthread"],
        extra_link_args=["-pthread"],
        language="c++",
    )


setup(
    version=".".join(project_version()),
    ext_modules=[extension()],
    cmdclass={"build_ext": BuildExt},
)
