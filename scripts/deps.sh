# Sourced by the set-up scripts: installs the Debian 12 packages the build
# and the tests need, or says exactly how when not run as root.

QUILLPACK_PACKAGES=(
  build-essential cmake ninja-build pkg-config g++-multilib
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-dejavu-core
  clang libclang-rt-14-dev
  zlib1g-dev libdeflate-dev liblz4-dev libzstd-dev
  python3 python3-dev python3-venv python3-setuptools python3-wheel python3-pybind11 pybind11-dev
  python3-pytest python3-numpy
  python3-fsspec python3-dask python3-distributed python3-zarr python3-numcodecs python3-pandas
  python3-entrypoints
  util-linux file time dpkg-dev valgrind
)

# The WebAssembly build (scripts/build-js.sh) and the page's browser test.
# node and npm come from Debian unless the machine has them already.
QUILLPACK_JS_PACKAGES=(
  clang-14 lld-14 wasi-libc libclang-rt-14-dev-wasm32 libc++-14-dev-wasm32
  chromium chromium-driver
)
command -v node > /dev/null && command -v npm > /dev/null || QUILLPACK_JS_PACKAGES+=(nodejs npm)

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}
