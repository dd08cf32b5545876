#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the 32-bit layout
# check, the sanitizer build, and short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${QUILLPACK_PACKAGES[@]}" "${QUILLPACK_JS_PACKAGES[@]}"

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== Build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs"

echo "== JavaScript: the WebAssembly package against the tool, and the page in chromium"
scripts/build-js.sh
(cd js && npm ci --no-audit --no-fund --loglevel=error)
QUILLPACK_TOOL=$PWD/build/cli/quillpack node --test js/test/

echo "== 32-bit work area layout"
cmake -S . -B build-m32 -G Ninja -DQUILLPACK_LIBRARY_ONLY=ON -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32
cmake --build build-m32 -j "$jobs"
ctest --test-dir build-m32

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLPACK_BUILD_DEMO=OFF -DQUILLPACK_BUILD_BENCH=OFF -DQUILLPACK_BUILD_PYTHON=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs"

echo "== ThreadSanitizer: the parallel component and its tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLPACK_BUILD_DEMO=OFF -DQUILLPACK_BUILD_BENCH=OFF -DQUILLPACK_BUILD_PYTHON=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build build-tsan -j "$jobs" --target parallel_tests
ctest --test-dir build-tsan -j "$jobs" -R '^Parallel'

echo "== Install, find_package, pkg-config and the Debian package"
scripts/package-check.sh build-pkg

echo "== The README's commands, in a copy of the tree"
scripts/readme-check.sh

if [ -x fuzz/run-fuzzers.sh ]; then
  echo "== Fuzzing, ${QUILLPACK_FUZZ_SECONDS:-30} s per target"
  fuzz/run-fuzzers.sh "${QUILLPACK_FUZZ_SECONDS:-30}"
fi

echo "All tests passed."
