# A private 32-bit Wine prefix for the tests, with one persistent wineserver
# (registry changes made through it hold until it ends), and the check
# helper the test scripts report with.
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

fail=0
check() {  # check "what" expected actual
    if [ "$2" == "$3" ]; then
        echo "ok   $1"
    else
        echo "FAIL $1: expected '$2', got '$3'"
        fail=1
    fi
}
