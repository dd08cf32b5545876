#!/usr/bin/env bash
# Proves the packaging instead of assuming it:
#   1. builds (Release) and installs into a staging folder with DESTDIR;
#   2. builds the C and C++ examples against the staged tree through
#      find_package and through pkg-config, and round-trips files with them;
#   3. does the same for the shared library with the C example, and checks
#      its soname and that it exports only the public functions;
#   4. builds the Debian package, checks its control data and contents,
#      installs it into a throwaway root and builds the C example there.
#
#   scripts/package-check.sh [BUILD_DIR]    (default build-pkg)
#
# Exits non-zero at the first failed check.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD
source scripts/deps.sh
ensure_packages build-essential cmake ninja-build pkg-config dpkg-dev file

build=${1:-build-pkg}
[[ $build == /* ]] || build=$root/$build
jobs=$(nproc)
((jobs > 8)) && jobs=8
work=$(mktemp -d /tmp/quillpack-package-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

step() { echo "== $*"; }
ok() { echo "   ok: $*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
quiet() { # runs a command, showing its output only when it fails
  local log=$work/last.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}
strict_c="-O2 -Wall -Wextra -Wpedantic -Werror"
strict_cxx="-O2 -Wall -Wextra -Wpedantic -Werror"

# ---------------------------------------------------------------- inputs
# Text, binary and empty, all checked after every round trip.
inputs=$work/inputs
mkdir -p "$inputs"
cat compress/include/quillpack/compress.h README.md >"$inputs/text.txt"
head -c 200000 "$(command -v cmake)" >"$inputs/binary.bin"
: >"$inputs/empty"

# round_trip C_EXAMPLE TAG: compresses and decompresses every input.
round_trip() {
  local example=$1 tag=$2 f out
  out=$(mktemp -d "$work/rt.XXXX")
  for f in "$inputs"/*; do
    "$example" c "$f" "$out/$(basename "$f").qp" || fail "$tag: compressing $(basename "$f")"
    "$example" d "$out/$(basename "$f").qp" "$out/$(basename "$f")" ||
      fail "$tag: decompressing $(basename "$f")"
    cmp -s "$f" "$out/$(basename "$f")" || fail "$tag: $(basename "$f") differs after the round trip"
  done
  ok "$tag: round trip of text, binary and empty files"
}

# cpp_round_trip CPP_EXAMPLE C_EXAMPLE TAG: the C++ example checks its own
# round trip; the C example must decode what it wrote.
cpp_round_trip() {
  local example=$1 c_example=$2 tag=$3 f out
  out=$(mktemp -d "$work/rt.XXXX")
  for f in "$inputs"/*; do
    "$example" "$f" "$out/$(basename "$f").qp" >"$out/log" || fail "$tag: $(basename "$f")"
    grep -q 'round trip OK' "$out/log" || fail "$tag: unexpected output: $(cat "$out/log")"
    "$c_example" d "$out/$(basename "$f").qp" "$out/$(basename "$f")" &&
      cmp -s "$f" "$out/$(basename "$f")" || fail "$tag: the C example cannot decode $(basename "$f")"
  done
  ok "$tag: round trip, and its streams decode with the C example"
}

# tool_decodes TOOL C_EXAMPLE TAG: the quillpack tool must decode what the
# library wrote through the example.
tool_decodes() {
  local tool=$1 example=$2 tag=$3 f out
  out=$(mktemp -d "$work/tool.XXXX")
  for f in "$inputs"/*; do
    "$example" c "$f" "$out/$(basename "$f").qp" || fail "$tag: compressing $(basename "$f")"
    "$tool" -d -c <"$out/$(basename "$f").qp" >"$out/$(basename "$f")" &&
      cmp -s "$f" "$out/$(basename "$f")" ||
      fail "$tag: quillpack -d does not give $(basename "$f") back"
  done
  ok "$tag: $("$tool" --version) decodes the example's streams"
}

# no_cxx_runtime BINARY TAG: a C program must not need the C++ runtime.
no_cxx_runtime() {
  if readelf -d "$1" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)' >/dev/null; then
    fail "$2: the C example needs the C++ runtime: $(readelf -d "$1" | grep NEEDED)"
  fi
  ok "$2: the C example links without the C++ runtime"
}

# cmake_example LANG PREFIX DIR: builds an example with find_package; the
# package found must be the one under PREFIX.
cmake_example() {
  local lang=$1 prefix=$2 dir=$3
  local flags_var=CMAKE_C_FLAGS flags=$strict_c
  [ "$lang" = cpp ] && flags_var=CMAKE_CXX_FLAGS flags=$strict_cxx
  quiet cmake -S "examples/$lang" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -D$flags_var="$flags"
  quiet cmake --build "$dir"
  local found
  found=$(sed -n 's/^Quillpack_DIR:PATH=//p' "$dir/CMakeCache.txt")
  [[ $found == "$prefix"/* ]] || fail "find_package used $found, not the tree under $prefix"
}

# pkg_config_example LANG DIR [make variables]: builds with the Makefile.
pkg_config_example() {
  local lang=$1 dir=$2
  shift 2
  rm -rf "$dir"
  cp -r "examples/$lang" "$dir"
  if [ "$lang" = c ]; then
    quiet make -C "$dir" CFLAGS="$strict_c" "$@"
  else
    quiet make -C "$dir" CXXFLAGS="$strict_cxx" "$@"
  fi
}

# expect_files PREFIX LIBDIR: the files every install must have.
# check_shared_library SO LIST HEADER...: SO -> SO.major -> SO.version,
# the soname SO.major, and exactly the functions the headers mark
# QUILLPACK_API exported, which must also be the committed list of the
# major version (LIST, with "-MAJOR.txt" appended): within a major version
# no name may go.
check_shared_library() {
  local so=$1 list=$2-$major.txt name soname exports documented promised
  shift 2
  name=$(basename "$so")
  [ "$(readlink "$so")" = "$name.$major" ] &&
    [ "$(readlink "$so.$major")" = "$name.$version" ] && [ -f "$so.$version" ] ||
    fail "expected $name -> .so.$major -> .so.$version"
  soname=$(readelf -d "$so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [ "$soname" = "$name.$major" ] || fail "$name's soname is '$soname'"
  ok "$name.$version, soname $soname"
  exports=$(nm -D --defined-only "$so.$version" | awk '{print $3}' | sort | tr '\n' ' ')
  documented=$(sed -n 's/^QUILLPACK_API[^(]*[ *]\([a-z0-9_]*\)(.*/\1/p' "$@" | sort | tr '\n' ' ')
  [ -n "$documented" ] && [ "$exports" = "$documented" ] || fail "$name exports: $exports"
  [ -f "$list" ] || fail "no list of exported names for major version $major: $list"
  promised=$(grep -v '^#' "$list" | sort | tr '\n' ' ')
  [ "$exports" = "$promised" ] ||
    fail "$name exports differ from ${list#"$root"/}: $(diff <(tr ' ' '\n' <<<"$promised") <(tr ' ' '\n' <<<"$exports") | grep '^[<>]' | tr '\n' ' ')"
  ok "$name exports only: $exports"
  ok "$name exports the names of ${list#"$root"/}"
}

expect_files() {
  local prefix=$1 libdir=$2 f
  local want=(
    "$libdir/libquillpack.$3"
    include/quillpack/compress.h
    include/quillpack/container.h
    include/quillpack/version.h
    "$libdir/cmake/Quillpack/QuillpackConfig.cmake"
    "$libdir/cmake/Quillpack/QuillpackConfigVersion.cmake"
    "$libdir/cmake/Quillpack/QuillpackTargets.cmake"
    "$libdir/pkgconfig/quillpack.pc"
  )
  for f in "${want[@]}"; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
  done
  ok "installed: library, headers, CMake package, quillpack.pc"
}

# expect_parallel_files PREFIX LIBDIR EXT: the parallel library's files.
expect_parallel_files() {
  local prefix=$1 libdir=$2 f
  for f in "$libdir/libquillpack-parallel.$3" include/quillpack/parallel.h \
    "$libdir/pkgconfig/quillpack-parallel.pc"; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
  done
  ok "installed: the parallel library, parallel.h, quillpack-parallel.pc"
}

# A program of the parallel library: compresses its input into a container
# and a bare stream on four threads, checks both against the one-thread
# functions and the container's round trip.
write_parallel_example() {
  local dir=$1
  mkdir -p "$dir"
  cat >"$dir/parallel_check.c" <<'PROGRAM'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quillpack/parallel.h"

typedef struct { unsigned char *data; size_t size, capacity; } Buffer;

static uint32_t put(unsigned char *buffer, uint32_t *size, void *param) {
    Buffer *b = (Buffer *)param;
    if (b->size + *size > b->capacity) return 0;
    memcpy(b->data + b->size, buffer, *size);
    b->size += *size;
    return *size;
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    FILE *f = fopen(argv[1], "rb");
    if (f == NULL) return 2;
    static unsigned char src[1 << 22];
    const size_t n = fread(src, 1, sizeof src, f);
    fclose(f);
    const size_t cap = n + n / 4 + 4096;
    unsigned char *one = malloc(cap), *many = malloc(cap), *back = malloc(n + 1);
    void *area = malloc(quillpack_container_writer_size(65536));
    QuillpackContainerWriter *writer = quillpack_container_writer_init(area, quillpack_container_writer_size(65536));
    if (!one || !many || !back || !writer) return 2;
    QuillpackParallelOptions options;
    memset(&options, 0, sizeof options);
    options.threads = 4;
    size_t one_size = 0, many_size = 0, back_size = 0, used = 0;
    if (quillpack_container_compress_buffer(one, cap, &one_size, src, n, MODE_BINARY, 4096, 65536,
                                            writer) !=
            QUILLPACK_OK ||
        quillpack_parallel_container_compress_buffer(many, cap, &many_size, src, n, MODE_BINARY,
                                                     4096, 65536, &options, NULL) !=
            QUILLPACK_OK ||
        one_size != many_size || memcmp(one, many, one_size) != 0) {
        fprintf(stderr, "container differs from one thread's\n");
        return 1;
    }
    if (quillpack_parallel_container_decompress_buffer(back, n + 1, &back_size, many, many_size,
                                                       &used, &options, NULL) !=
            QUILLPACK_OK ||
        back_size != n || memcmp(back, src, n) != 0) {
        fprintf(stderr, "container round trip failed\n");
        return 1;
    }
    CompressWork *work = calloc(1, sizeof *work);
    Buffer bare = {one, 0, cap};
    if (work == NULL ||
        quillpack_parallel_compress_stream(put, &bare, src, n, work, MODE_BINARY, 4096, &options,
                                           NULL) != COMPRESS_OK) {
        fprintf(stderr, "bare stream failed\n");
        return 1;
    }
    printf("parallel OK: %zu bytes, container %zu, bare stream %zu, %u threads\n", n, many_size,
           bare.size, (unsigned)quillpack_parallel_threads(4));
    return 0;
}
PROGRAM
  cat >"$dir/CMakeLists.txt" <<'PROGRAM'
cmake_minimum_required(VERSION 3.25)
project(quillpack_parallel_check C)
find_package(Quillpack REQUIRED)
add_executable(parallel_check parallel_check.c)
target_link_libraries(parallel_check PRIVATE Quillpack::parallel)
PROGRAM
}

# parallel_check PREFIX TAG [LD_LIBRARY_PATH [SYSROOT]]: the parallel
# program built through find_package and through pkg-config against PREFIX
# runs; SYSROOT is the staging folder of a tree installed with DESTDIR.
parallel_check() {
  local prefix=$1 tag=$2 libpath=${3:-} sysroot=${4:-} dir pc_dir
  dir=$(mktemp -d "$work/parallel.XXXX")
  write_parallel_example "$dir/src"
  quiet cmake -S "$dir/src" -B "$dir/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$strict_c"
  quiet cmake --build "$dir/cmake"
  LD_LIBRARY_PATH=$libpath quiet "$dir/cmake/parallel_check" "$inputs/text.txt"
  ok "$tag, find_package(Quillpack), Quillpack::parallel: $(LD_LIBRARY_PATH=$libpath "$dir/cmake/parallel_check" "$inputs/text.txt")"
  pc_dir=$(dirname "$(find "$prefix" -name quillpack-parallel.pc | head -n 1)")
  # shellcheck disable=SC2046
  quiet cc $strict_c -o "$dir/pc-check" "$dir/src/parallel_check.c" \
    $(PKG_CONFIG_PATH=$pc_dir PKG_CONFIG_SYSROOT_DIR=$sysroot pkg-config --cflags --libs quillpack-parallel)
  LD_LIBRARY_PATH=$libpath quiet "$dir/pc-check" "$inputs/text.txt"
  ok "$tag, pkg-config quillpack-parallel: $(PKG_CONFIG_PATH=$pc_dir PKG_CONFIG_SYSROOT_DIR=$sysroot pkg-config --libs quillpack-parallel)"
}

# ------------------------------------------------- 1. build and stage
demo=ON
if ! dpkg-query -W -f='${Status}\n' qt6-base-dev 2>/dev/null | grep 'install ok installed' >/dev/null; then
  demo=OFF
  echo "   note: qt6-base-dev is missing, the demo is left out of the package"
fi
step "Build ($build, Release, demo $demo)"
quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_SHARED_LIBS=OFF -DQUILLPACK_BUILD_TESTS=OFF -DQUILLPACK_BUILD_BENCH=OFF \
  -DQUILLPACK_BUILD_DEMO=$demo
quiet cmake --build "$build" -j "$jobs"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
ok "built; library directory $libdir"

step "Install into a staging folder (DESTDIR)"
stage=$work/stage
DESTDIR=$stage quiet cmake --install "$build"
expect_files "$stage/usr" "$libdir" a
# Everything the install put in place, relative to the prefix; the package
# must hold the same files.
sed "s|^/usr/||" "$build/install_manifest.txt" | sort -u >"$work/installed.txt"
have_cli=no have_demo=no
grep -qx 'bin/quillpack' "$work/installed.txt" && have_cli=yes
grep -qx 'bin/quillpack-demo' "$work/installed.txt" && have_demo=yes
if [ -f cli/CMakeLists.txt ]; then
  [ $have_cli = yes ] || fail "the quillpack tool is not installed"
  grep -qx 'share/man/man1/quillpack.1' "$work/installed.txt" || fail "quillpack.1 is not installed"
  ok "installed: quillpack and its manual page"
fi
if [ $demo = ON ] && [ -f demo/CMakeLists.txt ]; then
  [ $have_demo = yes ] || fail "the demo is not installed"
  grep -qx 'share/applications/quillpack-demo.desktop' "$work/installed.txt" ||
    fail "the demo's desktop entry is not installed"
  grep -q '^share/icons/hicolor/.*/apps/quillpack-demo\.' "$work/installed.txt" ||
    fail "the demo's icon is not installed"
  ok "installed: quillpack-demo, its desktop entry and icon"
fi

# __cpu_model and __cpu_indicator_init come from the compiler's own runtime
# (libgcc, compiler-rt), which every gcc or clang link brings in: the
# decoder and CRC-32 read the CPU's features from there.
step "Static library needs nothing but libc's memory functions and the compiler's CPU model"
archive=$stage/usr/$libdir/libquillpack.a
defined=$(nm --defined-only "$archive" | awk 'NF == 3 {print $3}' | sort -u)
undefined=$(nm -u "$archive" | awk 'NF == 2 {print $2}' | sort -u)
extra=$(comm -23 <(echo "$undefined") <(echo "$defined") |
  grep -vxE 'memcpy|memmove|memset|memcmp|__stack_chk_fail|_GLOBAL_OFFSET_TABLE_|__cpu_model|__cpu_indicator_init' || true)
[ -z "$extra" ] || fail "libquillpack.a references: $extra"
ok "libquillpack.a references only: $(comm -23 <(echo "$undefined") <(echo "$defined") | tr '\n' ' ')"
pc=$stage/usr/$libdir/pkgconfig/quillpack.pc
! grep -qiE 'stdc\+\+|c\+\+' "$pc" || fail "quillpack.pc names a C++ runtime"
ok "quillpack.pc names no C++ runtime"
expect_parallel_files "$stage/usr" "$libdir" a
parallel_check "$stage/usr" "parallel, static" "" "$stage"

# ------------------------------------------------------ 2. examples
step "Examples through find_package(Quillpack)"
cmake_example c "$stage/usr" "$work/c-cmake"
cmake_example cpp "$stage/usr" "$work/cpp-cmake"
round_trip "$work/c-cmake/quillpack-example-c" "C, find_package"
no_cxx_runtime "$work/c-cmake/quillpack-example-c" "C, find_package"
cpp_round_trip "$work/cpp-cmake/quillpack-example-cpp" "$work/c-cmake/quillpack-example-c" \
  "C++, find_package"

step "Examples through pkg-config (PKG_CONFIG_SYSROOT_DIR)"
pc_env=(PKG_CONFIG_PATH="$stage/usr/$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage")
version=$(env "${pc_env[@]}" pkg-config --modversion quillpack)
[ "$version" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "quillpack.pc has version $version"
ok "pkg-config: quillpack $version: $(env "${pc_env[@]}" pkg-config --cflags --libs quillpack)"
pkg_config_example c "$work/c-pc" "${pc_env[@]}"
pkg_config_example cpp "$work/cpp-pc" "${pc_env[@]}"
round_trip "$work/c-pc/quillpack-example-c" "C, pkg-config"
no_cxx_runtime "$work/c-pc/quillpack-example-c" "C, pkg-config"
cpp_round_trip "$work/cpp-pc/quillpack-example-cpp" "$work/c-pc/quillpack-example-c" \
  "C++, pkg-config"

# -------------------------------------------------- 3. shared library
shared_build=$build/shared
step "Shared library ($shared_build, installed with --prefix)"
quiet cmake -S . -B "$shared_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQUILLPACK_BUILD_TESTS=OFF -DQUILLPACK_BUILD_BENCH=OFF -DQUILLPACK_BUILD_DEMO=OFF
quiet cmake --build "$shared_build" -j "$jobs"
shared=$work/shared
quiet cmake --install "$shared_build" --prefix "$shared"
shared_libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$shared_build/CMakeCache.txt")
expect_files "$shared" "$shared_libdir" so
major=${version%%.*}
so=$shared/$shared_libdir/libquillpack.so
check_shared_library "$so" "$root"/compress/symbols "$root"/compress/include/quillpack/*.h
if readelf -d "$so.$version" | grep -E 'NEEDED.*libstdc\+\+' >/dev/null; then
  fail "libquillpack.so needs libstdc++"
fi
ok "needs: $(readelf -d "$so.$version" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | tr '\n' ' ')"

cmake_example c "$shared" "$work/c-cmake-shared"
ldd "$work/c-cmake-shared/quillpack-example-c" | grep -F "=> $so.$major " >/dev/null ||
  fail "the C example does not load the staged shared library"
round_trip "$work/c-cmake-shared/quillpack-example-c" "C, find_package, shared"
pkg_config_example c "$work/c-pc-shared" PKG_CONFIG_PATH="$shared/$shared_libdir/pkgconfig"
LD_LIBRARY_PATH=$shared/$shared_libdir round_trip "$work/c-pc-shared/quillpack-example-c" \
  "C, pkg-config, shared"
no_cxx_runtime "$work/c-pc-shared/quillpack-example-c" "C, pkg-config, shared"
expect_parallel_files "$shared" "$shared_libdir" so
# Exactly parallel.h's functions: none of the core's copy inside, none of
# the C++ runtime's.
check_shared_library "$shared/$shared_libdir/libquillpack-parallel.so" "$root"/parallel/symbols \
  "$root"/parallel/include/quillpack/parallel.h
# It links the core library instead of carrying a copy of it.
parallel_so=$shared/$shared_libdir/libquillpack-parallel.so.$version
readelf -d "$parallel_so" | grep -F "[libquillpack.so.$major]" >/dev/null ||
  fail "libquillpack-parallel.so does not link libquillpack.so.$major"
if nm --defined-only "$parallel_so" | grep -E ' (compress_stream|quillpack_decode_stream)$' >/dev/null; then
  fail "libquillpack-parallel.so holds a copy of the core library"
fi
ok "libquillpack-parallel.so links libquillpack.so.$major and holds no copy of it"
parallel_check "$shared" "parallel, shared" "$shared/$shared_libdir"
if [ -x "$shared/bin/quillpack" ]; then
  LD_LIBRARY_PATH=$shared/$shared_libdir tool_decodes "$shared/bin/quillpack" \
    "$work/c-pc-shared/quillpack-example-c" "tool, shared"
fi

# ------------------------------------------------------ 4. Debian package
step "Debian package (cpack -G DEB)"
rm -f "$build"/*.deb
(cd "$build" && quiet cpack -G DEB)
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build"
deb=${debs[0]}
ok "$(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quillpack ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"
depends=$(field Depends)
[ -n "$depends" ] || fail "the package declares no Depends"
ok "Depends: $depends"
wanted_deps=()
[ $have_cli = yes ] || [ $have_demo = yes ] && wanted_deps+=(libc6)
[ $have_demo = yes ] && wanted_deps+=(libqt6widgets6)
for dep in "${wanted_deps[@]}"; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep"
done
# Every dependency must be a real package at a version this Debian has:
# here they are all installed, since the build linked against them.
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
  met=no
  IFS='|' read -ra alternatives <<<"$clause"
  for alt in "${alternatives[@]}"; do
    read -r name op ver <<<"$(echo "$alt" | sed -E 's/^ *([^ (]+) *(\(([<>=]+) *([^)]+)\))? *$/\1 \3 \4/')"
    installed=$(dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$name" 2>/dev/null |
      sed -n 's/^installed //p' | head -n 1)
    [ -n "$installed" ] || continue
    if [ -z "$op" ] || dpkg --compare-versions "$installed" "$op" "$ver"; then met=yes; fi
  done
  [ $met = yes ] || fail "dependency not available on this system: $clause"
done
ok "every dependency is a Debian package at a version this system has"

dpkg-deb --contents "$deb" | awk '{print $6}' | sed -n 's|^\./usr/||p' | grep -v '/$' |
  sort -u >"$work/packaged.txt"
unpackaged=$(comm -23 "$work/installed.txt" "$work/packaged.txt")
[ -z "$unpackaged" ] || fail "installed but not in the package: $unpackaged"
ok "the package holds all $(wc -l <"$work/installed.txt") installed files:"
sed 's/^/        \/usr\//' "$work/installed.txt"

step "Install the package into a throwaway root"
droot=$work/root
mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates"
: >"$droot/var/lib/dpkg/status"
quiet dpkg --root="$droot" --force-depends --force-not-root --log=/dev/null -i "$deb"
dpkg-query --admindir="$droot/var/lib/dpkg" -W -f='${Status}' quillpack |
  grep 'install ok installed' >/dev/null ||
  fail "dpkg does not show the package as installed"
expect_files "$droot/usr" "$libdir" a
expect_parallel_files "$droot/usr" "$libdir" a
ok "dpkg installed quillpack $(dpkg-query --admindir="$droot/var/lib/dpkg" -W -f='${Version}' quillpack)"
cmake_example c "$droot/usr" "$work/c-cmake-deb"
round_trip "$work/c-cmake-deb/quillpack-example-c" "C, find_package, from the package"
pkg_config_example c "$work/c-pc-deb" \
  PKG_CONFIG_PATH="$droot/usr/$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$droot"
round_trip "$work/c-pc-deb/quillpack-example-c" "C, pkg-config, from the package"
if [ $have_cli = yes ]; then
  tool_decodes "$droot/usr/bin/quillpack" "$work/c-pc-deb/quillpack-example-c" "tool, from the package"
fi

echo "Packaging checks passed."
