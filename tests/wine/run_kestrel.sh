#!/usr/bin/env bash
# Kestrel.dll's Windows form: its export table against the checked-in list,
# its imports (Tessera.dll by ordinal only, dcrf32.dll by name), and a
# management-style client under Wine against the simulated reader.
#
#   run_kestrel.sh BIN_DIR PATH/TO/kestrel.def PATH/TO/tessera_imports.def
set -uo pipefail

BIN="$(readlink -f "$1")"
DEF="$(readlink -f "$2")"
TESSERA_IMPORTS="$(readlink -f "$3")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"
source "$HERE/pe_tables.sh"

check "Kestrel.dll exports and ordinals" "$(exports_of_def "$DEF")" "$(exports_of "$BIN/Kestrel.dll")"
check "Kestrel.dll imports from Tessera.dll by ordinal only" "ordinal " "$(import_kinds "$BIN/Kestrel.dll" Tessera.dll)"
check "Kestrel.dll imports dcrf32.dll by name" "name " "$(import_kinds "$BIN/Kestrel.dll" dcrf32.dll)"
# The entries themselves: the 17 ordinals of the checked-in list, and the
# reader functions Kestrel drives directly.
check "Kestrel.dll's Tessera ordinals" "$(awk '$2 ~ /^@/ {print substr($2, 2)}' "$TESSERA_IMPORTS" | sort | tr '\n' ' ')" \
    "$(imported "$BIN/Kestrel.dll" Tessera.dll)"
check "Kestrel.dll's reader functions" \
    "dc_attrib dc_beep dc_config_card dc_cpuapdu dc_cpureset dc_pro_commandlink dc_request_b dc_reset dc_setcpu " \
    "$(imported "$BIN/Kestrel.dll" dcrf32.dll)"

wine_start
wine "$BIN/kestrel_client.exe" | tr -d '\r'
check "a management program on Kestrel under Wine" "0" "${PIPESTATUS[0]}"
wine_stop

exit $fail
