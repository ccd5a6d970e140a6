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
source "$HERE/pe_tables.sh"

check "Tessera.dll exports and ordinals" "$(exports_of_def "$DEF")" "$(exports_of "$BIN/Tessera.dll")"
# Tessera.dll binds the reader library and the DES library at load time.
check "Tessera.dll imports" "ADVAPI32.dll DesAlgo.dll KERNEL32.dll dcrf32.dll msvcrt.dll " "$(imported_dlls "$BIN/Tessera.dll")"
# The client's imports from Tessera.dll are ordinals only (flag 0x80000000, no names).
check "client binds by ordinal" "ordinal " "$(import_kinds "$BIN/tessera_by_ordinal.exe" Tessera.dll)"

wine_start
wine "$BIN/tessera_by_ordinal.exe" | tr -d '\r'
check "Tessera by ordinal under Wine" "0" "${PIPESTATUS[0]}"
wine_stop

exit $fail
