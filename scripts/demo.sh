#!/usr/bin/env bash
# A short session against the built-in simulated recorders: no hardware needed.
source "$(dirname "$0")/common.sh"

# Only what the demonstration runs, without sanitizers.
build_release tgate cardtool EasyUSB CH375DLL Pacerlib
TGATE="$RELEASE_BUILD/bin/tgate"

# Runs one command of the demonstration; a failing call is part of the show
# (the tools exit with 1 and say why on stderr), so its status is printed.
step() {
    printf '\n== %s\n$ %s\n' "$1" "${*:2}"
    local status=0
    "${@:2}" || status=$?
    [ "$status" -eq 0 ] || printf '(exit status %d)\n' "$status"
}

step "Open and close a model 1101 recorder (9 = it answered, 1 = closed)" \
    "$TGATE" --sim 1101 OpenUsb 1101 CloseUsb
step "The same with every frame shown (-> written, <- read, time in ms)" \
    "$TGATE" --sim 1101 --trace OpenUsb 1101 CloseUsb
step "A 2002 recorder sleeps until it gets 2 s of 0xFE; 20012002 tries 2001 first, then wakes a 2002" \
    "$TGATE" --sim 2002 --trace OpenUsb 20012002 CloseUsb
step "A 3002 recorder wakes on ten 0xFF; this one sleeps through the first wake-up" \
    "$TGATE" --sim 3002 --fault sleepy --trace OpenUsb 3002
step "A recorder that never answers: -1001 after three attempts" \
    "$TGATE" --sim 1101 --fault silent --trace OpenUsb 1101
SAMPLES="$ROOT/sim/recorder/samples"
step "Download the records of a 1101 recorder (one line per record; FF records are skipped)" \
    "$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" OpenUsb 1101 GetRecordCount GetRecords CloseUsb
step "The conversation: block count, then one acknowledge frame per block and one more" \
    "$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" --trace OpenUsb 1101 GetRecords
step "A recorder sold as 1104 is a 1103 with 24-byte records and 6-byte identifiers" \
    "$TGATE" --sim 1103 --records "$SAMPLES/1104.hex" OpenUsb 1104 GetRecords
step "A block that fails three times spoils the download: readerror" \
    "$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" --fault failblock=1 OpenUsb 1101 GetRecords
step "A block that arrives bad once is asked for again with the repeat frame" \
    "$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" --fault badblock=1 --trace OpenUsb 1101 GetRecords
step "Erasing takes the recorder a while; the result is the length of its reply" \
    "$TGATE" --sim 1101 --records "$SAMPLES/1101.hex" OpenUsb 1101 ErasureRecords GetRecordCount
step "Decode one block by hand (a model without a decoder of its own)" \
    "$TGATE" decode --model 1000 "D5 D5 0E 00 93 00 00 5A 3C 0A 1E 00 05 14 12 30 09 C4 79 02 0D 0A"
step "Settings: a terminal number written and read back, the clock set and read back (parameter 25)" \
    "$TGATE" --sim 1107 OpenUsb 1107 SetTermno 12345678 GetTermno SetDateTime 2026 12 13 8 30 0 GetParamter 25 CloseUsb
step "The patrol control's methods over the same bridge, as a page calls them: the barback id written and read back (two mode switches around each command), the terminal number, the clock" \
    "$TGATE" --sim 1107 YKTOpenUsb 1107 YKTSetBarbackID 120534 YKTGetBarbackID YKTGetTermNo \
    YKTSetDateTime 2026 12 13 8 30 0 YKTGetDateTime YKTCloseUsb
step "The same conversation frame by frame" \
    "$TGATE" --sim 1107 --trace OpenUsb 1107 SetTermno 12345678 GetTermno
step "Lists: a site list, an event list and telephone numbers uploaded (texts from files with CR LF, as pages pass them), the collected sites read back; --dump shows what the recorder holds" \
    "$TGATE" --sim 1102 --records "$SAMPLES/1102.hex" --dump OpenUsb 1102 SetSitus "@$SAMPLES/sites-1102.txt" \
    SetEvents 0 "@$SAMPLES/events.txt" SetListenersNumber 0101 13800138000 13900139000 GetSitus CloseUsb
step "Model 2050 opens its port per operation (its own byte protocol at 19200 baud): terminal number, download" \
    "$TGATE" --sim 2050 --records "$SAMPLES/2050.hex" OpenUsb 2050 SetTermno 876503 GetTermno GetRecords CloseUsb
step "The same, byte by byte: the handshake (55, WZWS, E5), every byte echoed" \
    "$TGATE" --sim 2050 --trace OpenUsb 2050 GetTermno
step "A PX recorder (6001) behind its device library's stand-in: terminal number and records" \
    "$TGATE" --sim 6001 --records "$ROOT/sim/pacer/samples/records.txt" OpenUsb 6001 SetTermno 00001234 GetTermno GetRecords CloseUsb
# A hand-held terminal is a removable drive with its application's databases;
# the fixture script lays one out in a scratch folder, TOURGATE_APP_DRIVE names it.
TERMINALS="$(mktemp -d)"
trap 'rm -rf "$TERMINALS"' EXIT
python3 "$ROOT/scripts/make_terminal_drive.py" "$TERMINALS/beatlog" --app beatlog
python3 "$ROOT/scripts/make_terminal_drive.py" "$TERMINALS/beatdesk" --app beatdesk
step "A model 9000 terminal (Beatlog): records and collected sites from its databases, a GPS site list imported (1 site), type-0 events replaced (4 events: 5), the terminal number" \
    env TOURGATE_APP_DRIVE="$TERMINALS/beatlog" "$TGATE" OpenUsb 9000 GetRecords GetSitus \
    SetSitus "@$SAMPLES/sites-9000.txt" SetEvents 0 "@$SAMPLES/events.txt" GetTermno CloseUsb
step "What the import wrote, read with the sqlite3 shell: the new GPS site and the type-0 events" \
    sqlite3 "$TERMINALS/beatlog/Beatlog/log.s3db" \
    "select situsid, situscode, situsname, styleid, nextdistance from TSites where styleid=0;" \
    "select ID, EventName from TEvents where EventType=0;"
step "A model 9001 terminal (Beatdesk): codes read on patrol, the terminal number written and read back" \
    env TOURGATE_APP_DRIVE="$TERMINALS/beatdesk" "$TGATE" OpenUsb 9001 GetSitus SetTermno 000777 GetTermno CloseUsb
step "An unknown model code takes the USB path; no USB driver library here gives -1001" \
    "$TGATE" --sim 1101 OpenUsb 4711
step "A 1001 recorder behind the CH375 driver library (its stand-in): every library call, whole frames" \
    "$TGATE" --sim 1001 --usb ch375 --records "$SAMPLES/1001.hex" --trace OpenUsb 1001 GetRecords CloseUsb
step "The same recorder behind EasyUSB: a PDIUSBD12 device is present, frames on pipes 3 and 2" \
    "$TGATE" --sim 1001 --usb easyusb --records "$SAMPLES/1001.hex" --trace OpenUsb 1001 ErasureRecords CloseUsb

CARDTOOL="$RELEASE_BUILD/bin/cardtool"
step "Cards: open the simulated reader, activate the card, GET CHALLENGE (result, reply, length)" \
    "$CARDTOOL" --sim ExecuteCmd 1 0084000004
step "Card type and card class, with every APDU shown (status words explained)" \
    "$CARDTOOL" --sim --trace GetCardType CheckCardType
step "A PIN check: the trace masks the PIN digits; a wrong PIN counts down (63Cx)" \
    "$CARDTOOL" --sim --trace ExecuteCmd 1 00A4000002DF03 ExecuteCmd 1 00200000021234
ID=3130303030303031  # the card's identity "10000001": the diversification data of its keys
step "A user card's life in one run: personalise it, load the keys of ADF1 and DF03 (derived by the PSAM from the card's identity), credit 100.00, debit 12.34, read the balance (8766 cents), authenticate the card, read its public information" \
    "$CARDTOOL" --sim --label PersonFile LoadKey 0xADF1 $ID LoadKey 0xDF03 $ID \
    CreditBalance 0xADF1 10000 $ID DebitBalance 0xADF1 1234 $ID GetBalance 0xADF1 \
    CardAuthentication 0xADF1 $ID ReadPublicInfoVar
step "Personalisation traced: the key written in the clear (TK1) and the PIN command are masked" \
    "$CARDTOOL" --sim --trace --label PersonFile
step "Another card's keys: the card refuses the PSAM's session (MAC1 wrong: -2) and the load (MAC2: 9302)" \
    "$CARDTOOL" --sim --label PersonFile LoadKey 0xADF1 $ID CardAuthentication 0xADF1 3230303030303032 \
    CreditBalance 0xADF1 100 3230303030303032
step "A deposit credit, then a debit over its balance (9401 = 37889, nothing debited); the PSAM's identity" \
    "$CARDTOOL" --sim --label PersonFile LoadKey 0xADF2 $ID CreditBalance_ED 0xADF2 500 $ID \
    DebitBalance_ED 0xADF2 501 $ID GetBalance_ED 0xADF2 GetSAMCardID
step "Kestrel, as a management program uses it: recognise the delivered card (state 3: no file system), issue it as user 0000001 (erase, file system, keys through the key-loading SAM in slot 14), write its records, recognise it again (state 1: ADF1 carries this site's barback ID 000, authenticated), credit 100.00 and debit 12.34" \
    "$CARDTOOL" kestrel --sim --label CardPowerOn SetUserID 30303030303031 EraseCard BasedFile \
    InstallKey 0xADF1 InstallKey 0xADF2 InstallKey 0xDF03 WriteBasicInfo 0030303030303031 \
    SetAppNo 1 WriteOwnerInfo 0030303030303432 CardPowerOn ReadBasicInfo ReadUserID \
    UpdateAccntBalance 10000 UpdateAccntBalance -1234 ReadAccntBalance
step "Kestrel's refusals leave last-error codes: application 3 (5123), channel 2 (5122), spare kind 4 (5125), a configuration identity for a user-card operation (5128)" \
    "$CARDTOOL" kestrel --sim --label SetAppNo 3 RunAPDU 2 0084000004 ReadSpareInfo 4 \
    SetConfigureCardID 43464730303037 11 EraseCard
step "A configuration card on a blank type-2 card: issue it, write its ID and a mode-2 list of two entries, read both back (kind 11, mode 2)" \
    "$CARDTOOL" kestrel --sim --card 2 --label SetConfigureCardID 43464730303037 11 ConfigureCardErase \
    ConfigureCardBasedFile 11 ConfigureCardInstallKey 0xADF1 ConfigureCardInstallKey 0xDF03 \
    WriteConfigureCardID 43464730303037 11 WriteConfigureInfo 00020102030405060708FF 11 2 \
    ReadConfigureCardID ReadConfigureInfo
step "InitKey is no step of issuing: after ConfigureCardInstallKey it is refused (5133) before any key is written, and the card's ID and configuration are written under the keys it kept" \
    "$CARDTOOL" kestrel --sim --card 2 --label SetConfigureCardID 43464730303037 11 ConfigureCardErase \
    ConfigureCardBasedFile 11 ConfigureCardInstallKey 0xADF1 ConfigureCardInstallKey 0xDF03 \
    ConfigureCardInitKey 0xADF1 WriteConfigureCardID 43464730303037 11 WriteConfigureInfo 00 11 1 ReadConfigureInfo
step "What InitKey is for: a used card back to its transport keys (it no longer authenticates: 5130), keyed again with InstallKey, its balance kept" \
    "$CARDTOOL" kestrel --sim --label SetUserID 30303030303031 EraseCard BasedFile \
    InstallKey 0xADF1 InstallKey 0xADF2 InstallKey 0xDF03 WriteBasicInfo 0030303030303031 \
    SetAppNo 1 WriteOwnerInfo 0030303030303432 UpdateAccntBalance 500 \
    InitKey 0xADF1 InitKey 0xADF2 InitKey 0xDF03 CardPowerOn \
    InstallKey 0xADF1 InstallKey 0xADF2 InstallKey 0xDF03 CardPowerOn ReadAccntBalance
step "KestrelT over the second reader library (trf32, the same simulated cards): an issued card's type, card ID, holder name (GBK) and user ID; each answer ends in 90 00" \
    "$CARDTOOL" kestrelt --sim --state "$ROOT/sim/cardsim/samples/issued_user_card.state" --label ReadCardType \
    ReadCardID ReadPersonName SetAppNo 1 ReadUserID
step "KestrelT on a card without EF06: type 2, and the card-ID read refused (its 6A 82 is no success)" \
    "$CARDTOOL" kestrelt --sim --card 3 --label ReadCardType ReadCardID
step "The PSAM in slot 13: select the MF, read its identity file 0015 (code, number in BCD)" \
    "$CARDTOOL" --sim --trace ExecuteCmd 13 00A40000023F00 ExecuteCmd 13 00A40200020015 ExecuteCmd 13 00B0000005
step "Activation codes (the configured key, then a key given on the command line)" \
    "$CARDTOOL" vivify 0011223344556677
"$CARDTOOL" vivify --key 0123456789ABCDEF 0011223344556677

printf '\n== The same simulator on a real pseudo-terminal, in real time\n'
PTY_LOG="$(mktemp)"
"$TGATE" sim 1101 --records "$SAMPLES/1101.hex" >"$PTY_LOG" 2>/dev/null &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null || true; rm -f "$PTY_LOG"; rm -rf "$TERMINALS"' EXIT
for _ in $(seq 50); do [ -s "$PTY_LOG" ] && break; sleep 0.1; done
PTY="$(head -n1 "$PTY_LOG")"
echo "\$ $TGATE --port $PTY --trace OpenUsb 1101 GetRecords CloseUsb"
"$TGATE" --port "$PTY" --trace OpenUsb 1101 GetRecords CloseUsb
