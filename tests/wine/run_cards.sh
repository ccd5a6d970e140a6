#!/usr/bin/env bash
# The card libraries' Windows forms: export tables against the checked-in
# lists, and Windows clients under Wine against the simulated reader.
#
#   run_cards.sh BIN_DIR PATH/TO/tessera.def
set -uo pipefail

BIN="$(readlink -f "$1")"
DEF="$(readlink -f "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"


# "name ordinal" pairs of a DLL's export table.
exports_of() {
    i686-w64-mingw32-objdump -p "$1" | awk '
        /^Export Address Table/ {next}
        /\[Ordinal\/Name Pointer\] Table/ {t=1; next}
        t && /^[ \t]*\[/ { gsub(/[\[\]]/, " "); print $NF " " $(NF-1)+base; next }
        t && /^$/ {t=0}
        /^Ordinal Base/ {base=$3}' | sort
}
# The same pairs from a .def file ("name=decorated @ordinal").
exports_of_def() {
    awk '$1 ~ /=/ && $2 ~ /^@/ { split($1, n, "="); print n[1] " " substr($2, 2) }' "$1" | sort
}

check "Tessera.dll exports and ordinals" "$(exports_of_def "$DEF")" "$(exports_of "$BIN/Tessera.dll")"
# Tessera.dll binds the reader library and the DES library at load time.
imports="$(i686-w64-mingw32-objdump -p "$BIN/Tessera.dll" | awk '/DLL Name:/{print $3}' | sort | tr '\n' ' ')"
check "Tessera.dll imports" "ADVAPI32.dll DesAlgo.dll KERNEL32.dll dcrf32.dll msvcrt.dll " "$imports"
# The client's imports from Tessera.dll are ordinals only (flag 0x80000000, no names).
client="$(i686-w64-mingw32-objdump -p "$BIN/tessera_by_ordinal.exe" | awk '/DLL Name:/{t=($3=="Tessera.dll")} t&&/^\t[0-9a-f]+\t/{print ($1 ~ /^8/ && $3=="<none>") ? "ordinal" : "name"}' | sort -u)"
check "client binds by ordinal" "ordinal" "$client"

wine_start
wine "$BIN/tessera_by_ordinal.exe" | tr -d '\r'
check "Tessera by ordinal under Wine" "0" "${PIPESTATUS[0]}"
wine_stop

exit $fail
