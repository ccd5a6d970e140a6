#!/usr/bin/env bash
# The cardtool as a user sees it: results and outputs on stdout.
set -euo pipefail
CARDTOOL="$1"
fail=0

# GET CHALLENGE for 4 bytes on the card in the field: result, reply, length.
mapfile -t out < <("$CARDTOOL" --sim ExecuteCmd 1 0084000004)
[ "${out[0]}" == "0" ] || { echo "FAIL: ExecuteCmd result ${out[0]}"; fail=1; }
[[ "${out[1]}" =~ ^[0-9A-F]{8}9000$ ]] || { echo "FAIL: ExecuteCmd reply ${out[1]}"; fail=1; }
[ "${out[2]}" == "6" ] || { echo "FAIL: ExecuteCmd length ${out[2]}"; fail=1; }

# The activation code equals two-key triple-DES ECB under the key's 16 ASCII bytes.
got="$("$CARDTOOL" vivify --key 0123456789ABCDEF 0011223344556677)"
want="$(printf '\x00\x11\x22\x33\x44\x55\x66\x77' |
        openssl enc -des-ede -nopad -K "$(printf 0123456789ABCDEF | od -An -tx1 | tr -d ' \n')" \
            -provider legacy -provider default | od -An -tx1 | tr -d ' \n' | tr a-f A-F)"
[ "$got" == "$want" ] || { echo "FAIL: vivify gave $got, openssl $want"; fail=1; }

# The trace shows the APDUs with the status meaning and hides PIN digits.
trace="$("$CARDTOOL" --sim --trace ExecuteCmd 1 00A4000002DF03 ExecuteCmd 1 00200000029168 2>&1 >/dev/null)"
grep -q -- '-> slot 1: 0020000002 \*\*\*\*' <<<"$trace" || { echo "FAIL: PIN not masked: $trace"; fail=1; }
grep -q '9000 (success)' <<<"$trace" || { echo "FAIL: no status meaning: $trace"; fail=1; }

# Bad command lines are refused with exit code 2.
for args in "NoSuchExport" "ExecuteCmd 1" "ReaderBeep x" "vivify --key short 0011223344556677" "vivify 0011"; do
    set +e
    # shellcheck disable=SC2086
    "$CARDTOOL" $args >/dev/null 2>&1
    rc=$?
    set -e
    [ "$rc" -eq 2 ] || { echo "FAIL: cardtool $args exited $rc, want 2"; fail=1; }
done
exit $fail
