#!/usr/bin/env bash
# tgate takes and prints text in the user's character set: Chinese names and
# events between a GBK or UTF-8 command line and the UTF-8 databases of the
# model 9000 and 9001 terminals, on drives scripts/make_terminal_drive.py lays out.
#
#   locale_text_test.sh TGATE
set -uo pipefail
TGATE="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
MAKE="$HERE/../../scripts/make_terminal_drive.py"
source "$(dirname "$0")/checks.sh"
q() { sqlite3 -batch -noheader -separator '|' "$@" 2>&1; }
hex() { od -An -tx1 | tr -d ' \n' | tr 'a-f' 'A-F'; }
# in_charset VAR CHARSET TEXT: sets VAR to TEXT (UTF-8) in CHARSET, line ends kept.
in_charset() { local t; t="$(printf '%s' "$3" | iconv -f UTF-8 -t "$2"; printf x)"; printf -v "$1" '%s' "${t%x}"; }
# The UTF-8 of the names: zhang san, and shi jian ("event").
ZHANG_SAN=$'\xE5\xBC\xA0\xE4\xB8\x89'
SHI_JIAN=$'\xE4\xBA\x8B\xE4\xBB\xB6'

for case in zh_CN.GBK:GBK C.UTF-8:UTF-8; do
    if [ "$(LC_ALL="${case%%:*}" locale charmap 2>/dev/null)" != "${case#*:}" ]; then
        echo "FAIL the locale ${case%%:*} is missing (bash scripts/test.sh generates it)"; exit 1
    fi
done
command -v sqlite3 >/dev/null || { echo "FAIL the sqlite3 shell is missing (apt-get install sqlite3)"; exit 1; }

# Each locale with its character set: the argument is the locale's bytes of
# the text, the database holds its UTF-8, and a UTF-8 text of the database
# comes back as the locale's bytes.
for case in zh_CN.GBK:GBK C.UTF-8:UTF-8; do
    locale="${case%%:*}"
    charset="${case#*:}"

    # Model 9000: a guard list with a Chinese name.
    D="$WORK/beatlog-$charset"
    python3 "$MAKE" "$D" --app beatlog
    in_charset guard "$charset" "G77,$ZHANG_SAN"$'\r\n'
    got="$(LC_ALL="$locale" TOURGATE_APP_DRIVE="$D" "$TGATE" OpenUsb 9000 SetGuard "$guard" | tr -d '\r' | tr '\n' ' ')"
    check "$locale: SetGuard G77,<zhang san> on a 9000" "5 1 " "$got"
    check "$locale: TEmployees holds the name in UTF-8" "G77|E5BCA0E4B889" \
        "$(q "$D/Beatlog/log.s3db" "select ID, hex(EmployeeName) from TEmployees where ID='G77'")"

    # Model 9001: an event written in UTF-8 by the terminal, downloaded.
    D="$WORK/beatdesk-$charset"
    python3 "$MAKE" "$D" --app beatdesk --empty
    q "$D/Beatdesk/DATA.s3db" "insert into DATAS(ID,SiteCode,EmployeeCode,ReadDataTime,Event)
                               values(1,'S001','E01','2013-12-1 9:5:0','$SHI_JIAN')"
    LC_ALL="$locale" TOURGATE_APP_DRIVE="$D" "$TGATE" OpenUsb 9001 GetRecords >"$WORK/out"
    check "$locale: GetRecords exit status" "0" "$?"
    # The record's last field, up to its CR LF.
    in_charset event "$charset" "$SHI_JIAN"
    check "$locale: the event comes back in $charset" "$(printf '%s' "$event" | hex)" \
        "$(tail -n1 "$WORK/out" | LC_ALL=C sed $'s/.*\t//; s/\r$//' | tr -d '\n' | hex)"
done

# Numbers keep their '.' whatever the locale: record texts are byte-exact formats.
D="$WORK/numbers"
python3 "$MAKE" "$D" --app beatlog
c_out="$(LC_ALL=C TOURGATE_APP_DRIVE="$D" "$TGATE" OpenUsb 9000 GetRecords GetSitus | hex)"
gbk_out="$(LC_ALL=zh_CN.GBK TOURGATE_APP_DRIVE="$D" "$TGATE" OpenUsb 9000 GetRecords GetSitus | hex)"
check "records and sites as in the C locale" "$c_out" "$gbk_out"

exit $fail
