#!/usr/bin/env bash
# Vivify.dll over DesAlgo.dll under Wine: the activation code of a fixed
# input under the key the setting VIVIFY_ACTIVATION_KEY gives, from the
# environment or else from HKLM\SOFTWARE\YKT, and the refusal (-18) of a
# malformed one wherever it comes from.
#
#   run_vivify.sh vivify_check.exe
#
# Expected codes: two-key triple-DES ECB of 0123456789ABCDEF under the key's
# 16 ASCII bytes, computed with OpenSSL.
set -uo pipefail

CHECK="$(readlink -f "$1")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"
source "$HERE/pe_tables.sh"

NAME=VIVIFY_ACTIVATION_KEY
REG_KEY='HKLM\SOFTWARE\YKT'
DEFAULT_CODE=FDB69BACF9E8C821   # the built-in YKT-Vivify-Key16
ENV_KEY=Wine-Check-Key-1
ENV_CODE=F40A11D565847979
LIVE_KEY=SetAfterStart-16
LIVE_CODE=347241648E26AAC5
REG_VALUE='Registry-Key-16!'
REG_CODE=A6CA700A3067CCE3
# Starts with a valid key: read only in part, it would pass as one.
LONG="$LIVE_KEY$(printf 'x%.0s' $(seq 5000))"

reg_set() { wine reg add "$REG_KEY" /v "$NAME" /t "$1" /d "$2" /f >/dev/null 2>&1; }
reg_clear() { wine reg delete "$REG_KEY" /v "$NAME" /f >/dev/null 2>&1; }
trap 'reg_clear; wine_stop' EXIT

# run "what" ENV_VALUE|- EXPECTED [vivify_check options]: with the variable
# set to ENV_VALUE in the environment Wine starts from ("-": not set).
run() {
    local what="$1" value="$2" expected="$3"
    shift 3
    local environment=(-u "$NAME")
    [ "$value" != "-" ] && environment=("$NAME=$value")
    local printed="0 $expected"
    [ "$expected" == "-18" ] && printed="-18 5A5A5A5A5A5A5A5A"
    check "$what" "$printed exit 0" \
        "$(env "${environment[@]}" wine "$CHECK" "$@" "$expected" | tr -d '\r' | tr '\n' ' '; echo "exit ${PIPESTATUS[0]}")"
}

# Vivify.dll binds the DES library at load time, by name.
check "Vivify.dll imports DesAlgo.dll" "1" "$(imported_dlls "$(dirname "$CHECK")/Vivify.dll" | grep -c 'DesAlgo.dll')"

wine_start
reg_clear

run "built-in key when the setting is absent" - "$DEFAULT_CODE"
run "key from the environment" "$ENV_KEY" "$ENV_CODE"
run "environment as it is now, not the C runtime's copy" - "$LIVE_CODE" --set "$LIVE_KEY"
run "malformed environment value refused" "too-short" -18
run "long environment value refused" - -18 --set "$LONG"
run "empty environment value is set, and refused" - -18 --set ""

reg_set REG_SZ "$REG_VALUE"
check "reg add" "$REG_VALUE" "$(wine reg query "$REG_KEY" /v "$NAME" 2>/dev/null | tr -d '\r' | awk '$1 == "'"$NAME"'" {print $3}')"
run "key from the registry when the environment lacks it" - "$REG_CODE"
run "environment before the registry" "$ENV_KEY" "$ENV_CODE"
run "live environment before the registry" - "$LIVE_CODE" --set "$LIVE_KEY"
run "malformed environment value not replaced by the registry's" "too-short" -18

reg_set REG_SZ "too-short"
run "malformed registry value refused" - -18
reg_set REG_SZ "$LONG"
run "long registry value refused" - -18
reg_set REG_DWORD 16
run "registry value that is not a string refused" - -18

reg_clear
run "built-in key again once the value is gone" - "$DEFAULT_CODE"

exit $fail
