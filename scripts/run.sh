#!/usr/bin/env bash
# Builds the tool and runs its six-way compression report on FILE, or on the
# sample text shipped with the repository when no file is named.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages build-essential cmake ninja-build
cmake -S "$root" -B "$root/build-run" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLPACK_BUILD_TESTS=OFF -DQUILLPACK_BUILD_DEMO=OFF -DQUILLPACK_BUILD_BENCH=OFF \
  -DQUILLPACK_BUILD_PYTHON=OFF >/dev/null
cmake --build "$root/build-run" --target quillpack >/dev/null
if [ $# -eq 0 ]; then set -- "$root/cli/samples/about-quillpack.txt"; fi
exec "$root/build-run/cli/quillpack" --report "$@"
