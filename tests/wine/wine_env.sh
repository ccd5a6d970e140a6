# A private 32-bit Wine prefix for the tests, with one persistent wineserver
# (registry changes made through it hold until it ends).
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINE_TEST_PREFIX:-$HOME/.cache/ykt-wine-tests}"

wine_start() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
    fi
    wineserver -p >/dev/null 2>&1
    wineboot >/dev/null 2>&1  # wait until the prefix is up
}

wine_stop() {
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
}
