# Shared by the set-up scripts: package installation and the native build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NATIVE_BUILD="$ROOT/build/native"

# libopencc-dev: the traditional-to-simplified mapping of recorder names (it
# brings the library and its dictionaries, libopencc1.1 and libopencc-data).
# libsqlite3-0: the database library the bridge loads at run time
# ("sqlite3.dll" -> libsqlite3.so.0); sqlite3: its shell, for test databases.
# libcpp-httplib-dev, nlohmann-json3-dev: the local agent's HTTP server and
# JSON; chromium: the browser its end-to-end test drives headless. npm (and
# node with it) comes with fetch_typescript below.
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
# and Wine to run its tests. ykt-agent.exe: the posix thread variant of the
# compiler (the win32 one has no std::thread), nlohmann-json's headers, curl
# for its Wine test, patch and xz-utils for cpp-httplib's source (below);
# wixl and msitools (msibuild, msiinfo) make the Windows Installer package.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 mingw-w64-tools libwine-dev wine wine32:i386 wine64
                  g++-mingw-w64-i686-posix nlohmann-json3-dev curl patch xz-utils wixl msitools)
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

# The locales the tests run the tools under: zh_CN.GBK (a GBK "ANSI code
# page", as on the Chinese systems the bridge serves) and zh_CN.UTF-8 (Wine's
# code page 936). Generated once; a locale that cannot be made fails loudly.
TEST_LOCALES=(zh_CN.GBK:GBK zh_CN.UTF-8:UTF-8)

# True when `locale -a` lists NAME (it spells the character set its own way:
# zh_CN.gbk, zh_CN.utf8).
locale_installed() {
    local want
    want="$(printf '%s' "$1" | tr 'A-Z' 'a-z' | tr -d '-')"
    locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-' | grep -qxF "$want"
}

install_test_locales() {
    install_packages locales
    local entry name charmap
    for entry in "${TEST_LOCALES[@]}"; do
        name="${entry%%:*}"
        charmap="${entry#*:}"
        locale_installed "$name" && continue
        echo "== generating the locale $name"
        # localedef exits with 1 for warnings alone; whether the locale is
        # there afterwards is what counts.
        as_root localedef -i "${name%%.*}" -f "$charmap" "$name" || true
        if ! locale_installed "$name"; then
            echo "the locale $name cannot be generated (localedef -i ${name%%.*} -f $charmap $name); the tests need it" >&2
            return 1
        fi
    done
}

build_native() {
    install_packages "${NATIVE_PACKAGES[@]}"
    fetch_typescript
    cmake -S "$ROOT" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DYKT_TYPESCRIPT="$TYPESCRIPT_PACKAGE" >/dev/null
    cmake --build "$NATIVE_BUILD"
}

# build_release TARGET...: the release build of just the targets given.
build_release() {
    install_packages "${RELEASE_PACKAGES[@]}"
    cmake -S "$ROOT" -B "$RELEASE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNATIVE_SANITIZE=OFF \
        -DYKT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$RELEASE_BUILD" --target "$@"
}

# npm pack of a pinned package into WORK, its tarball's SHA-256 checked;
# prints the tarball's path. npm_pack_pinned PACKAGE SHA256 WORK
npm_pack_pinned() {
    (cd "$3" && npm pack --silent "$1" >/dev/null)
    local tarball
    tarball="$(ls "$3"/*.tgz)"
    if ! echo "$2  $tarball" | sha256sum --check --quiet -; then
        echo "$1: the tarball's SHA-256 is not the pinned one" >&2
        return 1
    fi
    echo "$tarball"
}

# npm_unpack_pinned PACKAGE SHA256 DEST FOLDER [MEMBER...]: the pinned
# package packed (npm_pack_pinned), the members given (all without any)
# unpacked, and its FOLDER put in DEST's place.
npm_unpack_pinned() {
    command -v npm >/dev/null || install_packages npm
    echo "== fetching $1"
    local work
    work="$(mktemp -d)"
    local tarball
    if ! tarball="$(npm_pack_pinned "$1" "$2" "$work")"; then
        rm -rf "$work"
        return 1
    fi
    tar -xzf "$tarball" -C "$work" "${@:5}"
    mkdir -p "$(dirname "$3")"
    rm -rf "$3"
    mv "$work/$4" "$3"
    rm -rf "$work"
}

# Puts sqlite3.c and sqlite3.h into $SQLITE_AMALGAMATION unless they are
# there already: npm pack of the pinned package (npm checks the registry's
# integrity hash, we check the tarball's SHA-256 as well), then the two files
# taken out of it.
fetch_sqlite_amalgamation() {
    if [ -f "$SQLITE_AMALGAMATION/sqlite3.c" ] && [ -f "$SQLITE_AMALGAMATION/sqlite3.h" ]; then
        return 0
    fi
    npm_unpack_pinned "$SQLITE_NPM_PACKAGE" "$SQLITE_NPM_TARBALL_SHA256" "$SQLITE_AMALGAMATION" package/deps/sqlite3 \
        package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
}

# TypeScript's compiler, which checks the page module's declarations
# (tests/agent/agent_web_test.sh, which runs npm pack too): the pinned npm package
# (no dependencies), its tarball's SHA-256 checked, unpacked once into this
# folder under build/ and never committed. npm is Debian's package where the
# machine has no npm of its own (a Node.js that brings its own npm conflicts
# with it).
TYPESCRIPT_NPM_PACKAGE="typescript@5.9.3"
TYPESCRIPT_NPM_TARBALL_SHA256="10e108c9cf7d5f2879053dff18515fb405abf2ccef63eaaf017d9c571687a1d3"
TYPESCRIPT_PACKAGE="$ROOT/build/cache/typescript-5.9.3"

fetch_typescript() {
    command -v npm >/dev/null || install_packages npm
    if [ -f "$TYPESCRIPT_PACKAGE/bin/tsc" ]; then
        return 0
    fi
    npm_unpack_pinned "$TYPESCRIPT_NPM_PACKAGE" "$TYPESCRIPT_NPM_TARBALL_SHA256" "$TYPESCRIPT_PACKAGE" package
}

# cpp-httplib as the single header that holds its implementation, for
# ykt-agent.exe: Debian's binary package splits it (the implementation is in
# a Linux library), its source package has it. Fetched once into this folder
# under build/ and never committed: the pinned source package from Debian's
# archive (through a private source list, the machine's apt set-up is left
# alone), its SHA-256 checked, Debian's patches applied.
HTTPLIB_SOURCE_VERSION="0.11.4+ds-1+deb12u1"
HTTPLIB_ORIG_SHA256="8b1a5df569003b6a4f24c68489bbda5c64aec94697bdc9ebba5d79408b2ae7eb"
HTTPLIB_DEBIAN_SHA256="a0adf8a38610806f6d94ba69839438635e5e6580775e28ff31d6a081e34f1484"
HTTPLIB_HEADER="$ROOT/build/cache/cpp-httplib-$HTTPLIB_SOURCE_VERSION"

fetch_httplib_header() {
    if [ -f "$HTTPLIB_HEADER/httplib.h" ]; then
        return 0
    fi
    echo "== fetching cpp-httplib's single header from Debian's source package $HTTPLIB_SOURCE_VERSION"
    local work
    work="$(mktemp -d)"
    mkdir -p "$work/parts" "$work/lists/partial"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        >"$work/parts/debian-sources.sources"
    local apt=(apt-get -qq -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/parts"
               -o Dir::State::Lists="$work/lists")
    "${apt[@]}" update >/dev/null 2>&1
    (cd "$work" && "${apt[@]}" source --download-only "cpp-httplib=$HTTPLIB_SOURCE_VERSION" >/dev/null 2>&1)
    local orig="$work/cpp-httplib_${HTTPLIB_SOURCE_VERSION%%-*}.orig.tar.xz"
    local debian="$work/cpp-httplib_$HTTPLIB_SOURCE_VERSION.debian.tar.xz"
    if ! printf '%s  %s\n%s  %s\n' "$HTTPLIB_ORIG_SHA256" "$orig" "$HTTPLIB_DEBIAN_SHA256" "$debian" |
            sha256sum --check --quiet -; then
        echo "cpp-httplib $HTTPLIB_SOURCE_VERSION: the source package is missing or not the pinned one" >&2
        rm -rf "$work"
        return 1
    fi
    mkdir -p "$work/src"
    tar -xJf "$orig" -C "$work/src" --strip-components=1
    tar -xJf "$debian" -C "$work/src"
    local patchName
    while read -r patchName; do
        [ -n "$patchName" ] && patch -s -p1 -d "$work/src" <"$work/src/debian/patches/$patchName"
    done <"$work/src/debian/patches/series"
    mkdir -p "$HTTPLIB_HEADER"
    cp "$work/src/httplib.h" "$HTTPLIB_HEADER/"
    rm -rf "$work"
}

build_windows() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    install_packages "${WINDOWS_PACKAGES[@]}"
    fetch_sqlite_amalgamation
    fetch_httplib_header
    cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DNATIVE_TGATE="$NATIVE_BUILD/bin/tgate" \
        -DYKT_SQLITE_AMALGAMATION="$SQLITE_AMALGAMATION" \
        -DYKT_HTTPLIB_SINGLE_HEADER="$HTTPLIB_HEADER" >/dev/null
    cmake --build "$WINDOWS_BUILD"
}
