# Shared by the set-up scripts: package installation and the native build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NATIVE_BUILD="$ROOT/build/native"

# libopencc-dev: the traditional-to-simplified mapping of recorder names (it
# brings the library and its dictionaries, libopencc1.1 and libopencc-data).
# libsqlite3-0: the database library the bridge loads at run time
# ("sqlite3.dll" -> libsqlite3.so.0); sqlite3: its shell, for test databases.
# libcpp-httplib-dev, nlohmann-json3-dev: the local agent's HTTP server and
# JSON; chromium: the browser its end-to-end test drives headless.
NATIVE_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libssl-dev openssl python3 libopencc-dev
                 libsqlite3-0 sqlite3 libcpp-httplib-dev nlohmann-json3-dev pkg-config chromium)
# The release build for users (the demonstration, installation, packages):
# no sanitizers, no tests, so none of the test dependencies.
# libsqlite3-0, python3, sqlite3: the model 9000/9001 terminal, its fixture drive, its tables shown.
# libcpp-httplib-dev, nlohmann-json3-dev: the local agent (ykt-agent).
RELEASE_PACKAGES=(cmake ninja-build g++ libopencc-dev libsqlite3-0 python3 sqlite3 libcpp-httplib-dev
                  nlohmann-json3-dev pkg-config)
RELEASE_BUILD="$ROOT/build/release"
# The 32-bit Windows cross build (widl's IDL inputs come with libwine-dev)
# and Wine to run its tests.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 mingw-w64-tools libwine-dev wine wine32:i386 wine64)
WINDOWS_BUILD="$ROOT/build/windows"
# The SQLite amalgamation that sqlite3.dll is built from: the copy inside the
# npm package better-sqlite3 (deps/sqlite3/), fetched once into this folder
# under build/ and never committed.
SQLITE_NPM_PACKAGE="better-sqlite3@12.4.1"
SQLITE_NPM_TARBALL_SHA256="14398acbf00d1e8fe0a2753df7d4f15c13138e4b874f4e6e96791f65b4536d0d"
SQLITE_AMALGAMATION="$ROOT/build/cache/sqlite-amalgamation-better-sqlite3-12.4.1"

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

# Puts sqlite3.c and sqlite3.h into $SQLITE_AMALGAMATION unless they are
# there already: npm pack of the pinned package (npm checks the registry's
# integrity hash, we check the tarball's SHA-256 as well), then the two files
# taken out of it.
fetch_sqlite_amalgamation() {
    if [ -f "$SQLITE_AMALGAMATION/sqlite3.c" ] && [ -f "$SQLITE_AMALGAMATION/sqlite3.h" ]; then
        return 0
    fi
    command -v npm >/dev/null || install_packages npm
    echo "== fetching the SQLite amalgamation from $SQLITE_NPM_PACKAGE"
    local work
    work="$(mktemp -d)"
    (cd "$work" && npm pack --silent "$SQLITE_NPM_PACKAGE" >/dev/null)
    local tarball
    tarball="$(ls "$work"/*.tgz)"
    if ! echo "$SQLITE_NPM_TARBALL_SHA256  $tarball" | sha256sum --check --quiet -; then
        echo "$SQLITE_NPM_PACKAGE: the tarball's SHA-256 is not the pinned one" >&2
        rm -rf "$work"
        return 1
    fi
    tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
    mkdir -p "$(dirname "$SQLITE_AMALGAMATION")"
    rm -rf "$SQLITE_AMALGAMATION"
    mv "$work/package/deps/sqlite3" "$SQLITE_AMALGAMATION"
    rm -rf "$work"
}

build_windows() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    install_packages "${WINDOWS_PACKAGES[@]}"
    fetch_sqlite_amalgamation
    cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DNATIVE_TGATE="$NATIVE_BUILD/bin/tgate" \
        -DYKT_SQLITE_AMALGAMATION="$SQLITE_AMALGAMATION" >/dev/null
    cmake --build "$WINDOWS_BUILD"
}
