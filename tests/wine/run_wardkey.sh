#!/usr/bin/env bash
# Wardkey.dll under Wine, driven by real Windows clients: regsvr32 and reg
# for the registration, a patrol page's JScript (cscript) against a
# simulated 1107 recorder on a pty that the prefix sees as COM7, and a small
# ActiveX container program.
#
#   run_wardkey.sh Wardkey.dll Tourgate.dll native/tgate wardkey_container.exe
set -uo pipefail

DLL="$(readlink -f "$1")"
BRIDGE_DLL="$(readlink -f "$2")"
TGATE="$(readlink -f "$3")"
CONTAINER="$(readlink -f "$4")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"
source "$HERE/pe_tables.sh"

DRIVERS='HKCU\Software\Wine\Drivers'
cleanup() {
    stop_sim
    rm -f "$WINEPREFIX/dosdevices/com7"
    wine reg delete "$DRIVERS" /v Graphics /f >/dev/null 2>&1
    wine_stop
    rm -rf "$WORK"
}
trap cleanup EXIT

WORK="$(mktemp -d)"
wine_start
# The container opens windows; with no X display Wine's null graphics
# driver gives it real windows (the desktop process must start with it).
wine reg add "$DRIVERS" /v Graphics /d null /f >/dev/null 2>&1
wine_stop
wine_start

DLL_WIN="$(winepath -w "$DLL")"
BRIDGE_WIN="$(winepath -w "$BRIDGE_DLL")"
CLSID='{B9A36D67-269D-4B5E-86F5-6BA7E96823F1}'
PPG_CLSID='{319FF9E0-C7E0-4122-BC36-ADF54901E8E4}'
LIBID='{892F9BA2-1E5C-4709-83BD-31BE8CE7239E}'
DISPATCH_IID='{788F320E-EEEE-4899-915F-7EFB3E9C37E2}'

# Exports: exactly the four entry points of an in-process server.
check "exports" "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " "$(exported_names "$DLL")"

# Registration: the keys an ActiveX container looks for, with their values.
wine regsvr32 /s "$BRIDGE_WIN"
check "regsvr32 Tourgate.dll" "0" "$?"
wine regsvr32 /s "$DLL_WIN"
check "regsvr32 Wardkey.dll" "0" "$?"
CONTROL="CLSID\\$CLSID"
PAGE="CLSID\\$PPG_CLSID"
check "ProgID" "Wardkey Control" "$(regval WARDKEY.WardkeyCtrl.1)"
check "ProgID CLSID" "$CLSID" "$(regval 'WARDKEY.WardkeyCtrl.1\CLSID')"
check "no version-independent ProgID" "no no" "$(has_key WARDKEY.WardkeyCtrl) $(has_key "$CONTROL\\VersionIndependentProgID")"
check "class" "Wardkey Control" "$(regval "$CONTROL")"
check "Control" "yes" "$(has_key "$CONTROL\\Control")"
check "InprocServer32" "$DLL_WIN" "$(regval "$CONTROL\\InprocServer32")"
check "ThreadingModel" "Apartment" "$(regval "$CONTROL\\InprocServer32" ThreadingModel)"
check "class ProgID" "WARDKEY.WardkeyCtrl.1" "$(regval "$CONTROL\\ProgID")"
check "ToolboxBitmap32" "$DLL_WIN, 1" "$(regval "$CONTROL\\ToolboxBitmap32")"
check "MiscStatus" "0" "$(regval "$CONTROL\\MiscStatus")"
check "MiscStatus of the content aspect" "131473" "$(regval "$CONTROL\\MiscStatus\\1")"
check "TypeLib" "$LIBID" "$(regval "$CONTROL\\TypeLib")"
check "Version" "1.0" "$(regval "$CONTROL\\Version")"
check "type library registered" "Wardkey ActiveX Control module" "$(regval "TypeLib\\$LIBID\\1.0")"
check "property page ProgID" "Wardkey Property Page" "$(regval WARDKEY.WardkeyPropPage.1)"
check "property page ProgID CLSID" "$PPG_CLSID" "$(regval 'WARDKEY.WardkeyPropPage.1\CLSID')"
check "property page class" "Wardkey Property Page" "$(regval "$PAGE")"
check "property page InprocServer32" "$DLL_WIN" "$(regval "$PAGE\\InprocServer32")"
check "property page ThreadingModel" "Apartment" "$(regval "$PAGE\\InprocServer32" ThreadingModel)"
check "property page class ProgID" "WARDKEY.WardkeyPropPage.1" "$(regval "$PAGE\\ProgID")"

# The sample page embeds this control and calls each of its methods by name.
SAMPLE_PAGE="$HERE/../../docs/wardkey_sample.html"
check "sample page's OBJECT" "clsid:${CLSID:1:36}" "$(grep -o 'classid="clsid:[0-9A-F-]*' "$SAMPLE_PAGE" | cut -d'"' -f2)"
check "sample page's calls" "AboutBox YKTCloseUsb YKTErasureLocationID YKTErasureRecords YKTGetBarbackID \
YKTGetDateTime YKTGetLocationID YKTGetRecordCount YKTGetRecords YKTGetTermNo YKTOpenUsb YKTSetBarbackID \
YKTSetDateTime YKTSetTermNo " \
    "$(grep -o 'wardkey\.[A-Za-z]*(' "$SAMPLE_PAGE" | sed 's/^wardkey\.//; s/($//' | LC_ALL=C sort -u | tr '\n' ' ')"

# A patrol page's script against a simulated 1107 on COM7: the recorder's
# page of two records comes back as the page wants it.
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Silabser0' /d COM7 /f >/dev/null 2>&1
JS_WIN="$(winepath -w "$HERE/wardkey_calls.js")"
script() { wine cscript //nologo "$JS_WIN" "$@" 2>/dev/null | tr -d '\r'; }

start_sim 1107 --records "$HERE/wardkey_pages.hex"
from_script="$(script YKTOpenUsb:1107 YKTGetTermNo YKTSetDateTime:2026,12,13,4,5,6 YKTGetBarbackID \
    YKTGetRecords:0 YKTCloseUsb)"
expected="9
00001234
16
123456
0A1B2C3D,261213040506,16324864809609
0A1B2C3E,261213083000,01020304050607

1"
check "YKTOpenUsb(1107), YKTGetTermNo, YKTSetDateTime, YKTGetBarbackID, YKTGetRecords(0), YKTCloseUsb" \
    "$expected" "$from_script"

# Texts to the recorder and back: terminal number, clock, barback id.
start_sim 1107
check "YKTSetTermNo, YKTSetBarbackID and what reads them back" \
    "9 13 00005678 0 120534 16 2026-12-13 04:05:06 1 " \
    "$(script YKTOpenUsb:1107 YKTSetTermNo:00005678 YKTGetTermNo YKTSetBarbackID:120534 YKTGetBarbackID \
        YKTSetDateTime:2026,12,13,4,5,6 YKTGetDateTime YKTCloseUsb | tr '\n' ' ')"
start_sim 1107
check "an id with a letter is refused" "9 -1 123456 1 " \
    "$(script YKTOpenUsb:1107 YKTSetBarbackID:12A534 YKTGetBarbackID YKTCloseUsb | tr '\n' ' ')"
# A fullwidth digit has only a look-alike in code page 1252 (Wine's under
# C.UTF-8): refused as a whole, never sent as the plain digit.
start_sim 1107
check "a terminal number or id the code page cannot carry exactly is refused" "9 -1 00001234 -1 123456 1 " \
    "$(LC_ALL=C.UTF-8 script YKTOpenUsb:1107 YKTSetTermNo:0000123８ YKTGetTermNo YKTSetBarbackID:65432１ \
        YKTGetBarbackID YKTCloseUsb | tr '\n' ' ')"

stop_sim
rm -f "$WINEPREFIX/dosdevices/com7"
check "no recorder on COM7" "-1001 -1 1 " "$(script YKTOpenUsb:1107 YKTGetTermNo YKTCloseUsb | tr '\n' ' ')"

# The container: activation, drawing, persistence, type information,
# connection point, property page, about box, and a failing bridge.
wine "$CONTAINER" | tr -d '\r'
check "container" "0" "${PIPESTATUS[0]}"

# Without Tourgate the control is still created; every method answers -1.
wine regsvr32 /s /u "$BRIDGE_WIN"
check "regsvr32 /u Tourgate.dll" "0" "$?"
check "every method without Tourgate" "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 " \
    "$(script YKTCloseUsb YKTGetTermNo YKTOpenUsb:1107 YKTSetDateTime:2026,12,13,4,5,6 YKTSetTermNo:12345678 \
        YKTGetDateTime YKTErasureRecords YKTSetBarbackID:120534 YKTGetBarbackID YKTGetRecords:0 \
        YKTGetRecordCount YKTGetLocationID YKTErasureLocationID | tr '\n' ' ')"
wine "$CONTAINER" unregistered | tr -d '\r'
check "container without Tourgate" "0" "${PIPESTATUS[0]}"

# Unregistering removes what registration wrote; doing it twice is harmless.
wine regsvr32 /s /u "$DLL_WIN"
check "regsvr32 /u" "0" "$?"
wine regsvr32 /s /u "$DLL_WIN"
check "regsvr32 /u again" "0" "$?"
for key in WARDKEY.WardkeyCtrl.1 WARDKEY.WardkeyPropPage.1 "$CONTROL" "$PAGE" "TypeLib\\$LIBID" \
    "Interface\\$DISPATCH_IID"; do
    check "removed HKCR\\$key" "no" "$(has_key "$key")"
done

exit $fail
