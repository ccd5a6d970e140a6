#!/usr/bin/env bash
# The tgate tool as a user sees it: results on stdout, frames on stderr.
set -euo pipefail
TGATE="$1"
fail=0

expect_rc() {  # expect_rc STATUS "<expected stdout>" tgate-args...
    local status="$1" want="$2"; shift 2
    local got rc
    set +e
    got="$("$TGATE" "$@" 2>/dev/null; echo "exit $?")"
    rc="${got##*exit }"
    got="$(printf '%s' "${got%exit *}" | tr -d '\r' | tr '\n' ' ')"
    set -e
    if [ "$got" != "$want" ] || [ "$rc" != "$status" ]; then
        echo "FAIL: tgate $*: got '$got' (exit $rc), want '$want' (exit $status)"; fail=1
    fi
}
expect() { expect_rc 0 "$@"; }  # expect "<expected stdout>" tgate-args...: every call succeeds

expect "9 1 " --sim 1101 OpenUsb 1101 CloseUsb
expect "9 " --sim 2002 OpenUsb 20012002
expect "2001 " --sim 2001 OpenUsb 20012002
expect "1 " --sim 1101 OpenUsb 2050
expect_rc 1 "-1001 " --sim 1101 OpenUsb 4711
expect_rc 1 "-1001 " --sim 1101 --fault silent OpenUsb 1101
expect_rc 1 "readerror " --sim 1101 GetRecords  # no count reply: not "", which reads as "no records"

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
expect_rc 1 "-3001 " --sim 1001 --usb ch375 --fault silent OpenUsb 1001
expect_rc 1 "-1001 " --sim 1001 OpenUsb 1001  # no USB libraries on the simulated machine
# The stand-ins live on tgate's virtual clock: SetModel's zero timeout pauses
# 100 ms on it, and the reply that came meanwhile answers the call.
for library in ch375 easyusb; do
    expect "9 11 00001234 1 " --sim 1106 --usb $library OpenUsb 1106 SetModel 1 10 GetTermno CloseUsb
done
# The timing faults are known to tgate and reach the stand-ins.
usblog="${TMPDIR:-/tmp}/tgate_usbsim_log.$$"
rm -f "$usblog"
YKT_USB_SIM_LOG="$usblog" "$TGATE" --sim 1001 --usb easyusb --fault lateopen --fault latecount --fault latepage=2 \
    --fault latereply=3 --fault needspause OpenUsb 1001 >/dev/null 2>&1 || true
for name in lateopen latecount latepage=2 latereply=3 needspause; do
    grep -qx "fault $name" "$usblog" || { echo "FAIL: the EasyUSB stand-in did not take fault $name:"; cat "$usblog"; fail=1; }
done
rm -f "$usblog"
# A recorder that needs a pause hears the first request of all.
expect "9 " --sim 1101 --fault needspause OpenUsb 1101

# Settings: a terminal number written reads back, a clock set reads back
# through parameter 25, a text argument comes from a file byte for byte.
expect "9 13 12345678 16 2026-12-13 04:05:06 1 " --sim 1107 OpenUsb 1107 SetTermno 12345678 GetTermno \
    SetDateTime 2026 12 13 4 5 6 GetParamter 25 CloseUsb
expect_rc 1 "9 -1006 " --sim 1101 OpenUsb 1101 SetDateTime 2026 12 13 4 5 120
# Values that do not fit what the recorder stores are refused unsent (-1006).
expect_rc 1 "9 -1006 -1006 -1006 00001234 " --sim 1101 OpenUsb 1101 SetTermno 99999999999 SetTermno abc \
    SetDateTime 2024 2 30 0 0 0 GetTermno
expect_rc 1 "9 -1006 -1006 " --sim 1101 OpenUsb 1101 SetDomain "" "$(printf 'h%.0s' $(seq 72))" 80 \
    SetDomain "" host 123456
expect_rc 1 "1 -1006 -1006 " --sim 2050 OpenUsb 2050 SetTermno 1000000 SetDateTime 2024 13 1 0 0 0
# The patrol control's methods over the same object: a barback id round trip,
# and "-1" with exit 1 where a recorder does not know the command.
expect "9 0 120534 00001234 1 " --sim 1107 YKTOpenUsb 1107 YKTSetBarbackID 120534 YKTGetBarbackID YKTGetTermNo YKTCloseUsb
expect_rc 1 "9 -1 " --sim 1101 YKTOpenUsb 1101 YKTGetBarbackID
TEXTS="${TMPDIR:-/tmp}/tgate_texts.$$"
printf 'alpha,beta' >"$TEXTS"
expect "9 3 alpha,beta " --sim 1102 OpenUsb 1102 SetParamter 0 "@$TEXTS" GetParamter 0
rm -f "$TEXTS"

# Model 2050's byte protocol and the PX family through its device library's stand-in.
expect "1 1 876503 876503,AABBCCDDEE01,20261213083000 876503,AABBCCDDEE02,20261213091530 876503,001122334455,20261213100005 1 " \
    --sim 2050 --records "$SAMPLES/2050.hex" OpenUsb 2050 SetTermno 876503 GetTermno GetRecords CloseUsb
expect "1 1 00001234 0000A1B2,2612130830 0000A1B3,2612130905 0000A1B4,2612130941 7F3E0001,2612140000 1 " \
    --sim 6001 --records "$SAMPLES/../../pacer/samples/records.txt" OpenUsb 6001 SetTermno 00001234 GetTermno GetRecords CloseUsb
# Without "WZWS" the terminal number stays empty; the erase runs its own step all the same.
expect "1  1 " --sim 2050 --fault nowzws OpenUsb 2050 GetTermno ErasureRecords

# A block later than the read window comes down once, in its place.
clean="$("$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" OpenUsb 1101 GetRecords)"
late="$("$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" --fault lateblock=1 OpenUsb 1101 GetRecords)"
[ "$late" == "$clean" ] || { echo "FAIL: a late block changed the download:"; diff <(echo "$clean") <(echo "$late"); fail=1; }
# Every reply later than its window: the replies owed to earlier tries are
# dropped (the trace says so), and the download is the clean one.
late="$("$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" --fault late OpenUsb 1101 GetRecords 2>/dev/null)"
[ "$late" == "$clean" ] || { echo "FAIL: late replies changed the download:"; diff <(echo "$clean") <(echo "$late"); fail=1; }
trace="$("$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" --fault late --trace OpenUsb 1101 GetRecords 2>&1 >/dev/null)"
[[ "$trace" == *"dropped a reply owed to an earlier request"* ]] || { echo "FAIL: the trace shows no dropped stale reply"; fail=1; }

# A failed call names its meaning on stderr.
err="$("$TGATE" --sim 1101 --fault silent OpenUsb 1101 2>&1 >/dev/null || true)"
[ "$err" == "tgate: OpenUsb failed: -1001: not opened: no port, no answer to the open command, or no USB library" ] ||
    { echo "FAIL: failure message '$err'"; fail=1; }

# Output for programs: one JSON object per call, record lines split into fields.
json="$("$TGATE" --json --sim 1101 --records "$SAMPLES/1101.hex" OpenUsb 1101 GetRecords)"
python3 - "$json" <<'PY' || fail=1
import json, sys
calls = [json.loads(line) for line in sys.argv[1].splitlines()]
assert [c["method"] for c in calls] == ["OpenUsb", "GetRecords"], calls
assert calls[0] == {"method": "OpenUsb", "arguments": [1101], "result": 9}, calls[0]
lines = calls[1]["lines"]
assert lines and all(l["fields"] == l["line"].split(",") for l in lines), lines
assert "".join(l["line"] + "\r\n" for l in lines) == calls[1]["result"]
PY
failed="$("$TGATE" --json --sim 1101 GetRecords 2>/dev/null || true)"
python3 -c 'import json,sys; c=json.loads(sys.argv[1]); assert c["failed"] and c["result"]=="readerror", c' "$failed" || fail=1

# decode checks the frame and says what is wrong, and still decodes.
set +e
out="$("$TGATE" decode --model 1000 "D5 D5 0E 00 93 00 00 5A 3C 0A 1E 00 05 14 12 30 09 C4 79 03 0D 0A" 2>"${TMPDIR:-/tmp}/decode_err.$$")"
rc=$?
set -e
grep -q 'checksum is 79 03, the bytes from offset 4 add up to 79 02' "${TMPDIR:-/tmp}/decode_err.$$" ||
    { echo "FAIL: decode did not name the checksum"; fail=1; }
rm -f "${TMPDIR:-/tmp}/decode_err.$$"
[ "$rc" -eq 1 ] && [ -n "$out" ] || { echo "FAIL: decode of a bad frame: exit $rc, lines '$out'"; fail=1; }

# The request gap: a valid one runs, a malformed one is refused and named.
for gap in "" abc 10001 -1 "5 "; do
    set +e
    err="$(TOURGATE_REQUEST_GAP_MS="$gap" "$TGATE" --sim 1101 OpenUsb 1101 2>&1 >/dev/null)"; rc=$?
    set -e
    [ "$rc" -eq 2 ] &&
        [ "$err" == "tgate: TOURGATE_REQUEST_GAP_MS must be a number of milliseconds from 0 to 10000, not \"$gap\"" ] ||
        { echo "FAIL: TOURGATE_REQUEST_GAP_MS='$gap' (exit $rc): $err"; fail=1; }
done
[ "$(TOURGATE_REQUEST_GAP_MS=250 "$TGATE" --sim 1101 OpenUsb 1101 CloseUsb | tr '\n' ' ')" == "9 1 " ] ||
    { echo "FAIL: TOURGATE_REQUEST_GAP_MS=250"; fail=1; }

# A port that does not open is named with the system's reason.
err="$("$TGATE" --port /nonexistent/ttyUSB9 OpenUsb 1101 2>&1 >/dev/null || true)"
grep -qF "tgate: cannot open /nonexistent/ttyUSB9: No such file or directory" <<<"$err" ||
    { echo "FAIL: no reason for the port: '$err'"; fail=1; }

# Port discovery says what it found: here a simulator on a pty and no adapter.
SIM_OUT="${TMPDIR:-/tmp}/tgate_sim.$$"
"$TGATE" sim 1101 >"$SIM_OUT" 2>/dev/null &
sim_pid=$!
for _ in $(seq 100); do [ -s "$SIM_OUT" ] && break; sleep 0.05; done
pty="$(head -n1 "$SIM_OUT")"
set +e
ports="$(TOURGATE_PORT= "$TGATE" ports --port "$pty")"; rc_pty=$?
set -e
kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true
rm -f "$SIM_OUT"
grep -qF "$pty" <<<"$ports" && grep -q "the recorder's port" <<<"$ports" && [ "$rc_pty" -eq 0 ] ||
    { echo "FAIL: tgate ports --port $pty (exit $rc_pty): $ports"; fail=1; }
if ! ls /sys/class/tty/*/device/driver 2>/dev/null | xargs -r -n1 readlink | grep -q cp210x; then
    set +e
    ports="$(TOURGATE_PORT= "$TGATE" ports 2>&1)"; rc=$?
    set -e
    [ "$rc" -eq 1 ] && grep -q "no recorder adapter found" <<<"$ports" && grep -q -- "--port PATH" <<<"$ports" ||
        { echo "FAIL: tgate ports without an adapter (exit $rc): $ports"; fail=1; }
fi

# The usual flags answer and exit 0.
[ "$("$TGATE" --explain -3001)" == "-3001: no valid reply after every attempt, or a frame of a transfer was not acknowledged" ] ||
    { echo "FAIL: --explain -3001"; fail=1; }
for args in "--version" "--help" "help" "help sim" "help decode" "help ports" "help models" "help results" \
            "decode --help" "sim --help" "ports --help" "--explain readerror"; do
    # shellcheck disable=SC2086
    "$TGATE" $args >/dev/null 2>&1 || { echo "FAIL: tgate $args exited $?, want 0"; fail=1; }
done
# --help names every fault the simulator takes.
help="$("$TGATE" --help)"
faults="$("$TGATE" sim --help | sed -n 's/^ *--fault NAME *//p')"
for fault in ${faults//,/ }; do
    grep -qF -- "$fault" <<<"$help" || { echo "FAIL: tgate --help does not name the fault $fault"; fail=1; }
done
[ -n "$faults" ] || { echo "FAIL: no fault names in tgate sim --help"; fail=1; }
# A number that does not fit 32 bits is refused, naming it.
err="$("$TGATE" --sim 1101 OpenUsb 99999999999 2>&1 || true)"
[ "$err" == "tgate: OpenUsb: etype does not fit 32 bits: 99999999999" ] ||
    { echo "FAIL: OpenUsb 99999999999 said '$err'"; fail=1; }
err="$("$TGATE" sim 1101 --fault bogus 2>&1 || true)"
grep -q "unknown fault bogus" <<<"$err" || { echo "FAIL: sim --fault bogus said '$err'"; fail=1; }
err="$("$TGATE" --sim 1101 --records /tmp GetRecords 2>&1 || true)"
[ "$err" == "tgate: /tmp is a directory, not a record file" ] || { echo "FAIL: --records /tmp said '$err'"; fail=1; }

# Bad command lines are refused with a message and exit code 2.
for args in "NoSuchMethod" "OpenUsb" "OpenUsb abc" "--sim x OpenUsb 1" "--fault silent OpenUsb 1101" \
            "decode --model 1000 D5D" "decode D5D5" "--sim 1101 --records /nonexistent GetRecords" \
            "--sim 1001 --usb serial OpenUsb 1001" "--usb ch375 OpenUsb 1001" \
            "--sim 1001 --usb ch375 --fault bogus OpenUsb 1001" "--sim 1101 --records /tmp GetRecords" \
            "sim 1101 --fault bogus" "decode --model 1101 D5 D5 0B 00 95 00 ..." "help nothing" "--bogus" \
            "--explain" "--port" "--sim 1101 OpenUsb 99999999999" "--sim 1101 OpenUsb 2147483648" \
            "--sim 1101 OpenUsb -2147483649" "--sim 1101 OpenUsb 0x100000000"; do
    set +e
    # shellcheck disable=SC2086
    "$TGATE" $args >/dev/null 2>&1
    rc=$?
    set -e
    if [ "$rc" -ne 2 ]; then echo "FAIL: tgate $args exited $rc, want 2"; fail=1; fi
done

exit $fail
