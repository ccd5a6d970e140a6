#!/usr/bin/env bash
# Captures Tourgate.dll's download progress window under Wine on a virtual X
# display and writes it to docs/progress-window-under-wine.png (or the path
# given): a page script calls GetRecordsEx(1) on a simulated 1101 recorder,
# paced like its 57600 baud line, and the window is taken while the bar is
# part-way.
#
#   bash scripts/capture_progress_window.sh [OUT.png]
#
# The screen is read through the X server (xwd), whose dump states its own
# pixel layout, and converted by ImageMagick: no raw frame buffer is read
# with a guessed layout.
source "$(dirname "$0")/common.sh"

OUT="$(readlink -f "${1:-$ROOT/docs/progress-window-under-wine.png}")"

# xvfb: the virtual display; x11-apps: xwd; x11-utils: xwininfo, to find
# the window; imagemagick: the dump to PNG.
install_packages xvfb x11-apps x11-utils imagemagick
[ -x "$NATIVE_BUILD/bin/tgate" ] || build_native
[ -f "$WINDOWS_BUILD/bin/Tourgate.dll" ] || build_windows
TGATE="$NATIVE_BUILD/bin/tgate"
DLL="$WINDOWS_BUILD/bin/Tourgate.dll"

WORK="$(mktemp -d)"
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$WORK/prefix"
DISPLAY_NUMBER=97
export DISPLAY=":$DISPLAY_NUMBER"
XVFB_PID=""
SIM_PID=""
SCRIPT_PID=""
cleanup() {
    [ -n "$SCRIPT_PID" ] && kill "$SCRIPT_PID" 2>/dev/null
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
    wineserver -k >/dev/null 2>&1
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || { echo "the virtual display $DISPLAY did not start" >&2; exit 1; }

wineboot -i >/dev/null 2>&1
wine regsvr32 /s "$(winepath -w "$DLL")" || { echo "regsvr32 Tourgate.dll failed" >&2; exit 1; }
# The recorder's cable as the bridge looks for it: COM7 in the serial device list.
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Silabser0' /d COM7 /f >/dev/null 2>&1

# Enough record blocks for a download of some seconds on the paced line.
for _ in $(seq 150); do grep -v '^#' "$ROOT/sim/recorder/samples/1101.hex"; done >"$WORK/records.hex"
"$TGATE" sim 1101 --paced --records "$WORK/records.hex" >"$WORK/sim.out" 2>/dev/null &
SIM_PID=$!
for _ in $(seq 100); do [ -s "$WORK/sim.out" ] && break; sleep 0.05; done
ln -sfn "$(head -n1 "$WORK/sim.out")" "$WINEPREFIX/dosdevices/com7"

wine cscript //nologo "$(winepath -w "$ROOT/tests/wine/tourgate_calls.js")" OpenUsb:1101 GetRecordsEx:1 CloseUsb \
    >"$WORK/calls.out" 2>/dev/null &
SCRIPT_PID=$!

# The window: a top-level window of the dialog's size (172 x 23 dialog
# units in the System font), the only one of that shape Wine maps.
window=""
for _ in $(seq 300); do
    window="$(xwininfo -root -children 2>/dev/null |
              awk '/^ +0x[0-9a-f]+ / && $0 ~ / [0-9]+x[0-9]+\+/ {
                       match($0, / [0-9]+x[0-9]+\+/); split(substr($0, RSTART + 1, RLENGTH - 2), size, "x");
                       if (size[1] > 200 && size[1] < 400 && size[2] > 25 && size[2] < 80) { print $1; exit }
                   }')"
    [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' && break
    window=""
    sleep 0.1
done
[ -n "$window" ] || { echo "the progress window did not appear" >&2; cat "$WORK/calls.out" >&2; exit 1; }
sleep 1.5  # part-way through the download
xwd -silent -id "$window" >"$WORK/window.xwd"
convert "xwd:$WORK/window.xwd" -strip "png:$OUT"
wait "$SCRIPT_PID"
SCRIPT_PID=""
echo "$OUT: $(identify -format '%wx%h' "$OUT") ($(grep -c . "$WORK/calls.out") lines from the script)"
