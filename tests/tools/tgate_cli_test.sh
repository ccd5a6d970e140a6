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
expect "readerror " --sim 1101 GetRecords  # no count reply: not "", which reads as "no records"

# The 2002 wake-up: a burst of FE of about 2000 ms, then the open frame.
trace="$("$TGATE" --sim 2002 --trace OpenUsb 2002 2>&1 >/dev/null)"
burst_line=$(grep -n -- '-> FE x' <<<"$trace" | head -n1 | cut -d: -f1)
open_line=$(grep -n -- '-> D5 D5 01 00 0A 0A 00 0D 0A' <<<"$trace" | head -n1 | cut -d: -f1)
if [ -z "$burst_line" ] || [ -z "$open_line" ] || [ "$burst_line" -ge "$open_line" ]; then
    echo "FAIL: no FE burst before the open frame:"; echo "$trace"; fail=1
elif ! grep -qE -- '-> FE x[0-9]+ \((1999|2000|2001) ms\)' <<<"$trace"; then
    echo "FAIL: the burst does not last 2000 ms:"; echo "$trace"; fail=1
fi

# One block decoded as a model without its own decoder.
got="$("$TGATE" decode --model 1000 "D5 D5 0E 00 93 00 00 5A 3C 0A 1E 00 05 14 12 30 09 C4 79 02 0D 0A" | od -An -c | tr -s ' ')"
want="$(printf '3C5A,0520103000,01020301,25.00,1\r\n' | od -An -c | tr -s ' ')"
[ "$got" == "$want" ] || { echo "FAIL: decode gave $got"; fail=1; }

# A download from the simulator: every block's lines in order, count + 1 acknowledgements.
SAMPLES="$(dirname "$0")/../../sim/recorder/samples"
out="$("$TGATE" --sim 1103 --records "$SAMPLES/1104.hex" --trace OpenUsb 1104 GetRecords CloseUsb 2>"${TMPDIR:-/tmp}/tgate_trace.$$")"
lines=$(grep -c $'\r$' <<<"$out")
acks=$(grep -c -- '-> D5 D5 01 00 00 00 00 0D 0A' "${TMPDIR:-/tmp}/tgate_trace.$$")
rm -f "${TMPDIR:-/tmp}/tgate_trace.$$"
[ "$lines" -eq 5 ] || { echo "FAIL: expected 5 record lines, got $lines: $out"; fail=1; }
[ "$acks" -eq 4 ] || { echo "FAIL: expected 4 acknowledge frames for 3 blocks, got $acks"; fail=1; }
[ "$(head -n1 <<<"$out")" == "9" ] || { echo "FAIL: OpenUsb 1104 did not give 9"; fail=1; }

# USB recorders behind the stand-ins of the two driver libraries: whole frames
# per call, the library loaded by the open and unloaded by the close.
expect "9 8 9 " --sim 1001 --usb ch375 --records "$SAMPLES/1001.hex" OpenUsb 1001 GetRecordCount CloseUsb
for library in ch375 easyusb; do
    trace="$("$TGATE" --sim 1001 --usb $library --records "$SAMPLES/1001.hex" --trace OpenUsb 1001 GetRecords CloseUsb 2>&1 >/dev/null)"
    case $library in
        ch375) write='-> CH375WriteData(0) = 9: D5 D5 01 00 0A 0A 00 0D 0A'; last='CH375CloseDevice(0)' ;;
        easyusb) write='-> WriteData(3, 1000) = 9: D5 D5 01 00 0A 0A 00 0D 0A'; last='unload EasyUSB.DLL' ;;
    esac
    grep -qF -- "$write" <<<"$trace" || { echo "FAIL: no open frame over $library:"; echo "$trace"; fail=1; }
    grep -qF -- "$last" <<<"$trace" || { echo "FAIL: $library not closed:"; echo "$trace"; fail=1; }
    blocks=$(grep -c -- '<- .*ReadData.*: D5 D5 .. 00 95' <<<"$trace" || true)
    [ "$blocks" -eq 3 ] || { echo "FAIL: expected 3 blocks over $library, got $blocks"; fail=1; }
done
expect "-3001 " --sim 1001 --usb ch375 --fault silent OpenUsb 1001
expect "-1001 " --sim 1001 OpenUsb 1001  # no USB libraries on the simulated machine

# Bad command lines are refused with a message and exit code 2.
for args in "NoSuchMethod" "OpenUsb" "OpenUsb abc" "--sim x OpenUsb 1" "--fault silent OpenUsb 1101" \
            "decode --model 1000 D5D" "decode D5D5" "--sim 1101 --records /nonexistent GetRecords" \
            "--sim 1001 --usb serial OpenUsb 1001" "--usb ch375 OpenUsb 1001" \
            "--sim 1001 --usb ch375 --fault bogus OpenUsb 1001"; do
    set +e
    # shellcheck disable=SC2086
    "$TGATE" $args >/dev/null 2>&1
    rc=$?
    set -e
    if [ "$rc" -ne 2 ]; then echo "FAIL: tgate $args exited $rc, want 2"; fail=1; fi
done

exit $fail
