#!/usr/bin/env bash
# KestrelT.dll's Windows form: its export table against the checked-in list,
# its imports (trf32.dll by name, the functions of the checked-in list, no
# other library of ours), and a site program under Wine that loads it from a
# folder holding only KestrelT.dll, trf32.dll and the simulator's dcrf32.dll.
#
#   run_kestrel_t.sh BIN_DIR PATH/TO/kestrel_t.def PATH/TO/kestrel_t_imports.txt
set -uo pipefail

BIN="$(readlink -f "$1")"
DEF="$(readlink -f "$2")"
IMPORTS="$(readlink -f "$3")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"
source "$HERE/pe_tables.sh"

DLL="$BIN/KestrelT.dll"
check "KestrelT.dll exports and ordinals" "$(exports_of_def "$DEF")" "$(exports_of "$DLL")"
check "KestrelT.dll imports" "KERNEL32.dll msvcrt.dll trf32.dll " "$(imported_dlls "$DLL")"
check "KestrelT.dll imports trf32.dll by name" "name " "$(import_kinds "$DLL" trf32.dll)"
check "KestrelT.dll's reader functions" "$(grep -v '^#' "$IMPORTS" | sort | tr '\n' ' ')" \
    "$(imported "$DLL" trf32.dll)"

RUN="$(mktemp -d)"
trap 'rm -rf "$RUN"' EXIT
cp "$DLL" "$BIN/trf32.dll" "$BIN/dcrf32.dll" "$BIN/kestrel_t_client.exe" "$RUN/"
wine_start
(cd "$RUN" && wine kestrel_t_client.exe) | tr -d '\r'
check "a site program reads a card through KestrelT.dll under Wine" "0" "${PIPESTATUS[0]}"
wine_stop

exit $fail
