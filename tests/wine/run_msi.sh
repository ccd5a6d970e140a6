#!/usr/bin/env bash
# The Windows Installer package under Wine, in a prefix of its own made for
# this run: an older package built here (same source, lower version) is
# installed silently and its COM registration compared with what regsvr32
# writes; the administrator changes the settings; the package of this build
# upgrades it in place; patrol-page scripts create Tourgate.Tgate and
# WARDKEY.WardkeyCtrl.1 against a simulated recorder on COM7 and the agent
# answers after being started from its Run value; silent removal leaves the
# settings and nothing else.
#
#   run_msi.sh PACKAGE.msi VERSION INPUTS MakeMsi.cmake native/tgate
set -uo pipefail

MSI="$(readlink -f "$1")"
VERSION="$2"
INPUTS="$(readlink -f "$3")"
MAKE_MSI="$(readlink -f "$4")"
TGATE="$(readlink -f "$5")"
HERE="$(cd "$(dirname "$0")" && pwd)"
SAMPLES="$HERE/../../sim/recorder/samples"

WORK="$(mktemp -d)"
export WINE_TEST_PREFIX="$WORK/prefix"
source "$HERE/wine_env.sh"

AGENT_PORT=18730   # the agent's default: the Run value names no port
cleanup() {
    stop_sim
    wine taskkill /f /im ykt-agentw.exe >/dev/null 2>&1
    wine_stop
    rm -rf "$WORK"
}
trap cleanup EXIT

OLD_VERSION=0.0.1
if [ "$(printf '%s\n%s\n' "$OLD_VERSION" "$VERSION" | sort -V | head -n1)" != "$OLD_VERSION" ] ||
   [ "$OLD_VERSION" == "$VERSION" ]; then
    echo "FAIL the project's version $VERSION is not above $OLD_VERSION, the version this test upgrades from"
    exit 1
fi
OLD_MSI="$WORK/ykt-$OLD_VERSION-x86.msi"
cmake -DINPUTS="$INPUTS" -DVERSION="$OLD_VERSION" -DOUTPUT="$OLD_MSI" -P "$MAKE_MSI" >"$WORK/make-old.log" 2>&1
check "the package of version $OLD_VERSION is built" "0" "$?"

wine_start
DIR_WIN='C:\Program Files\YKT'
DIR="$(winepath -u "$DIR_WIN" 2>/dev/null)"
ORIGINS_WIN='C:\ProgramData\ykt\agent-origins'
ORIGINS="$(winepath -u "$ORIGINS_WIN" 2>/dev/null)"
SETTINGS='HKLM\SOFTWARE\YKT'
RUN_KEY='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
SITE='https://patrol.example.org'

# msiexec ACTION PACKAGE LOG: silent, with a verbose log; prints the exit
# status and whether the log says the whole of it succeeded.
msiexec_quiet() {
    wine msiexec "$1" "$(winepath -w "$2")" /qn /l*v "$(winepath -w "$3")" >/dev/null 2>&1
    local status=$?
    local logged=no
    tr -d '\r' <"$3" 2>/dev/null | grep -qE '^Action ended .*: INSTALL\. Return value 1\.$' && logged=yes
    [ "$status $logged" == "0 yes" ] || tail -n 20 "$3" >&2
    echo "$status $logged"
}
# value KEY NAME: "TYPE DATA" of a registry value, or "absent".
value() {
    local out
    out="$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | grep -F "    $2    ")" || { echo absent; return; }
    awk -v name="$2" '{ sub("^    " name "    ", ""); type = $1; sub("^REG_[A-Z_]+    ?", ""); print type " " $0 }' <<<"$out"
}
# The products in the list of installed programs named as ours: "version publisher", one a line.
installed_products() {
    wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY/ { if (name == "YKT device middleware") print version " " publisher; name = version = publisher = "" }
        $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
        $1 == "DisplayVersion" { sub(/^ *DisplayVersion +REG_SZ +/, ""); version = $0 }
        $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); publisher = $0 }
        END { if (name == "YKT device middleware") print version " " publisher }'
}
# classes FILE: the machine's classes (HKLM\Software\Classes) as reg export
# writes them, in UTF-8 with Unix line ends.
classes() {
    wine reg export 'HKLM\Software\Classes' "$(winepath -w "$WORK/export.reg")" /y >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$WORK/export.reg" | tr -d '\r' >"$1"
}
# without_installer FILE: the classes but the Windows Installer's own records
# of products and features (Installer\...), which it may leave as empty keys.
without_installer() {
    awk 'BEGIN { RS = ""; ORS = "\n\n" } !/^\[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer[]\\]/' "$1"
}
files_installed() { (cd "$DIR" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }

# The script host registers its own type library when it first runs: the
# classes before the install are taken after that.
printf 'WScript.Quit(0);\n' >"$WORK/nothing.js"
wine cscript //nologo "$(winepath -w "$WORK/nothing.js")" >/dev/null 2>&1
classes "$WORK/classes-before"

# 1. A clean machine: the older package, silently.
check "silent install of $OLD_VERSION, logged" "0 yes" "$(msiexec_quiet /i "$OLD_MSI" "$WORK/install-old.log")"
check "the files in $DIR_WIN" \
    "Kestrel.dll KestrelT.dll Tessera.dll Tourgate.dll Vivify.dll Wardkey.dll sqlite3.dll web/ykt-agent.js web/ykt_agent_sample.html ykt-agent.exe ykt-agentw.exe " \
    "$(files_installed)"
WEB_SOURCE="$(sed -n 's/^set(MSI_WEB_DIR "\(.*\)")$/\1/p' "$INPUTS")"
for page in ykt_agent_sample.html ykt-agent.js; do
    check "web/$page is the source's" "yes" "$(cmp -s "$DIR/web/$page" "$WEB_SOURCE/$page" && echo yes || echo no)"
done
check "installed programs" "$OLD_VERSION YKT middleware team" "$(installed_products)"
check "the agent starts at logon, without a console window, with the machine's allow-list" \
    "REG_SZ \"$DIR_WIN\\ykt-agentw.exe\" --allow \"$ORIGINS_WIN\"" "$(value "$RUN_KEY" ykt-agent)"
check "the allow-list file, empty" "yes 0" "$([ -f "$ORIGINS" ] && echo yes || echo no) $(stat -c %s "$ORIGINS" 2>/dev/null)"
check "YKT_ALLOWED_ORIGINS, empty" "REG_SZ " "$(value "$SETTINGS" YKT_ALLOWED_ORIGINS)"
gap_default="$(value "$SETTINGS" TOURGATE_REQUEST_GAP_MS)"
for secret in TESSERA_TK1 TESSERA_TK2 TESSERA_TK3 TESSERA_PIN KESTREL_CARDHOLDER_PIN KESTREL_CONFIGURATION_PIN \
    VIVIFY_ACTIVATION_KEY; do
    check "no $secret written" "absent" "$(value "$SETTINGS" "$secret")"
done

# The package's COM registration is what regsvr32 writes: the machine's
# classes with the package's registration, and with regsvr32's after
# unregistering and registering the installed servers, are the same but
# for how the folder is written (Wine's type library registration puts
# \\?\ before it; a folder property ends with a backslash).
normalise() {
    sed -e 's/\\\\\\\\?\\\\//g' -e 's/\(C:\\\\Program Files\\\\YKT\)\\\\"/\1"/g' "$1"
}
classes "$WORK/classes-msi"
for dll in Tourgate.dll Wardkey.dll; do wine regsvr32 /s /u "$DIR_WIN\\$dll"; done
for dll in Tourgate.dll Wardkey.dll; do wine regsvr32 /s "$DIR_WIN\\$dll"; done
classes "$WORK/classes-regsvr32"
differences="$(diff <(normalise "$WORK/classes-msi") <(normalise "$WORK/classes-regsvr32"))"
check "the package's COM registration is regsvr32's" "" "$differences"
check "the comparison saw the registration" "yes" \
    "$(grep -qF '[HKEY_LOCAL_MACHINE\Software\Classes\WARDKEY.WardkeyCtrl.1]' "$WORK/classes-msi" && echo yes || echo no)"

# 2. The administrator's settings, then the package of this build over it.
wine reg add "$SETTINGS" /v TOURGATE_REQUEST_GAP_MS /d 25 /f >/dev/null 2>&1
wine reg add "$SETTINGS" /v YKT_ALLOWED_ORIGINS /d "$SITE" /f >/dev/null 2>&1
printf '%s\r\n' "$SITE" >"$ORIGINS"
check "silent upgrade to $VERSION, logged" "0 yes" "$(msiexec_quiet /i "$MSI" "$WORK/install.log")"
check "installed programs after the upgrade" "$VERSION YKT middleware team" "$(installed_products)"
check "the changed request gap is kept" "REG_SZ 25" "$(value "$SETTINGS" TOURGATE_REQUEST_GAP_MS)"
check "the changed allow-list is kept" "REG_SZ $SITE" "$(value "$SETTINGS" YKT_ALLOWED_ORIGINS)"
check "the filled allow-list file is kept" "$SITE" "$(tr -d '\r' <"$ORIGINS")"

# 3. Pages use what the package registered.
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Silabser0' /d COM7 /f >/dev/null 2>&1
script() {  # script FILE CALL...: one result a line, empty lines dropped
    wine cscript //nologo "$(winepath -w "$HERE/$1")" "${@:2}" 2>/dev/null | tr -d '\r' | grep -v '^$'
}
start_sim 1101 --records "$SAMPLES/1101.hex"
from_script="$(script tourgate_calls.js OpenUsb:1101 GetRecords CloseUsb)"
from_native="$("$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" OpenUsb 1101 GetRecords CloseUsb | tr -d '\r' | grep -v '^$')"
check "Tourgate.Tgate downloads the records as the native tool does" "$from_native" "$from_script"
check "records came down" "yes" "$([ "$(wc -l <<<"$from_script")" -gt 3 ] && echo yes || echo no)"
start_sim 1107 --records "$HERE/wardkey_pages.hex"
check "WARDKEY.WardkeyCtrl.1: YKTOpenUsb(1107), YKTGetTermNo, YKTCloseUsb" "9 00001234 1 " \
    "$(script wardkey_calls.js YKTOpenUsb:1107 YKTGetTermNo YKTCloseUsb | tr '\n' ' ')"
stop_sim
# The default the package wrote is the bridge's own: the one it falls back to.
TOURGATE_REQUEST_GAP_MS=abc WINEDEBUG=+debugstr wine cscript //nologo "$(winepath -w "$HERE/tourgate_calls.js")" \
    GetRecordCount >/dev/null 2>"$WORK/debug"
check "the request gap's default is the bridge's" "$gap_default" \
    "REG_SZ $(sed -n 's/.*Tourgate: TOURGATE_REQUEST_GAP_MS must be .*; the default \([0-9]*\) applies.*/\1/p' "$WORK/debug" | head -n1)"

# The agent as logon starts it, on its default port (another program
# listening there would answer in its place).
ping() { curl -s -m "$1" -o /dev/null -w '%{http_code}' "${@:2}" "http://127.0.0.1:$AGENT_PORT/v1/ping"; }
check "nothing answers on $AGENT_PORT before the agent starts" "000" "$(ping 2)"
script run_at_logon.js ykt-agent >/dev/null
for _ in $(seq 120); do [ "$(ping 2)" == "200" ] && break; sleep 0.5; done
check "the agent started from the Run value answers a ping" "yes" \
    "$(curl -s -m 20 "http://127.0.0.1:$AGENT_PORT/v1/ping" | grep -q '"agent":"ykt-agent"' && echo yes || echo no)"
check "it allows the site of its allow-list file" "200" "$(ping 20 -H "Origin: $SITE")"
check "it refuses another site" "403" "$(ping 20 -H 'Origin: https://elsewhere.example.org')"
# Ended before the removal (a running program's file is in use): its
# listening socket closes when its process has gone.
wine taskkill /f /im ykt-agentw.exe >/dev/null 2>&1
for _ in $(seq 120); do [ "$(ping 2)" == "000" ] && break; sleep 0.5; done
check "the agent has ended" "000" "$(ping 2)"

# 4. Silent removal: files, registration and start-up go; settings stay.
check "silent removal, logged" "0 yes" "$(msiexec_quiet /x "$MSI" "$WORK/remove.log")"
check "no program folder" "no" "$([ -e "$DIR" ] && echo yes || echo no)"
check "no Run value" "absent" "$(value "$RUN_KEY" ykt-agent)"
check "not among the installed programs" "" "$(installed_products)"
classes "$WORK/classes-after"
check "the machine's classes are as before the install" "" \
    "$(diff <(without_installer "$WORK/classes-before") <(without_installer "$WORK/classes-after"))"
check "the request gap stays" "REG_SZ 25" "$(value "$SETTINGS" TOURGATE_REQUEST_GAP_MS)"
check "the allow-list stays" "REG_SZ $SITE" "$(value "$SETTINGS" YKT_ALLOWED_ORIGINS)"
check "the allow-list file stays" "$SITE" "$(tr -d '\r' <"$ORIGINS" 2>/dev/null)"

exit $fail
