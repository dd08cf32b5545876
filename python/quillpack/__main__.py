"""python -m quillpack: a small driver in the manner of python -m gzip.

Compresses each FILE to FILE.cmp, or with -d decompresses FILE.cmp to
FILE, keeping the input; with no FILE (or "-"), standard input to standard
output.  Everything else (testing, listing, threads, removing inputs,
overwriting) is the quillpack tool's.
"""

import argparse
import errno
import os
import signal
import stat
import sys

from . import QuillpackError, QuillpackFile

SUFFIX = ".cmp"
BLOCK = 1 << 20
EPILOG = "For testing, listing, threads, -f, --rm and the other options, use the quillpack tool."


class _Refused(Exception):
    """A file this driver leaves alone, or an input that failed a check."""


class _Signalled(BaseException):
    """A terminating signal arrived: unwind, removing the unfinished output."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def _raise_signalled(signum, frame):
    raise _Signalled(signum)


def _copy(read, write):
    # read is a read1 where the input may be a pipe: whatever has arrived, at
    # once, so that a signal is acted on without waiting for a full block.
    total = 0
    while block := read(BLOCK):
        write(block)
        total += len(block)
    return total


def _unchanged(fd, before, length):
    if not stat.S_ISREG(before.st_mode):
        return True  # a pipe or a device has no size to compare
    now = os.fstat(fd)
    return (now.st_size == before.st_size == length and now.st_mtime_ns == before.st_mtime_ns)


def _apply_metadata(fd, st):
    # The input's owner where allowed, its permission bits (without the
    # set-ID and sticky bits; no group rights for another group) and times.
    mode = st.st_mode & 0o777
    try:
        os.fchown(fd, st.st_uid, st.st_gid)
    except OSError:
        try:
            os.fchown(fd, -1, st.st_gid)
        except OSError:
            pass
    if os.fstat(fd).st_gid != st.st_gid:
        mode = (mode & ~0o070) | (mode & 0o070 & ((mode & 0o007) << 3))
    os.fchmod(fd, mode)
    os.utime(fd, ns=(st.st_atime_ns, st.st_mtime_ns))


def _process(name, decompress, coding):
    if decompress:
        if not name.endswith(SUFFIX) or name == SUFFIX:
            raise _Refused(f"{name}: unknown suffix -- ignored")
        out_name = name[: -len(SUFFIX)]
    else:
        if name.endswith(SUFFIX):
            raise _Refused(f"{name}: already has {SUFFIX} suffix -- unchanged")
        out_name = name + SUFFIX
    if os.path.lexists(out_name):
        raise _Refused(f"{out_name}: already exists; not overwritten")
    with open(name, "rb") as src:
        st = os.fstat(src.fileno())
        head, tail = os.path.split(out_name)
        temp = os.path.join(head, f".{tail}.{os.getpid()}.tmp")
        fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            with open(fd, "wb", closefd=False) as dst:
                if decompress:
                    with QuillpackFile(src, "rb") as reader:
                        _copy(reader.read, dst.write)
                    length = st.st_size  # read to the end, padding included
                else:
                    with QuillpackFile(dst, "wb", coding=coding) as writer:
                        length = _copy(src.read1, writer.write)
            if not _unchanged(src.fileno(), st, length):
                raise _Refused(f"{name}: file changed while it was being read")
            _apply_metadata(fd, st)
            os.fsync(fd)
            os.close(fd)
            fd = -1
            os.link(temp, out_name)  # never replaces a file that appeared meanwhile
        finally:
            if fd >= 0:
                os.close(fd)
            os.unlink(temp)


def _standard(stream, name):
    # Python sets a stream that was closed at start to None.
    if stream is None:
        raise OSError(errno.EBADF, os.strerror(errno.EBADF), name)
    return stream.buffer


def _filter_stdio(decompress, coding):
    src, dst = _standard(sys.stdin, "(stdin)"), _standard(sys.stdout, "(stdout)")
    if decompress:
        try:
            with QuillpackFile(src, "rb") as reader:
                _copy(reader.read, dst.write)
        finally:
            dst.flush()  # what was decoded before a fault has been given out
    else:
        with QuillpackFile(dst, "wb", coding=coding) as writer:
            _copy(src.read1, writer.write)
    dst.flush()


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python -m quillpack",
        description="Compress FILE to FILE.cmp, or with -d decompress FILE.cmp to FILE, keeping "
                    "the input; with no FILE, standard input to standard output.",
        epilog=EPILOG)
    parser.add_argument("-d", "--decompress", action="store_true", help="decompress instead of compressing")
    parser.add_argument("--ascii", action="store_true", help="code literals with the text code")
    parser.add_argument("files", nargs="*", metavar="FILE", help='a file, or "-" for standard input')
    args = parser.parse_args(argv)
    coding = "ascii" if args.ascii else "binary"
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, _raise_signalled)
    status = 0
    try:
        for name in args.files or ["-"]:
            try:
                if name == "-":
                    _filter_stdio(args.decompress, coding)
                else:
                    _process(name, args.decompress, coding)
            except _Refused as e:
                print(f"quillpack: {e}", file=sys.stderr)
                status = 1
            except OSError as e:
                print(f"quillpack: {e.filename or name}: {e.strerror or e}", file=sys.stderr)
                status = 1
            except QuillpackError as e:
                print(f"quillpack: {'(stdin)' if name == '-' else name}: {e}", file=sys.stderr)
                status = 1
    except (KeyboardInterrupt, _Signalled) as e:
        # The unfinished output is gone; end as the signal would have.
        signum = e.signum if isinstance(e, _Signalled) else signal.SIGINT
        sys.stderr.flush()
        signal.signal(signum, signal.SIG_DFL)
        os.kill(os.getpid(), signum)
    return status


if __name__ == "__main__":
    sys.exit(main())
