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

# A card's life in one run, labelled: personalise, keys, credit, debit, balance, authentication.
ID=3130303030303031
life="$("$CARDTOOL" --sim --label PersonFile LoadKey 0xADF1 $ID LoadKey 0xDF03 $ID CreditBalance 0xADF1 10000 $ID \
        DebitBalance 0xADF1 1234 $ID GetBalance 0xADF1 CardAuthentication 0xADF1 $ID)"
want="$(printf 'PersonFile: 0\nLoadKey: 0\nLoadKey: 0\nCreditBalance: 0\nDebitBalance: 0\nGetBalance: 0\n  8766\nCardAuthentication: 0')"
[ "$life" == "$want" ] || { echo "FAIL: card life gave: $life"; fail=1; }

# Numbers are decimal whatever their leading zeros (010000 is 10000, not octal 4096).
zeros="$("$CARDTOOL" --sim PersonFile LoadKey 0xADF1 $ID CreditBalance 0xADF1 010000 $ID GetBalance 0xADF1)"
[ "$zeros" == "$(printf '0\n0\n0\n0\n10000')" ] || { echo "FAIL: a leading zero changed the amount: $zeros"; fail=1; }

# Personalisation and key loading traced: no key byte and no PIN digit reaches the trace.
trace="$("$CARDTOOL" --sim --trace PersonFile LoadKey 0xADF1 $ID 2>&1 >/dev/null)"
grep -q -- '-> slot 1: 80D400001A \*\*\*\*' <<<"$trace" || { echo "FAIL: plain key not masked: $trace"; fail=1; }
grep -q -- '-> slot 1: 06A1722605 \*\*\*\*' <<<"$trace" || { echo "FAIL: PIN command not masked: $trace"; fail=1; }
grep -q -- '-> slot 13: 80F62404' <<<"$trace" || { echo "FAIL: no key export in the trace: $trace"; fail=1; }
grep -qi '3EB7C0A1' <<<"$trace" && { echo "FAIL: TK1 in the trace"; fail=1; }

# The key export's data show the diversification data the keys are made
# for (it is no secret); the exported, enciphered key stays masked.
OTHER=3130303030303039
trace="$("$CARDTOOL" --sim --trace PersonFile LoadKey 0xADF1 $OTHER 2>&1 >/dev/null)"
grep -qE -- "-> slot 13: 80F624[0-9A-F]{2}15 0000000000000000${OTHER}84D4001124\$" <<<"$trace" ||
    { echo "FAIL: no diversification data in the key export: $trace"; fail=1; }
grep -A1 -- '-> slot 13: 80F624' <<<"$trace" | grep -- '<- ' | grep -qvE -- '<- \*+ 9000 ' &&
    { echo "FAIL: an exported key in the trace: $trace"; fail=1; }

# Numbers are 32-bit and identities exactly their size: anything else is
# refused before any call runs (exit 2, stdout empty), naming the call and
# the argument. 4294967396 would credit 100; 3130 would load the keys of
# 3130000000000000.
# expect_refused TOOL_ARGS...: each line "ARGS|MESSAGE" of stdin, appended
# to TOOL_ARGS, must exit 2 with nothing on stdout and MESSAGE on stderr.
expect_refused() {
    local args want out rc err
    while IFS='|' read -r args want; do
        set +e
        # shellcheck disable=SC2086
        out="$("$CARDTOOL" "$@" $args 2>"${TMPDIR:-/tmp}/cardtool_err.$$")"; rc=$?
        set -e
        err="$(cat "${TMPDIR:-/tmp}/cardtool_err.$$")"; rm -f "${TMPDIR:-/tmp}/cardtool_err.$$"
        [ "$rc" -eq 2 ] && [ -z "$out" ] && grep -qF -- "$want" <<<"$err" ||
            { echo "FAIL: cardtool $* $args exited $rc, printed \"$out\", said \"$err\" (want \"$want\")"; fail=1; }
    done
}
expect_refused --sim GetCardType <<EOF_CASES
CreditBalance 0xADF1 4294967396 $ID|CreditBalance: argument 2, 4294967396, does not fit 32 bits
DebitBalance 0xADF1 -2147483649 $ID|DebitBalance: argument 2, -2147483649, does not fit 32 bits
ReadPublicInfo 0x100000000 4|ReadPublicInfo: argument 1, 0x100000000, does not fit 32 bits
ReaderBeep 99999999999999999999|ReaderBeep: argument 1, 99999999999999999999, does not fit 32 bits
LoadKey 0xADF1 3130|LoadKey: argument 2, the diversification data, must be exactly 8 bytes
LoadKey 0xADF1 313030303030303131|LoadKey: argument 2, the diversification data, must be exactly 8 bytes
EraseFile 31303030303030|EraseFile: argument 1, the diversification data, must be exactly 8 bytes
CardAuthentication 0xADF1 31|CardAuthentication: argument 2, the diversification data, must be exactly 8 bytes
CreditBalance_ED 0xADF1 100 3130303030303031FF|CreditBalance_ED: argument 3, the diversification data, must be exactly 8 bytes
EOF_CASES
expect_refused kestrel --sim <<EOF_CASES
SetUserID 3030|SetUserID: argument 1, the ID, must be exactly 7 bytes
SetConfigureCardID 43464730303037 4294967307|SetConfigureCardID: argument 2, 4294967307, does not fit 32 bits
WriteConfigureCardID 434647 11|WriteConfigureCardID: argument 1, the ID, must be exactly 7 bytes
UpdateAccntBalance 4294967396|UpdateAccntBalance: argument 1, 4294967396, does not fit 32 bits
EOF_CASES
# The ends of the 32-bit range are taken (the PSAM slot keeps the low byte).
[ "$("$CARDTOOL" SetPSAMSlot 2147483647 GetPSAMSlot SetPSAMSlot -2147483648 GetPSAMSlot | tr '\n' ' ')" == "0 0 255 0 0 0 " ] ||
    { echo "FAIL: the ends of the 32-bit range"; fail=1; }

# Kestrel: issue, recognise and pay; a refusal shows its last-error code, a
# failure inside Tessera none (the code is cleared before each call).
kestrel="$("$CARDTOOL" kestrel --sim --label SetUserID 30303030303031 EraseCard BasedFile InstallKey 0xADF1 \
           InstallKey 0xDF03 WriteBasicInfo 0030303030303031 SetAppNo 1 WriteOwnerInfo 0030303030303432 CardPowerOn \
           UpdateAccntBalance 500 ReadAccntBalance | tr '\n' ' ')"
[ "$kestrel" == "SetUserID: 0 EraseCard: 0 BasedFile: 0 InstallKey: 0 InstallKey: 0 WriteBasicInfo: 0 SetAppNo: 0 WriteOwnerInfo: 0 CardPowerOn: 0   30303030303031   30303030303432   1 UpdateAccntBalance: 0 ReadAccntBalance: 0   500 " ] ||
    { echo "FAIL: kestrel flow gave: $kestrel"; fail=1; }
set +e
err="$("$CARDTOOL" kestrel --sim SetAppNo 3 SetAppNo 1 UpdateAccntBalance -1 2>&1 >/dev/null)"
set -e
grep -q 'SetAppNo failed: last error 5123: application number is not 1 or 2' <<<"$err" || { echo "FAIL: no 5123: $err"; fail=1; }
grep -q 'UpdateAccntBalance failed: last error: none' <<<"$err" || { echo "FAIL: stale last error: $err"; fail=1; }

# KestrelT over the second reader face: the holder name of an issued card,
# and a refused read on a card without EF06.
STATE="$(dirname "$0")/../../sim/cardsim/samples/issued_user_card.state"
name="$("$CARDTOOL" kestrelt --sim --state "$STATE" ReadPersonName | tail -n1)"
[ "$name" == "C0EECBC400000000000000000000000000000000000000000000000000009000" ] || { echo "FAIL: kestrelt name $name"; fail=1; }
set +e
out="$("$CARDTOOL" kestrelt --sim --card 3 ReadCardID 2>/dev/null)"; rc=$?
set -e
[ "$rc" -eq 1 ] && [ "$out" == "1" ] || { echo "FAIL: kestrelt without EF06 gave $out, exit $rc"; fail=1; }

# A failing call: exit 1, the result on stdout, its meaning on stderr.
set +e
out="$("$CARDTOOL" --sim ExecuteCmd 1 00A4000002DF03 ExecuteCmd 1 00200000021234 2>"${TMPDIR:-/tmp}/cardtool_err.$$")"
rc=$?
set -e
err="$(cat "${TMPDIR:-/tmp}/cardtool_err.$$")"; rm -f "${TMPDIR:-/tmp}/cardtool_err.$$"
[ "$rc" -eq 1 ] || { echo "FAIL: a wrong PIN exited $rc, want 1"; fail=1; }
grep -qE '^2553[0-9]$' <<<"$(sed -n 4p <<<"$out")" || { echo "FAIL: wrong PIN result: $out"; fail=1; }
grep -q 'ExecuteCmd failed: 2553[0-9] = status word 63C[0-9]: verification failed' <<<"$err" || { echo "FAIL: no meaning: $err"; fail=1; }

# The usual flags answer and exit 0.
[ "$("$CARDTOOL" --explain 63C2)" == "status word 63C2 (25538): verification failed, tries left in the low nibble" ] ||
    { echo "FAIL: --explain 63C2"; fail=1; }
[ "$("$CARDTOOL" --explain -50)" == "-50: application FID not allowed" ] || { echo "FAIL: --explain -50"; fail=1; }
for args in "--version" "--help" "help" "help vivify" "vivify --help"; do
    # shellcheck disable=SC2086
    "$CARDTOOL" $args >/dev/null 2>&1 || { echo "FAIL: cardtool $args exited $?, want 0"; fail=1; }
done

# Bad command lines are refused with exit code 2.
for args in "NoSuchExport" "ExecuteCmd 1" "ReaderBeep x" "kestrel NoSuchExport" "kestrel SetUserID 3030303030303030" \
            "--card 9 GetCardType" "kestrelt --state /nonexistent ReadCardType" "vivify --key short 0011223344556677" "vivify 0011" \
            "--bogus" "--explain zz" "help nothing"; do
    set +e
    # shellcheck disable=SC2086
    "$CARDTOOL" $args >/dev/null 2>&1
    rc=$?
    set -e
    [ "$rc" -eq 2 ] || { echo "FAIL: cardtool $args exited $rc, want 2"; fail=1; }
done
exit $fail
