# Shared by tools/run and tools/test: package installation and the build.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(cmake g++ make pkg-config liblua5.4-dev lua-filesystem libeigen3-dev
          libnlopt-cxx-dev libfftw3-dev googletest libgtest-dev libgmock-dev
          libbenchmark-dev valgrind)

ensure_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null >/dev/null
}

# VRL_JOBS caps the build and test parallelism (a shared machine); the default is every core.
jobs() { echo "${VRL_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# build <dir> <build type> [--target <target>]... [extra cmake args...]
# Without a target, everything the build defines.
build() {
    local dir="$1" type="$2"; shift 2
    local targets=()
    while [ $# -ge 2 ] && [ "$1" = "--target" ]; do
        targets+=(--target "$2")
        shift 2
    done
    cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    cmake --build "$top/$dir" -j "$(jobs)" "${targets[@]}"
}
