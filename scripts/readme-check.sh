#!/usr/bin/env bash
# Runs what README.md tells a user to type, in a copy of the source tree,
# so that every command, path and option it shows stays true; the same for
# the documents the README points to for commands (docs_with_commands
# below):
#   - scripts/run.sh, with and without a file;
#   - the build by hand and the benchmark's build command;
#   - cmake --install build (into a staging prefix) and man quillpack;
#   - the C program, built with pkg-config and through find_package, whose
#     stream the tool must decompress;
#   - each quillpack command line, in a folder of its own with FILE in it;
#   - the demo, started offscreen for a moment;
#   - the Python package's virtual environment and offline install (with
#     HOME in the scratch folder), and an import of the installed package;
#   - the WebAssembly build, and the page's server, asked for the page and
#     its module for a moment;
#   - every build*/ path the documents name must exist afterwards.
# Left out: the test command itself (scripts/test.sh, ctest), the long
# benchmark, the profiling and memory scripts, and the fuzzers; but the
# programs and paths their lines name must exist afterwards.  A command
# this script does not know makes it fail, so that it is kept up to date.
#
#   scripts/readme-check.sh
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d /tmp/quillpack-readme-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
src=$work/src
stage=$work/stage
mkdir "$src" "$stage"
tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$src"
# README.md first: the C program, the CMake lines and the inline commands
# come from it alone.
docs_with_commands=(README.md docs/performance.md docs/testing.md python/README.md)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
log=$work/last.log
quiet() { # runs a command in the copy, showing its output only when it fails
  (cd "$src" && "$@") >"$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}

# The commands: every line of the sh blocks (comments dropped, each line
# once), and the install and manual commands the README names inline.  Each
# gets a phase, so that builds come before what needs them.
(cd "$root" && python3 - "${docs_with_commands[@]}") >"$work/commands" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
lines = []
for name in sys.argv[1:]:
    for lang, body in re.findall(r"```(\w*)\n(.*?)```", open(name).read(), re.S):
        if lang == "sh":
            # A line ending in a backslash goes on in the next one.
            for line in body.replace("\\\n", " ").splitlines():
                line = re.sub(r"\s+#.*$", "", line).strip()
                line = re.sub(r"\s+", " ", line)
                if line and line not in lines:
                    lines.append(line)
for inline in ("cmake --install build", "man quillpack"):
    if "`" + inline + "`" not in text:
        sys.exit("README no longer names `%s`" % inline)
    lines.append(inline)

def phase(line):
    if line.startswith(("scripts/test.sh", "ctest ", "fuzz/", "bench/", "build/bench/", "node bench/")):
        return "skip"
    if line.startswith("scripts/run.sh"):
        return "1-run"
    if line.startswith("cmake --install"):
        return "3-install"
    if line.startswith("cmake "):
        return "2-build"
    if line.startswith(("man ", "cc ")):
        return "4-installed"
    if line.startswith("quillpack "):
        return "5-tool"
    if line.startswith("build/demo/"):
        return "6-demo"
    if line.startswith(("/usr/bin/python3 -m venv", "~/venv-quillpack/")):
        return "7-python"
    if line.startswith("scripts/build-js.sh"):
        return "8-js"
    if line.startswith("node scripts/serve-web.mjs"):
        return "9-serve"
    return "unknown"

for line in lines:
    print(phase(line) + "\t" + line)
PY
sort -s -t $'\t' -k1,1 -o "$work/commands" "$work/commands"
# The README's C program and CMake lines.
python3 - "$root/README.md" "$work" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
blocks = dict((lang, body) for lang, body in re.findall(r"```(\w*)\n(.*?)```", text, re.S)
              if lang in ("c", "cmake"))
open(sys.argv[2] + "/myprogram.c", "w").write(blocks["c"])
open(sys.argv[2] + "/package.cmake", "w").write(blocks["cmake"])
PY

if grep -q $'^unknown\t' "$work/commands"; then
  grep $'^unknown\t' "$work/commands" >&2
  fail "commands in the documents that this check does not know (teach it)"
fi

sample=$src/cli/samples/about-quillpack.txt
tool=$src/build/cli/quillpack
ran=0
skipped=()
while IFS=$'\t' read -r phase line; do
  case $phase in
  skip)
    echo "   skipped: $line"
    skipped+=("$line")
    continue
    ;;
  1-run)
    # [FILE] is optional: once without, once with a file.
    base=${line%% *}
    quiet "$base"
    grep -q '^Messages:' "$log" || fail "$base printed no report"
    quiet "$base" "$sample"
    grep -q '^Using 4096 dictionary, Binary compression' "$log" || fail "$base FILE"
    ;;
  2-build)
    quiet bash -c "$line"
    ;;
  3-install)
    quiet bash -c "$line --prefix '$stage'"
    ;;
  4-installed)
    case $line in
    man\ *)
      page=$stage/share/man/man1/quillpack.1
      [ -f "$page" ] || fail "no manual page installed"
      date=$(sed -n 's/^\.TH [^ ]* [^ ]* "\([^"]*\)".*/\1/p' "$page")
      [ -n "$date" ] || fail "the installed manual page has no date"
      if command -v man >/dev/null; then
        MANPATH=$stage/share/man man -P cat quillpack >"$log" 2>&1 || fail "$line"
        grep -q "$date" "$log" || fail "man quillpack shows no date"
      fi
      ;;
    cc\ *)
      # Built as the README says, then its stream decompressed by the tool.
      pc=$(dirname "$(find "$stage" -name quillpack.pc | head -n 1)")
      (cd "$work" && PKG_CONFIG_PATH=$pc bash -c "$line") >"$log" 2>&1 || { cat "$log"; fail "$line"; }
      "$work/myprogram" <"$sample" >"$work/c.cmp" || fail "the README's program"
      "$tool" -dc "$work/c.cmp" | cmp -s - "$sample" || fail "the README's program's stream"
      # The same program through the README's CMake lines.
      mkdir "$work/cmake"
      { echo 'cmake_minimum_required(VERSION 3.16)'
        echo 'project(myprogram C)'
        echo 'add_executable(myprogram ../myprogram.c)'
        cat "$work/package.cmake"; } >"$work/cmake/CMakeLists.txt"
      (cd "$work/cmake" && cmake -S . -B b -DCMAKE_PREFIX_PATH="$stage" && cmake --build b) \
        >"$log" 2>&1 || { cat "$log"; fail "find_package(Quillpack)"; }
      "$work/cmake/b/myprogram" <"$sample" | cmp -s - "$work/c.cmp" || fail "the CMake-built program"
      ;;
    esac
    ;;
  5-tool)
    # In a folder of its own, holding FILE (or FILE.cmp where the line
    # reads one), with the tool found on PATH.
    dir=$(mktemp -d "$work/tool.XXXX")
    cp "$sample" "$dir/FILE"
    if [[ $line == *FILE.cmp* ]]; then
      "$tool" --rm "$dir/FILE"
    fi
    (cd "$dir" && PATH=$(dirname "$tool"):$PATH bash -c "$line") >"$log" 2>&1 ||
      { cat "$log" >&2; fail "$line"; }
    ;;
  6-demo)
    # Still running after two seconds: it started and waits for the user.
    status=0
    (cd "$src" && QT_QPA_PLATFORM=offscreen timeout 2 $line) >"$log" 2>&1 || status=$?
    [ "$status" -eq 124 ] || { cat "$log" >&2; fail "$line ended with status $status"; }
    ;;
  7-python)
    mkdir -p "$work/home"
    (cd "$src" && HOME=$work/home bash -c "$line") >"$log" 2>&1 || { cat "$log" >&2; fail "$line"; }
    if [[ $line == *"pip install"* ]]; then
      (cd "$work" && "$work/home/venv-quillpack/bin/python" -c \
        'import quillpack; d = b"readme " * 999; assert quillpack.decompress(quillpack.compress(d)) == d') \
        >"$log" 2>&1 || { cat "$log" >&2; fail "the installed Python package"; }
    fi
    ;;
  8-js)
    quiet bash -c "$line"
    ;;
  9-serve)
    # Serves the page and its module with their types, until stopped.
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    (cd "$src" && exec ${line% *} "$port") >"$log" 2>&1 &
    server=$!
    python3 - "$port" >"$work/served" 2>&1 <<'PY' || { kill "$server"; cat "$work/served" >&2; fail "$line"; }
import sys, time, urllib.request
base = "http://127.0.0.1:%s/" % sys.argv[1]
for _ in range(50):
    try:
        urllib.request.urlopen(base).read()
        break
    except OSError:
        time.sleep(0.1)
for path, want in (("", "text/html"), ("quillpack.mjs", "text/javascript"), ("quillpack.wasm", "application/wasm")):
    got = urllib.request.urlopen(base + path).headers.get_content_type()
    if got != want:
        sys.exit("%s served as %s, not %s" % (path or "/", got, want))
PY
    kill "$server"
    ;;
  esac
  echo "   ok: $line"
  ran=$((ran + 1))
done <"$work/commands"

# What the skipped lines run and name is there now: the program (a path in
# the tree or a command on PATH) and every other word that is a path.
for line in "${skipped[@]}"; do
  read -ra words <<<"$line"
  if [[ ${words[0]} == */* ]]; then
    [ -x "$src/${words[0]}" ] || fail "$line: no program ${words[0]}"
  else
    command -v "${words[0]}" >/dev/null || fail "$line: no command ${words[0]}"
  fi
  for word in "${words[@]:1}"; do  # [WORD] is a placeholder
    if [[ $word == */* && $word != -* && $word != \[* ]]; then
      [ -e "$src/$word" ] || fail "$line: no $word"
    fi
  done
  echo "   ok: what '$line' names exists"
done

# Every build folder path the documents name is there now.
(cd "$root" && grep -ohE '`build[a-z-]*/[^` <]*`' "${docs_with_commands[@]}") | tr -d '`' | sort -u | while read -r path; do
  case $path in
  build-fuzz/* | build/screenshots/* | build-wasm/page-*) continue ;; # made by the fuzzers and tests
  esac
  [ -e "$src/$path" ] || fail "the documents name $path, which a build does not make"
  echo "   ok: $path exists"
done
echo "README commands: $ran ran"
