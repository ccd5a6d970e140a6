# Shared by the set-up scripts: package installation and the native build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NATIVE_BUILD="$ROOT/build/native"

# libopencc-dev: the traditional-to-simplified mapping of recorder names (it
# brings the library and its dictionaries, libopencc1.1 and libopencc-data).
NATIVE_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libssl-dev openssl python3 libopencc-dev)
# The release build for users (the demonstration, installation, packages):
# no sanitizers, no tests, so none of the test dependencies.
RELEASE_PACKAGES=(cmake ninja-build g++ libopencc-dev)
RELEASE_BUILD="$ROOT/build/release"
# The 32-bit Windows cross build (widl's IDL inputs come with libwine-dev)
# and Wine to run its tests.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 mingw-w64-tools libwine-dev wine wine32:i386 wine64)
WINDOWS_BUILD="$ROOT/build/windows"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages given that are not installed yet.
install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

build_native() {
    install_packages "${NATIVE_PACKAGES[@]}"
    cmake -S "$ROOT" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$NATIVE_BUILD"
}

# build_release TARGET...: the release build of just the targets given.
build_release() {
    install_packages "${RELEASE_PACKAGES[@]}"
    cmake -S "$ROOT" -B "$RELEASE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNATIVE_SANITIZE=OFF \
        -DYKT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$RELEASE_BUILD" --target "$@"
}

build_windows() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    install_packages "${WINDOWS_PACKAGES[@]}"
    cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DNATIVE_TGATE="$NATIVE_BUILD/bin/tgate" >/dev/null
    cmake --build "$WINDOWS_BUILD"
}
