#!/usr/bin/env bash
# Builds the WebAssembly module of the npm package (js/) and of the page
# (web/) from the library's and the six-way run's sources, with Debian's
# clang for wasm32-wasi.  The module imports nothing from WASI: it runs in
# any JavaScript engine with only the two input functions the package
# gives it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${QUILLPACK_JS_PACKAGES[@]}"

out=build-wasm
mkdir -p "$out/include/quillpack" "$out/obj"

# version.h as CMake would configure it, from the project's version.
version=$(sed -n 's/^project(Quillpack VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
IFS=. read -r major minor patch <<<"$version"
sed -e "s/@PROJECT_VERSION_MAJOR@/$major/" -e "s/@PROJECT_VERSION_MINOR@/$minor/" \
    -e "s/@PROJECT_VERSION_PATCH@/$patch/" -e "s/@PROJECT_VERSION@/$version/" \
    compress/include/quillpack/version.h.in > "$out/include/quillpack/version.h.new"
cmp -s "$out/include/quillpack/version.h.new" "$out/include/quillpack/version.h" ||
  mv "$out/include/quillpack/version.h.new" "$out/include/quillpack/version.h"

cxx=(clang++-14 --target=wasm32-wasi -std=c++20 -O3 -DNDEBUG -msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext -flto -fno-exceptions -fno-rtti
     -Wall -Wextra -Wpedantic -Icompress/include -Isixway/include -I"$out/include")
sources=(compress/src/*.cpp sixway/src/compression_ratio.cpp sixway/src/six_way_run.cpp
         js/src/quillpack_wasm.cpp)
objects=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "$src" | tr / _).o"
  flags=()
  case "$src" in
    compress/*) flags=(-Icompress/src -DQUILLPACK_BUILDING_LIBRARY) ;;
    sixway/*) flags=(-Isixway/src) ;;
  esac
  "${cxx[@]}" "${flags[@]}" -c "$src" -o "$obj" &
  objects+=("$obj")
done
wait

# The compressor uses up to 96 KiB of stack, more than wasm-ld's default
# 64 KiB, and an overflow would run silently into the data: an explicit
# stack, placed first so that an overflow traps.  No -O at the link: with
# binaryen installed clang would run wasm-opt, which refuses SIMD; the
# link-time optimisation (inlining across the library's files, 20 to 40%
# faster compression) takes its level from --lto-O3 instead.
clang++-14 --target=wasm32-wasi -flto -Wl,--lto-O3 -mexec-model=reactor -nostartfiles -Wl,--no-entry \
  -Wl,-z,stack-size=1048576 -Wl,--stack-first -Wl,--strip-all \
  -Wl,--export=_initialize -o js/quillpack.wasm "${objects[@]}" /usr/lib/wasm32-wasi/crt1-reactor.o
cp js/quillpack.wasm js/quillpack.mjs web/
echo "js/quillpack.wasm: $(stat -c %s js/quillpack.wasm) bytes, $(gzip -9c js/quillpack.wasm | wc -c) gzipped"
