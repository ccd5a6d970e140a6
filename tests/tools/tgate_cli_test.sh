#!/usr/bin/env bash
# The tgate tool as a user sees it: results on stdout, frames on stderr.
set -euo pipefail
TGATE="$1"
fail=0

expect() {  # expect "<expected stdout>" tgate-args...
    local want="$1"; shift
    local got
    got="$("$TGATE" "$@" 2>/dev/null | tr '\n' ' ')"
    if [ "$got" != "$want" ]; then
        echo "FAIL: tgate $*: got '$got', want '$want'"; fail=1
    fi
}

expect "9 1 " --sim 1101 OpenUsb 1101 CloseUsb
expect "9 " --sim 2002 OpenUsb 20012002
expect "2001 " --sim 2001 OpenUsb 20012002
expect "1 " --sim 1101 OpenUsb 2050
expect "-1001 " --sim 1101 OpenUsb 4711
expect "-1001 " --sim 1101 --fault silent OpenUsb 1101
expect "readerror " --sim 1101 GetRecords

# The 2002 wake-up: a burst of FE of about 2000 ms, then the open frame.
trace="$("$TGATE" --sim 2002 --trace OpenUsb 2002 2>&1 >/dev/null)"
burst_line=$(grep -n -- '-> FE x' <<<"$trace" | head -n1 | cut -d: -f1)
open_line=$(grep -n -- '-> D5 D5 01 00 0A 0A 00 0D 0A' <<<"$trace" | head -n1 | cut -d: -f1)
if [ -z "$burst_line" ] || [ -z "$open_line" ] || [ "$burst_line" -ge "$open_line" ]; then
    echo "FAIL: no FE burst before the open frame:"; echo "$trace"; fail=1
elif ! grep -qE -- '-> FE x[0-9]+ \((1999|2000|2001) ms\)' <<<"$trace"; then
    echo "FAIL: the burst does not last 2000 ms:"; echo "$trace"; fail=1
fi

# Bad command lines are refused with a message and exit code 2.
for args in "NoSuchMethod" "OpenUsb" "OpenUsb abc" "--sim x OpenUsb 1" "--fault silent OpenUsb 1101"; do
    set +e
    # shellcheck disable=SC2086
    "$TGATE" $args >/dev/null 2>&1
    rc=$?
    set -e
    if [ "$rc" -ne 2 ]; then echo "FAIL: tgate $args exited $rc, want 2"; fail=1; fi
done

exit $fail
