// Cards described in a small text file, placed into the reader.
//
// One directive a line; '#' starts a comment. Words are separated by
// blanks; options are name=value. Numbers are decimal, FIDs, key ids and
// byte strings hex (no blanks inside). Paths are FIDs from the MF joined by
// '/', e.g. 3F00/DF03/EF15.
//
//   clear                        take every card out of the reader first
//   card field [kind=cpu|psam]   start a card for the contactless field
//   card slot 13 [kind=psam]     ... or for a contact slot (code in decimal)
//       cpu: a user card (personalisation and purse commands, user_card.h)
//   option name=value ...        of the current card:
//       pupi=HEX4 appdata=HEX4 protocol=HEX3 atr=HEX seed=N chain=N (-1 off)
//       scheme=1|2 transport-key=HEX16 empty-status=HEX2 identity=HEX8
//       pin=HEX (the issuer PIN personalisation installs, default 9168)
//       cardholder-pin=HEX|none (installed with it as PIN 01, default 7811)
//       export-key=HEX16 (a PSAM's key for 80 F6; without it export is refused)
//   df PATH [name=HEX] [fci=HEX] "df 3F00" makes the MF; a DF's parent must exist
//   ef PATH kind=binary|linear|cyclic|purse-ep|purse-ed [size=N] [records=N]
//          [sfi=N] [read=RULE] [update=RULE] [data=HEX] [balance=N]
//       binary: size in bytes (default: the data's length), data from offset 0
//       linear, cyclic: size = record length, records = count (filled with FF)
//       purse-ep, purse-ed: the value file of an electronic purse or deposit,
//       balance (decimal, default 0), both counters 0
//       RULE: free | never | pin | key:HH   (default free)
//   record PATH N HEX            record N (from 1) of a record EF
//   key DFPATH use=extauth|pin|line|master|other id=HH [type=HH]
//          [value=HEX | derive=P1P2 [from=SLOT]] [tries=N] [attributes=HEX]
//          [per-challenge=1]
//       derive: the master key P1 P2 of the PSAM in slot 13 (or SLOT),
//       diversified with the card's identity option, as the PSAM's 80 1A
//       derives it. A PSAM of the same file counts before the reader's.
//       per-challenge=1: an extauth key whose value is a PSAM master; the
//       card checks the cryptogram under that master diversified with the
//       challenge (card_crypto.h).
//
// Cards go into the reader only when the whole file is valid; each
// replaces the card at its position. Positions the file does not name keep
// their cards unless the file says "clear".
#pragma once

#include <string>

#include "sim/cardsim/reader.h"

namespace cardsim {

struct LoadResult {
    bool ok = true;
    int line = 0;  // first bad line, from 1
    std::string message;
};

LoadResult LoadState(Reader& reader, const std::string& text);
LoadResult LoadStateFile(Reader& reader, const std::string& path);

}  // namespace cardsim
