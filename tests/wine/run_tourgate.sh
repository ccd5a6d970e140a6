#!/usr/bin/env bash
# Tourgate.dll under Wine, driven by real Windows clients: regsvr32, reg,
# and JScript run by cscript, against the simulated recorder on a pty that
# the prefix sees as COM7.
#
#   run_tourgate.sh Tourgate.dll native/tgate tourgate_client.exe platform_win32_check.exe CH375DLL.dll Pacerlib.dll
set -uo pipefail

DLL="$(readlink -f "$1")"
TGATE="$(readlink -f "$2")"
CLIENT="$(readlink -f "$3")"
PLATFORM_CHECK="$(readlink -f "$4")"
CH375_STANDIN="$(readlink -f "$5")"
PACER_STANDIN="$(readlink -f "$6")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"
source "$HERE/pe_tables.sh"


cleanup() {
    stop_sim
    rm -f "$WINEPREFIX/dosdevices/com7"
    wine_stop
    rm -rf "$WORK"
}
trap cleanup EXIT

WORK="$(mktemp -d)"
wine_start

DLL_WIN="$(winepath -w "$DLL")"
CLSID='{975A13B7-BE4C-4D7E-AE75-F9ED341D8774}'
LIBID='{329588C6-3DD6-49BF-89AB-21C0885570F5}'

# Exports: exactly the four entry points of an in-process server.
check "exports" "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " "$(exported_names "$DLL")"

# Registration writes the keys with their exact values.
wine regsvr32 /s "$DLL_WIN"
check "regsvr32" "0" "$?"
check "ProgID" "Tgate Class" "$(regval Tourgate.Tgate.1)"
check "ProgID CLSID" "$CLSID" "$(regval 'Tourgate.Tgate.1\CLSID')"
check "version-independent ProgID CLSID" "$CLSID" "$(regval 'Tourgate.Tgate\CLSID')"
check "CurVer" "Tourgate.Tgate.1" "$(regval 'Tourgate.Tgate\CurVer')"
check "class" "Tgate Class" "$(regval "CLSID\\$CLSID")"
check "InprocServer32" "$DLL_WIN" "$(regval "CLSID\\$CLSID\\InprocServer32")"
check "ThreadingModel" "Apartment" "$(regval "CLSID\\$CLSID\\InprocServer32" ThreadingModel)"
check "TypeLib" "$LIBID" "$(regval "CLSID\\$CLSID\\TypeLib")"
wine reg query "HKCR\\CLSID\\$CLSID\\Programmable" >/dev/null 2>&1
check "Programmable" "0" "$?"
check "type library registered" "Tourgate 1.0 Type Library" "$(regval "TypeLib\\$LIBID\\1.0")"

# A C++ client: identity, aggregation, object safety, type library.
wine "$CLIENT" | tr -d '\r'
check "C++ client" "0" "${PIPESTATUS[0]}"

# A script on a page: create by ProgID, open and close a simulated 1101.
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Silabser0' /d COM7 /f >/dev/null 2>&1
JS_WIN="$(winepath -w "$HERE/tourgate_calls.js")"

# The Win32 platform layer: clock, libraries, code pages, the SERIALCOMM
# list (which must show COM7) and the language a Traditional-Chinese system reports.
LC_ALL=zh_TW.UTF-8 wine "$PLATFORM_CHECK" 0404 COM7 | tr -d '\r' | grep -v '^PASS'
check "Win32 platform layer" "0" "${PIPESTATUS[0]}"
script() { wine cscript //nologo "$JS_WIN" "$@" 2>/dev/null | tr -d '\r' | tr '\n' ' '; }

start_sim 1101
check "OpenUsb(1101), CloseUsb on a 1101" "9 1 " "$(script OpenUsb:1101 CloseUsb)"
check "unopened methods" "readerror -3001 " "$(script GetRecords GetRecordCount)"

# The bridge's settings come through the settings seam, the registry too: a
# malformed request gap is said on the debugger output and its default applies.
wine reg add 'HKLM\SOFTWARE\YKT' /v TOURGATE_REQUEST_GAP_MS /d abc /f >/dev/null 2>&1
start_sim 1101
check "OpenUsb, CloseUsb with a malformed request gap" "9 1 " \
    "$(WINEDEBUG=+debugstr wine cscript //nologo "$JS_WIN" OpenUsb:1101 CloseUsb 2>"$WORK/debug" | tr -d '\r' | tr '\n' ' ')"
wine reg delete 'HKLM\SOFTWARE\YKT' /v TOURGATE_REQUEST_GAP_MS /f >/dev/null 2>&1
check "a malformed request gap in the registry is said" "yes" \
    "$(grep -qF 'Tourgate: TOURGATE_REQUEST_GAP_MS must be a number of milliseconds from 0 to 10000, not \"abc\"; the default 0 applies' "$WORK/debug" && echo yes || echo no)"

# The same records through the script and through the native tool (the
# script host prints a line end after the text, hence no empty lines).
SAMPLE="$HERE/../../sim/recorder/samples/1101.hex"
start_sim 1101 --records "$SAMPLE"
from_script="$(wine cscript //nologo "$JS_WIN" OpenUsb:1101 GetRecords CloseUsb 2>/dev/null | tr -d '\r' | grep -v '^$')"
from_native="$("$TGATE" --sim 1101 --records "$SAMPLE" OpenUsb 1101 GetRecords CloseUsb | tr -d '\r')"
check "GetRecords as the native tool gives it" "$from_native" "$from_script"
start_sim 1101 --records "$SAMPLE"
from_script="$(wine cscript //nologo "$JS_WIN" OpenUsb:1101 GetRecordsEx:1 CloseUsb 2>/dev/null | tr -d '\r' | grep -v '^$')"
check "GetRecordsEx(1) with its progress window" "$from_native" "$from_script"

# Settings through the COM server: a terminal number written reads back, and
# a clock set reads back through parameter 25.
start_sim 1107
check "SetTermno, GetTermno, SetDateTime, GetParamter(25) on a 1107" \
    "9 13 12345678 16 2026-12-13 04:05:06 1 " \
    "$(script OpenUsb:1107 SetTermno:12345678 GetTermno SetDateTime:2026,12,13,4,5,6 GetParamter:25 CloseUsb)"
# Values that do not fit are refused by the bridge (-1006, nothing sent); a
# number past 32 bits is refused by the dispatch layer itself (an overflow
# error ends the script), never wrapped.
start_sim 1101
check "SetTermno, SetDateTime refused through the COM server" "9 -1006 -1006 1 " \
    "$(script OpenUsb:1101 SetTermno:99999999999 SetDateTime:2024,2,30,0,0,0 CloseUsb)"
start_sim 1101
check "a number past 32 bits through the COM server" "9 " "$(script OpenUsb:1101 SetModel:5,99999999999 CloseUsb)"

# Lists: a site list and an event list uploaded from JScript, the collected sites read back.
start_sim 1102 --records "$HERE/../../sim/recorder/samples/1102.hex"
cat >"$WORK/lists.js" <<'JS'
var gate = new ActiveXObject("Tourgate.Tgate");
WScript.Echo(gate.OpenUsb(1102));
WScript.Echo(gate.SetSitus("0A1B,Gate,116.5,39.9,1(1,3)\r\n0A1C,Store,116.501,39.901,2(2)\r\n"));
WScript.Echo(gate.SetEvents(0, "Fire\r\nLeak\r\n"));
WScript.Echo(gate.GetSitus());
WScript.Echo(gate.CloseUsb());
JS
check "SetSitus, SetEvents, GetSitus on a 1102" \
    "9 2 2 0.000000,0.000000,0520083000 0.000000,0.000000,0520083216 39.900000,116.500000,0520084216 39.902500,116.502000,0520085305 1 " \
    "$(wine cscript //nologo "$(winepath -w "$WORK/lists.js")" 2>/dev/null | tr -d '\r' | grep -v '^$' | tr '\n' ' ')"

# Model 2050: its own byte protocol at 19200 baud, a port opened per operation.
start_sim 2050 --records "$HERE/../../sim/recorder/samples/2050.hex"
check "model 2050: terminal number, download" "1 1 876503 876503,AABBCCDDEE01,20261213083000 " \
    "$(wine cscript //nologo "$JS_WIN" OpenUsb:2050 SetTermno:876503 GetTermno GetRecords 2>/dev/null | tr -d '\r' | head -n4 | tr '\n' ' ')"

start_sim 1101 --fault silent
check "silent recorder" "-1001 " "$(script OpenUsb:1101)"

stop_sim
rm -f "$WINEPREFIX/dosdevices/com7"
check "no recorder on COM7" "-1001 " "$(script OpenUsb:1101)"

# A USB recorder: the CH375 library stand-in lies beside a copy of the
# server (no PDIUSBD12 device is present under Wine, so the probe opens CH375
# device 0). Its log shows every call and when the library was loaded.
USB_DIR="$WORK/usb"
mkdir -p "$USB_DIR"
cp "$DLL" "$CH375_STANDIN" "$USB_DIR/"
wine regsvr32 /s "$(winepath -w "$USB_DIR/$(basename "$DLL")")"
check "regsvr32 of the copy beside CH375DLL.dll" "0" "$?"
SAMPLE_1001="$HERE/../../sim/recorder/samples/1001.hex"
USB_LOG="$WORK/usb.log"
export YKT_USB_SIM_MODEL=1001 YKT_USB_SIM_FAULTS=
export YKT_USB_SIM_RECORDS="$(winepath -w "$SAMPLE_1001")" YKT_USB_SIM_LOG="$(winepath -w "$USB_LOG")"
from_script="$(wine cscript //nologo "$JS_WIN" OpenUsb:1001 GetRecords CloseUsb 2>/dev/null | tr -d '\r' | grep -v '^$')"
from_native="$("$TGATE" --sim 1001 --usb ch375 --records "$SAMPLE_1001" OpenUsb 1001 GetRecords CloseUsb | tr -d '\r')"
check "OpenUsb(1001), GetRecords, CloseUsb over CH375DLL.dll" "$from_native" "$from_script"
check "records came down" "1" "$([ "$(wc -l <<<"$from_script")" -gt 3 ] && echo 1)"
grep -q '^CH375WriteData 0 9 -> 9 D5 D5 01 00 0A 0A 00 0D 0A' "$USB_LOG"
check "the open frame went to device 0 whole" "0" "$?"
: >"$USB_LOG"
check "CloseUsb, then OpenUsb loads the library again" "9 9 9 9 " "$(script OpenUsb:1001 CloseUsb OpenUsb:1001 CloseUsb)"
check "library loaded, closed, unloaded, loaded, closed, unloaded" \
    "load CH375DLL CH375CloseDevice unload CH375DLL load CH375DLL CH375CloseDevice unload CH375DLL " \
    "$(grep -oE '^(load CH375DLL|unload CH375DLL|CH375CloseDevice)' "$USB_LOG" | tr '\n' ' ')"
# A PX recorder (model 6001) behind the device library's stand-in beside the server.
cp "$PACER_STANDIN" "$USB_DIR/"
export YKT_PACER_SIM_RECORDS="$(winepath -w "$HERE/../../sim/pacer/samples/records.txt")"
check "OpenUsb(6001), SetTermno, GetTermno over Pacerlib.dll" "1 1 1234 1 " \
    "$(script OpenUsb:6001 SetTermno:00001234 GetTermno CloseUsb)"
check "PX records from Watch.log" "0000A1B2,2612130830" \
    "$(wine cscript //nologo "$JS_WIN" OpenUsb:6001 GetRecords 2>/dev/null | tr -d '\r' | sed -n 2p)"
unset YKT_PACER_SIM_RECORDS
export YKT_USB_SIM_FAULTS=nodevice
check "no CH375 device: not opened" "-1001 " "$(script OpenUsb:1001)"
unset YKT_USB_SIM_MODEL YKT_USB_SIM_FAULTS YKT_USB_SIM_RECORDS YKT_USB_SIM_LOG
wine regsvr32 /s "$DLL_WIN"

# Hand-held terminals (models 9000 and 9001) on a removable drive R: that
# holds their application's databases; sqlite3.dll sits beside the server.
make_drive() {  # make_drive DIR APP: a fresh terminal drive
    rm -rf "$1" && python3 "$HERE/../../scripts/make_terminal_drive.py" "$1" --app "$2"
}
make_drive "$WORK/drive" beatlog
ln -sfn "$WORK/drive" "$WINEPREFIX/dosdevices/r:"
wine reg add 'HKLM\Software\Wine\Drives' /v 'r:' /d floppy /f >/dev/null 2>&1
wine_stop  # the drive's type is read when the server starts
wine_start
SITES_9000="$HERE/../../sim/recorder/samples/sites-9000.txt"
from_script="$(wine cscript //nologo "$JS_WIN" OpenUsb:9000 GetRecords GetSitus "SetSitus:@$(winepath -w "$SITES_9000")" \
    ErasureRecords GetRecords CloseUsb 2>/dev/null | tr -d '\r' | grep -v '^$')"
make_drive "$WORK/drive-native" beatlog
from_native="$(TOURGATE_APP_DRIVE="$WORK/drive-native" "$TGATE" OpenUsb 9000 GetRecords GetSitus "SetSitus" "@$SITES_9000" \
    ErasureRecords GetRecords CloseUsb | tr -d '\r' | grep -v '^$')"
check "OpenUsb(9000), records and sites from the databases on R:, a site list imported" "$from_native" "$from_script"
check "the records were read" "1" "$(grep -c '^0,7,A01,0,0,20130507083000,(1.2)$' <<<"$from_script")"
check "the imported site is in TSites" "8|A01|Gate|0|12.5" \
    "$(sqlite3 "$WORK/drive/Beatlog/log.s3db" "select situsid,situscode,situsname,styleid,nextdistance from TSites where situsid=8")"
make_drive "$WORK/drive" beatdesk
check "OpenUsb(9001), codes and terminal number from DATA.s3db" "1 00A1B2C3D4 00FFEE0011  000123 1 " \
    "$(script OpenUsb:9001 GetSitus GetTermno CloseUsb)"

# Chinese text on a Simplified-Chinese system (ANSI code page 936, which Wine
# takes from the locale): the script passes and prints non-ASCII characters
# as \uXXXX escapes. A name whose character the code page lacks, or has only
# a look-alike of ("i" for i diaeresis), is refused and nothing is written.
calls_in() {  # calls_in LOCALE CALL...: one result a line
    LC_ALL="$1" wine cscript //nologo "$JS_WIN" --escapes "${@:2}" 2>/dev/null | tr -d '\r'
}
make_drive "$WORK/drive" beatlog
LOG_DB="$WORK/drive/Beatlog/log.s3db"
employees() { sqlite3 "$LOG_DB" "select ID||':'||hex(EmployeeName) from TEmployees order by ID" | tr '\n' ' '; }
before="$(employees)"
check "code page 936: SetGuard with a name in Chinese, in Hangul, with i diaeresis" "5 1 -1006 -1006 1 " \
    "$(calls_in zh_CN.UTF-8 OpenUsb:9000 'SetGuard:G77\u002C\u5F20\u4E09\u000D\u000A' \
        'SetGuard:G78\u002C\uD55C\u000D\u000A' 'SetGuard:G79\u002Cna\u00EFve\u000D\u000A' CloseUsb | tr '\n' ' ')"
check "TEmployees got the Chinese name in UTF-8, and nothing else" "${before}G77:E5BCA0E4B889 " "$(employees)"
check "code page 1252: the Chinese name is refused" "5 -1006 1 " \
    "$(calls_in C.UTF-8 OpenUsb:9000 'SetGuard:G80\u002C\u5F20\u4E09\u000D\u000A' CloseUsb | tr '\n' ' ')"
make_drive "$WORK/drive" beatdesk
check "code page 936: a 9001 event in Chinese from GetRecords (U+6F0F U+6C34)" '\u6F0F\u6C34' \
    "$(calls_in zh_CN.UTF-8 OpenUsb:9001 GetRecords | grep '^S002' | sed 's/.*\t//')"
# 600 Chinese characters are cut to 1023 bytes of code page 936 on a
# character boundary: 511 characters, and the next record on its own line.
sqlite3 "$WORK/drive/Beatdesk/DATA.s3db" \
    "update DATAS set Event=(select replace(hex(zeroblob(600)), '00', '事')) where ID=2"
long_event="$(calls_in zh_CN.UTF-8 OpenUsb:9001 GetRecords)"
check "code page 936: a long event cut to 511 characters" \
    "$(printf '\\u4E8B%.0s' $(seq 511))" "$(grep '^S002' <<<"$long_event" | sed 's/.*\t//')"
check "code page 936: the record after the long event on its own line" "1" "$(grep -c '^S003' <<<"$long_event")"
rm -f "$WINEPREFIX/dosdevices/r:"

# Unregistering removes the keys; doing it twice is harmless.
wine regsvr32 /s /u "$DLL_WIN"
check "regsvr32 /u" "0" "$?"
wine regsvr32 /s /u "$DLL_WIN"
check "regsvr32 /u again" "0" "$?"
for key in Tourgate.Tgate Tourgate.Tgate.1 "CLSID\\$CLSID" "TypeLib\\$LIBID"; do
    wine reg query "HKCR\\$key" >/dev/null 2>&1
    check "removed HKCR\\$key" "1" "$?"
done

exit $fail
