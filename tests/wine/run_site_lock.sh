#!/usr/bin/env bash
# The COM object's site lock under Wine. site_host.exe gives Tourgate.Tgate
# the sites of pages (see site_host.cpp for the steps) and prints, for each,
# what IObjectSafety answers and what OpenUsb(1101) and CloseUsb give on the
# simulated recorder on COM7; the allow-list YKT_ALLOWED_ORIGINS is a REG_SZ
# value under HKLM\SOFTWARE\YKT, as an administrator writes it. Then
# ykt-agent.exe, when given, honours the same value.
#
#   run_site_lock.sh Tourgate.dll native/tgate site_host.exe [ykt-agent.exe]
set -uo pipefail

DLL="$(readlink -f "$1")"
TGATE="$(readlink -f "$2")"
HOST="$(readlink -f "$3")"
AGENT="${4:+$(readlink -f "$4")}"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"

YKT_KEY='HKLM\SOFTWARE\YKT'
# How an administrator puts a site into the Local Intranet zone: a ZoneMap
# domain entry (here for http://patrol.campus.lan only).
ZONE_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\ZoneMap\Domains\campus.lan\patrol'

WORK="$(mktemp -d)"
cleanup() {
    stop_agent
    stop_sim
    rm -f "$WINEPREFIX/dosdevices/com7"
    wine reg delete "$YKT_KEY" /v YKT_ALLOWED_ORIGINS /f >/dev/null 2>&1
    wine reg delete "$ZONE_KEY" /f >/dev/null 2>&1
    wine_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
wine_start

wine regsvr32 /s "$(winepath -w "$DLL")"
check "regsvr32" "0" "$?"
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Silabser0' /d COM7 /f >/dev/null 2>&1
allow() { wine reg add "$YKT_KEY" /v YKT_ALLOWED_ORIGINS /d "$1" /f >/dev/null 2>&1; }
no_list() { wine reg delete "$YKT_KEY" /v YKT_ALLOWED_ORIGINS /f >/dev/null 2>&1; }

# host STEP...: runs site_host.exe on a fresh simulated recorder; SAID gets
# its lines, joined by " | ", and $WORK/debug the debugger output (the
# object's judgements), where Wine writes a quote as \". Not in a command
# substitution: the simulator must be the script's own, for stop_sim.
SAID=""
host() {
    start_sim 1101
    SAID="$(WINEDEBUG=+debugstr wine "$HOST" "$@" 2>"$WORK/debug" | tr -d '\r' | paste -sd'|' | sed 's/|/ | /g')"
}
said() { grep -aF "Tourgate: $1" "$WORK/debug" >/dev/null && echo yes || echo no; }

SCRIPTS="S_OK 3 3 S_OK 9 1"        # what a page that may script the bridge sees
LOCKED="E_FAIL 0 0 E_FAIL -1001 -3001"  # what a refused page sees: the recorder is never reached

allow 'https://patrol.example.org; http://10.1.2.3:8080'
host document 'https://Patrol.Example.org:443/patrol/index.html?week=12'
check "a listed origin, through the page's document" \
    "no site: $SCRIPTS | document: $SCRIPTS | released: $SCRIPTS" "$SAID"
host browser 'http://10.1.2.3:8080/patrol'
check "a listed origin, through the browser" "no site: $SCRIPTS | browser: $SCRIPTS | released: $SCRIPTS" "$SAID"
check "a listed origin is said" "yes" \
    "$(said 'page http://10.1.2.3:8080 (zone Internet): may script the bridge, on the allow-list')"
host browser 'https://evil.example.net/'
check "an origin not on the list: not safe, no recorder, locked after the page" \
    "no site: $SCRIPTS | browser: $LOCKED | released: $LOCKED" "$SAID"
check "the refusal is said" "yes" \
    "$(said 'page https://evil.example.net (zone Internet): may not script the bridge, not on the allow-list')"
host browser 'http://patrol.example.org/' document 'https://patrol.example.org:8443/' \
    browser 'https://patrol.example.org@evil.example.net/'
check "a listed host under another scheme, another port, or in the user name" \
    "no site: $SCRIPTS | browser: $LOCKED | document: $LOCKED | browser: $LOCKED | released: $LOCKED" "$SAID"
host nourl
check "a browser's site that tells no URL" "no site: $SCRIPTS | nourl: $LOCKED | released: $LOCKED" "$SAID"
host browser 'https://evil.example.net/' document 'https://patrol.example.org/'
check "a new page's site decides again" \
    "no site: $SCRIPTS | browser: $LOCKED | document: $SCRIPTS | released: $SCRIPTS" "$SAID"
host desktop
check "a desktop host's site locks nothing" "no site: $SCRIPTS | desktop: $SCRIPTS | released: $SCRIPTS" "$SAID"

# With the list empty the system's zone manager decides.
no_list
wine reg add "$ZONE_KEY" /v http /t REG_DWORD /d 1 /f >/dev/null 2>&1
host browser 'http://patrol.campus.lan/patrol'
check "an intranet address, the list empty" "no site: $SCRIPTS | browser: $SCRIPTS | released: $SCRIPTS" "$SAID"
check "the intranet zone is said" "yes" \
    "$(said 'page http://patrol.campus.lan (zone Local Intranet): may script the bridge, the allow-list is empty and the zone decides')"
host document 'http://patrol.example.com/'
check "an Internet address, the list empty" "no site: $SCRIPTS | document: $LOCKED | released: $LOCKED" "$SAID"
host document 'about:blank'
check "about:blank, the list empty" "no site: $SCRIPTS | document: $LOCKED | released: $LOCKED" "$SAID"
# A list of nothing but a malformed entry names sites all the same: the
# intranet zone no longer grants anything, and the entry is reported.
allow 'patrol.campus.lan'
host browser 'http://patrol.campus.lan/patrol'
check "a malformed list: the intranet address is refused" \
    "no site: $SCRIPTS | browser: $LOCKED | released: $LOCKED" "$SAID"
check "the malformed entry is said" "yes" \
    "$(said 'YKT_ALLOWED_ORIGINS: \"patrol.campus.lan\" is not an origin such as https://patrol.example.org; ignored')"
stop_sim

# Scripts run by cscript get no browser page's site: unchanged by the list.
allow 'https://patrol.example.org'
start_sim 1101
check "cscript with the list set" "9 1 " \
    "$(wine cscript //nologo "$(winepath -w "$HERE/tourgate_calls.js")" OpenUsb:1101 CloseUsb 2>/dev/null | tr -d '\r' | tr '\n' ' ')"
stop_sim

# ykt-agent.exe reads the same value: a listed origin is served, with an
# allow file that lists none.
if [ -n "$AGENT" ]; then
    allow 'https://patrol.example.org bogus'
    start_agent "$AGENT" --port 0 --sim 1101 --allow "$(winepath -w "$WORK/none")"
    check "ykt-agent.exe listens" "yes" "$([ -n "$AGENT_PORT" ] && echo yes || echo no)"
    status() { curl -s -m 20 -o /dev/null -w '%{http_code}' -H "Origin: $1" "http://127.0.0.1:$AGENT_PORT/v1/ping"; }
    check "ykt-agent.exe serves an origin of YKT_ALLOWED_ORIGINS" "200" "$(status https://patrol.example.org)"
    check "ykt-agent.exe refuses another" "403" "$(status https://evil.example.net)"
    stop_agent
    check "ykt-agent.exe logs the malformed entry" "yes" \
        "$(tr -d '\r' <"$WORK/agent.err" | grep -qxF 'ykt-agent: YKT_ALLOWED_ORIGINS: "bogus" is not an origin such as https://patrol.example.org; ignored' && echo yes || echo no)"
fi
exit "$fail"
