#!/usr/bin/env bash
# scripts/make_terminal_drive.py: the drive layout, tables and sample rows of
# both patrol applications, the --empty and --no-tno variants, bad arguments.
#
#   terminal_drive_test.sh
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
MAKE="$HERE/../../scripts/make_terminal_drive.py"
source "$(dirname "$0")/checks.sh"
make_drive() {  # make_drive DIR ARGS...: runs the script, which must print nothing
    local out
    out="$(python3 "$MAKE" "$@" 2>&1)"
    check "make_terminal_drive.py $* exit status" "0" "$?"
    check "make_terminal_drive.py $* output" "" "$out"
}
q() { sqlite3 -batch -noheader -separator '|' "$@" 2>&1; }

if ! command -v sqlite3 >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y sqlite3 >/dev/null || { echo "FAIL cannot install sqlite3"; exit 1; }
    else
        echo "FAIL the sqlite3 shell is missing (apt-get install sqlite3 as root)"; exit 1
    fi
fi

# Model 9000: Beatlog.
D="$WORK/beatlog"
make_drive "$D" --app beatlog
for file in Beatlog/Beatlog.exe Beatlog/log.s3db Beatlog/gsitedb.s3db Beatlog/tno; do
    [ -f "$D/$file" ]; check "beatlog has $file" "0" "$?"
done
LOG="$D/Beatlog/log.s3db"
check "log.s3db tables, no Plan" "TEmployees TEvents TRecords TSites" \
    "$(q "$LOG" "select name from sqlite_master where type='table' order by name" | tr '\n' ' ' | sed 's/ $//')"
check "TRecords columns" "recordsid,Equid,Situscode,Patroltime,Events,EventType,Longitude,Latitude,HumanID" \
    "$(q "$LOG" "select group_concat(name) from pragma_table_info('TRecords')")"
check "TRecords event types" "0:1 1:3 2:1 5:1" \
    "$(q "$LOG" "select EventType||':'||count(*) from TRecords group by EventType" | tr '\n' ' ' | sed 's/ $//')"
check "TRecords row of event type 1" "7|A01|2013-5-7 8:30:0|1,2" \
    "$(q "$LOG" "select HumanID,Situscode,Patroltime,Events from TRecords where recordsid=2")"
check "TRecords GPS row" "7|116.397128|39.916527|2013-5-7 8:0:5" \
    "$(q "$LOG" "select HumanID,Longitude,Latitude,Patroltime from TRecords where EventType=0")"
check "TRecords NULL column" "1" "$(q "$LOG" "select count(*) from TRecords where Events is null")"
check "TRecords unparsable time" "not a time" "$(q "$LOG" "select Patroltime from TRecords where recordsid=6")"
check "TSites highest situsid, styles" "7|3|1" \
    "$(q "$LOG" "select max(situsid), sum(styleid=1), sum(styleid=0) from TSites")"
check "TEvents types" "0:3 3:2" \
    "$(q "$LOG" "select EventType||':'||count(*) from TEvents group by EventType" | tr '\n' ' ' | sed 's/ $//')"
GSITE="$D/Beatlog/gsitedb.s3db"
check "GSITES rows" "116.397128|39.916527|2013-5-7 8:0:5" "$(q "$GSITE" "select * from GSITES limit 1")"
check "RFIDSITE rows" "2" "$(q "$GSITE" "select count(*) from RFIDSITE")"
check "tno first line" "0021:00000000017" "$(head -n1 "$D/Beatlog/tno" | tr -d '\r')"

# Model 9001: Beatdesk.
D="$WORK/beatdesk"
make_drive "$D" --app beatdesk
for file in Beatdesk/Beatdesk.exe Beatdesk/DATA.s3db; do
    [ -f "$D/$file" ]; check "beatdesk has $file" "0" "$?"
done
DATA="$D/Beatdesk/DATA.s3db"
check "DATA.s3db tables" "DATAS EMPLOYEES EVENTS NEWCODE PARAMETERS SITES" \
    "$(q "$DATA" "select name from sqlite_master where type='table' order by name" | tr '\n' ' ' | sed 's/ $//')"
check "DATAS first row" "S001|E01|2013-12-1 9:5:0|Normal" \
    "$(q "$DATA" "select SiteCode,EmployeeCode,ReadDataTime,Event from DATAS where ID=1")"
check "DATAS Chinese event in UTF-8" "E6BC8FE6B0B4" "$(q "$DATA" "select hex(Event) from DATAS where ID=2")"
check "DATAS long event bytes" "1200" "$(q "$DATA" "select length(cast(Event as blob)) from DATAS where ID=3")"
check "NEWCODE codes, one empty" "3|1" "$(q "$DATA" "select count(*), sum(Code='') from NEWCODE")"
check "PARAMETERS" "000123" "$(q "$DATA" "select group_concat(EquipmentCode) from PARAMETERS")"
check "SITES highest SiteID" "3" "$(q "$DATA" "select max(SiteID) from SITES")"

# Running again over the same drive gives the same rows, not twice as many.
make_drive "$D" --app beatdesk
check "second run DATAS rows" "3" "$(q "$DATA" "select count(*) from DATAS")"

# --empty, --no-tno, --dir-case.
D="$WORK/empty"
make_drive "$D" --app beatlog --empty --no-tno
[ -e "$D/Beatlog/tno" ]; check "--no-tno leaves out tno" "1" "$?"
check "--empty TRecords" "0" "$(q "$D/Beatlog/log.s3db" "select count(*) from TRecords")"
check "--empty GSITES" "0" "$(q "$D/Beatlog/gsitedb.s3db" "select count(*) from GSITES")"
make_drive "$D" --app beatdesk --empty
check "--empty PARAMETERS" "0" "$(q "$D/Beatdesk/DATA.s3db" "select count(*) from PARAMETERS")"
make_drive "$WORK/upper" --app beatdesk --dir-case upper
[ -f "$WORK/upper/BEATDESK/DATA.s3db" ]; check "--dir-case upper" "0" "$?"
make_drive "$WORK/both" --app beatdesk --dir-case both
[ -f "$WORK/both/beatdesk/Beatdesk.exe" ] && [ -f "$WORK/both/Beatdesk/DATA.s3db" ]
check "--dir-case both" "0" "$?"

# Bad arguments: exit status 2 and a message.
for args in "" "$WORK/x" "$WORK/x --app other" "$WORK/x --app beatdesk --no-tno" \
            "$WORK/x --app beatlog --dir-case mixed"; do
    # shellcheck disable=SC2086  # the words of $args are the arguments
    msg="$(python3 "$MAKE" $args 2>&1 >/dev/null)"; rc=$?
    check "bad arguments '$args'" "2" "$rc"
    [ -n "$msg" ]; check "bad arguments '$args' message" "0" "$?"
done
[ -e "$WORK/x" ]; check "nothing made for bad arguments" "1" "$?"

exit $fail
