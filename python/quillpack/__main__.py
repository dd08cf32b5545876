"""python -m quillpack: compress or decompress files as the quillpack tool does.

The main operations of the tool, with its options and messages: compress
FILE to FILE.cmp (keeping FILE), -d to decompress FILE.cmp to FILE, -t to
test, -c and -o to choose the output, -f, -k, --rm, -q, -v, and the stream
settings --binary, --ascii, --dict and --raw.  Outputs appear under their
name only when complete.
"""

import errno
import os
import stat
import sys
import tempfile

from . import FORMAT_AUTO, FORMAT_CHECKED, FORMAT_RAW, QuillpackError, __version__
from ._file import QuillpackFile

SUFFIX = ".cmp"
STDIN_NAME = "(stdin)"
STDOUT_NAME = "(stdout)"
EXIT_OK, EXIT_ERROR, EXIT_WARNING = 0, 1, 2
CHUNK = 256 * 1024

USAGE = """\
Usage: python -m quillpack [OPTION]... [FILE]...
Compress or decompress FILEs (by default, compress FILE to FILE.cmp).
With no FILE, or when FILE is -, read standard input.

Operations:
  -z, --compress     compress (the default)
  -d, --decompress   decompress FILE.cmp to FILE
  -t, --test         check that each stream decodes completely; write nothing

Output:
  -c, --stdout       write to standard output and keep the input
  -o, --output=OUT   write the one output to OUT
  -k, --keep         keep the input files (the default)
      --rm           remove each input file once its output is complete
  -f, --force        overwrite existing files; read links, devices and FIFOs;
                     write compressed data to a terminal or read it from one

Stream settings (compression only; a stream decompresses by its header):
      --binary       code literals as plain bytes (the default)
      --ascii        code literals with the text code
      --dict=SIZE    dictionary size: 1024, 2048 or 4096 (or 1k, 2k, 4k);
                     the default is 4096
      --raw          write the bare stream, without the checked container

  -q, --quiet        suppress warnings
  -v, --verbose      report on each file
  -h, --help         show this help and exit
  -V, --version      show the version and exit

Exit status: 0 on success, 1 on an error, 2 when there were only warnings.
"""

DICT_SIZES = {"1024": 1024, "2048": 2048, "4096": 4096, "1k": 1024, "2k": 2048, "4k": 4096,
              "1K": 1024, "2K": 2048, "4K": 4096}
LONG_FLAGS = {"compress": "z", "decompress": "d", "uncompress": "d", "test": "t", "stdout": "c",
              "to-stdout": "c", "keep": "k", "force": "f", "quiet": "q", "verbose": "v"}
# Operations of the tool that this module leaves to it.
TOOL_ONLY = {"l": "-l", "b": "-b", "list": "--list", "report": "--report", "csv": "--csv"}


class UsageError(Exception):
    pass


class Options:
    def __init__(self):
        self.operation = "z"
        self.operation_flag = ""
        self.to_stdout = False
        self.output = None
        self.remove_input = False
        self.force = False
        self.verbosity = 1
        self.coding = "binary"
        self.dictionary = 4096
        self.format = FORMAT_CHECKED
        self.files = []

    def set_operation(self, op, flag):
        if not self.operation_flag or self.operation == op:
            self.operation = op
        elif {self.operation, op} == {"d", "t"}:
            self.operation = "t"
        else:
            raise UsageError(f"options {self.operation_flag} and {flag} cannot be used together")
        self.operation_flag = flag

    def apply_flag(self, c, flag):
        if c in "zdt":
            self.set_operation(c, flag)
        elif c == "c":
            self.to_stdout = True
        elif c == "k":
            self.remove_input = False
        elif c == "f":
            self.force = True
        elif c == "q":
            self.verbosity = 0
        elif c == "v":
            self.verbosity = 2 if self.verbosity < 1 else self.verbosity + 1
        elif c in TOOL_ONLY:
            raise UsageError(f"option {TOOL_ONLY[c]} is the quillpack tool's; it is not available here")
        else:
            raise UsageError(f"invalid option -- '{c}'")

    def apply_output(self, value):
        if not value:
            raise UsageError("option -o needs a file name")
        if value == "-":
            self.to_stdout, self.output = True, None
        else:
            self.output = value

    def set_dict(self, value):
        if value not in DICT_SIZES:
            raise UsageError(f"invalid dictionary size '{value}' (use 1024, 2048 or 4096)")
        self.dictionary = DICT_SIZES[value]


def parse_arguments(argv):
    """Options from argv (without the program name); None after --help or --version."""
    for arg in argv:
        if arg == "--":
            break
        if arg in ("--help", "-h"):
            sys.stdout.write(USAGE)
            return None
        if arg in ("--version", "-V"):
            print(f"quillpack {__version__}")
            return None
    o = Options()
    ended = False
    i = 0
    while i < len(argv):
        arg = argv[i]
        nxt = argv[i + 1] if i + 1 < len(argv) else None
        i += 1
        if ended or arg == "-" or len(arg) < 2 or arg[0] != "-":
            o.files.append(arg)
        elif arg == "--":
            ended = True
        elif arg.startswith("--"):
            name, eq, value = arg[2:].partition("=")
            if name in LONG_FLAGS or name in ("rm", "ascii", "binary", "raw", "help", "version"):
                if eq:
                    raise UsageError(f"option '--{name}' takes no value")
                if name in LONG_FLAGS:
                    o.apply_flag(LONG_FLAGS[name], "--" + name)
                elif name == "rm":
                    o.remove_input = True
                elif name in ("ascii", "binary"):
                    o.coding = name
                elif name == "raw":
                    o.format = FORMAT_RAW
            elif name in ("output", "dict"):
                if not eq:
                    if nxt is None:
                        raise UsageError(f"option '--{name}' needs a value")
                    value = nxt
                    i += 1
                o.apply_output(value) if name == "output" else o.set_dict(value)
            elif name in TOOL_ONLY:
                raise UsageError(f"option --{name} is the quillpack tool's; it is not available here")
            else:
                raise UsageError(f"unknown option '--{name}'")
        else:
            for k in range(1, len(arg)):
                c = arg[k]
                if c == "o":
                    value = arg[k + 1:]
                    if not value:
                        if nxt is None:
                            raise UsageError("option -o needs a file name")
                        value = nxt
                        i += 1
                    o.apply_output(value)
                    break
                o.apply_flag(c, "-" + c)
    if o.output is not None:
        if o.to_stdout:
            raise UsageError("options -c and -o cannot be used together")
        if o.operation == "t":
            raise UsageError("options -t and -o cannot be used together")
        if len(o.files) > 1:
            raise UsageError("-o names one output, but several files were given")
    if o.remove_input:
        if o.to_stdout:
            raise UsageError("--rm cannot be used with -c")
        if o.operation == "t":
            raise UsageError("--rm cannot be used with -t")
    return o


class Console:
    def __init__(self, verbosity):
        self.verbosity = verbosity
        self.status = EXIT_OK

    def error(self, name, reason):
        sys.stdout.flush()
        sys.stderr.write(f"quillpack: {name}: {reason}\n")
        self.status = EXIT_ERROR

    def warning(self, name, reason):
        if self.status == EXIT_OK:
            self.status = EXIT_WARNING
        if self.verbosity >= 1:
            sys.stdout.flush()
            sys.stderr.write(f"quillpack: {name}: {reason}\n")

    def verbose(self, line):
        if self.verbosity >= 2:
            sys.stderr.write(line + "\n")


def has_suffix(name):
    return len(name) > len(SUFFIX) and name.endswith(SUFFIX) and name[-len(SUFFIX) - 1] != "/"


def saved_text(original, compressed):
    if original == 0:
        return "-"
    return f"{100.0 * (original - compressed) / original:.1f}%"


class FileError(Exception):
    """A read or write that failed, with the name to report."""

    def __init__(self, name, error):
        super().__init__(error.strerror or str(error))
        self.name = name


class CountingReader:
    """Counts the bytes read from a binary file."""

    def __init__(self, fp, name):
        self.fp = fp
        self.name = name
        self.total = 0

    def read(self, size=-1):
        try:
            data = self.fp.read(size)
        except OSError as e:
            raise FileError(self.name, e) from e
        self.total += len(data)
        return data

    def readable(self):
        return True

    def seekable(self):
        return False


class CountingWriter:
    """Counts the bytes written to a binary file (or only counts, for -t)."""

    def __init__(self, fp, name):
        self.fp = fp
        self.name = name
        self.total = 0

    def write(self, data):
        if self.fp is not None:
            try:
                self.fp.write(data)
            except OSError as e:
                raise FileError(self.name, e) from e
        n = memoryview(data).nbytes
        self.total += n
        return n

    def writable(self):
        return True


def open_input(name, allow_nonregular, console):
    """(file, stat) for the input, or None after a warning or an error."""
    if name == "-":
        fp = sys.stdin.buffer
        return fp, os.fstat(fp.fileno())
    try:
        st = os.lstat(name)
    except OSError as e:
        console.error(name, e.strerror)
        return None
    if stat.S_ISDIR(st.st_mode):
        console.warning(name, "is a directory -- ignored")
        return None
    if not stat.S_ISREG(st.st_mode) and not allow_nonregular:
        console.warning(name, "is a symbolic link -- ignored" if stat.S_ISLNK(st.st_mode)
                        else "is not a regular file -- ignored")
        return None
    flags = os.O_RDONLY | os.O_NOCTTY | os.O_CLOEXEC | (0 if allow_nonregular else os.O_NOFOLLOW)
    try:
        fd = os.open(name, flags)
    except OSError as e:
        console.error(name, e.strerror)
        return None
    st = os.fstat(fd)
    if stat.S_ISDIR(st.st_mode):
        os.close(fd)
        console.warning(name, "is a directory -- ignored")
        return None
    return os.fdopen(fd, "rb"), st


def same_file(a, b):
    return a.st_dev == b.st_dev and a.st_ino == b.st_ino


class Output:
    """A file output that appears under its name only when complete."""

    def __init__(self):
        self.fp = None
        self.name = STDOUT_NAME  # for messages
        self.path = None
        self.temp = None

    def open(self, path, options, compressed, in_name, in_stat, console):
        if path is None:
            self.fp = sys.stdout.buffer
            if compressed and not options.force and sys.stdout.isatty():
                console.error(STDOUT_NAME, "compressed data not written to a terminal (use -f to force)")
                return False
            out_stat = os.fstat(sys.stdout.fileno())
            if in_stat is not None and stat.S_ISREG(in_stat.st_mode) and same_file(out_stat, in_stat):
                console.error(in_name, "input and output are the same file")
                return False
            return True
        self.name = self.path = path
        try:
            target = os.stat(path)
        except OSError:
            target = None
        if target is not None:
            if in_stat is not None and same_file(target, in_stat):
                console.error(in_name, "input and output are the same file")
                return False
            if stat.S_ISCHR(target.st_mode) or stat.S_ISFIFO(target.st_mode):
                self.fp = open(path, "wb")
                self.path = None
                return True
            if not options.force:
                console.error(path, "already exists; not overwritten (use -f to overwrite)")
                return False
        folder, base = os.path.split(path)
        try:
            fd, self.temp = tempfile.mkstemp(prefix="." + base[:200] + ".", dir=folder or ".")
        except OSError as e:
            console.error(path, e.strerror)
            return False
        self.fp = os.fdopen(fd, "wb")
        return True

    def abort(self):
        if self.temp is not None:
            try:
                self.fp.close()
            except OSError:
                pass
            try:
                os.unlink(self.temp)
            except OSError:
                pass
            self.temp = None

    def commit(self, in_stat, options, console):
        if self.temp is None:
            try:
                self.fp.flush()
                if self.fp is not sys.stdout.buffer:
                    self.fp.close()
            except OSError as e:
                console.error(self.name, e.strerror)
                return False
            return True
        try:
            if in_stat is not None and stat.S_ISREG(in_stat.st_mode):
                os.chmod(self.fp.fileno(), stat.S_IMODE(in_stat.st_mode) & 0o777)
            self.fp.flush()
            os.fsync(self.fp.fileno())
            self.fp.close()
            if in_stat is not None and stat.S_ISREG(in_stat.st_mode):
                os.utime(self.temp, ns=(in_stat.st_atime_ns, in_stat.st_mtime_ns))
            if options.force:
                os.replace(self.temp, self.path)
            else:
                os.link(self.temp, self.path)  # fails if the name has appeared meanwhile
                os.unlink(self.temp)
        except OSError as e:
            self.abort()
            if e.errno == errno.EEXIST:
                console.error(self.path, "already exists; not overwritten (use -f to overwrite)")
            else:
                console.error(self.path, e.strerror)
            return False
        self.temp = None
        return True


def process_file(options, name, console):
    compress = options.operation == "z"
    test = options.operation == "t"
    to_stdout = options.to_stdout or (options.output is None and name == "-")
    allow_nonregular = options.force or to_stdout or test
    opened = open_input(name, allow_nonregular, console)
    if opened is None:
        return
    raw_in, in_stat = opened
    in_name = STDIN_NAME if name == "-" else name
    try:
        if not compress and not options.force and raw_in.isatty():
            console.error(in_name, "compressed data not read from a terminal (use -f to force)")
            return
        out_path = None
        if not test and not to_stdout:
            if options.output is not None:
                out_path = options.output
            elif compress:
                if has_suffix(name) and not options.force:
                    console.warning(name, f"already has {SUFFIX} suffix -- unchanged")
                    return
                out_path = name + SUFFIX
            else:
                if not has_suffix(name):
                    console.warning(name, "unknown suffix -- ignored")
                    return
                out_path = name[: -len(SUFFIX)]
        output = Output()
        if not test and not output.open(out_path, options, compress, in_name,
                                        None if name == "-" else in_stat, console):
            return
        reader = CountingReader(raw_in, in_name)
        writer = CountingWriter(None if test else output.fp, output.name)
        failed = True
        try:
            if compress:
                with QuillpackFile(writer, "wb", format=options.format, coding=options.coding,
                                   dictionary=options.dictionary) as f:
                    while data := reader.read(CHUNK):
                        f.write(data)
            else:
                with QuillpackFile(reader, "rb", format=FORMAT_AUTO) as f:
                    while data := f.read(CHUNK):
                        writer.write(data)
            failed = False
        except QuillpackError as e:
            console.error(in_name, str(e))
        except FileError as e:
            console.error(e.name, str(e))
        finally:
            if failed:
                output.abort()
        if failed:
            return
        if not test and not output.commit(in_stat if name != "-" else None, options, console):
            return
        if options.remove_input and name != "-" and stat.S_ISREG(in_stat.st_mode):
            try:
                now = os.lstat(name)
                if stat.S_ISLNK(now.st_mode):
                    console.warning(name, "is a symbolic link -- not removed")
                elif not same_file(now, in_stat):
                    console.warning(name, "replaced while being read -- not removed")
                else:
                    os.unlink(name)
            except FileNotFoundError:
                pass
            except OSError as e:
                console.error(name, e.strerror)
        change = f"{reader.total} -> {writer.total} bytes"
        if test:
            console.verbose(f"{in_name}: OK")
        elif compress:
            note = f"{in_name}: {change}"
            if reader.total > 0:
                note += f" ({saved_text(reader.total, writer.total)} saved)"
            console.verbose(f"{note} -> {output.name}")
        else:
            console.verbose(f"{in_name}: {change} -> {output.name}")
    finally:
        if name != "-":
            raw_in.close()


def main(argv=None):
    """Run the command line; returns the exit status."""
    argv = sys.argv[1:] if argv is None else argv
    try:
        options = parse_arguments(argv)
    except UsageError as e:
        sys.stderr.write(f"quillpack: {e}\nTry 'python -m quillpack --help' for more information.\n")
        return EXIT_ERROR
    if options is None:
        return EXIT_OK
    console = Console(options.verbosity)
    for name in options.files or ["-"]:
        try:
            process_file(options, name, console)
        except NotImplementedError as e:
            console.error(name, str(e))
    try:
        sys.stdout.flush()
    except OSError as e:
        console.error(STDOUT_NAME, e.strerror)
    return console.status


if __name__ == "__main__":
    sys.exit(main())
