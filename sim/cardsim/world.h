// The process-wide simulated world behind the reader library: one reader
// and the cards of the standard test set-up.
//
// Standard set-up (what cardsim_reset_world restores):
//   field:   user card of card type 1 (UserCardKind::Type1)
//   slot 13: PSAM, file 0015 = 01 56 78 90 1F, file 0016 = 11 22 33 44 55 66
//   slot 14: key-loading SAM, file 0015 = 02 56 78 90 2F, file 0016 = 11 22 33 44 55 67
//
// User card, type 1, as delivered (a UserCard: it can be personalised and
// carry a purse): MF 3F00 "1PAY.SYS.DDF01" with
//   EF06 121 bytes, read and update free (written field by field without
//        authentication): bytes 0-24 the public
//        information (card number "0000123456", class 01, dates and numbers
//        in BCD), bytes 59-88 the holder name in GBK (D5 C5 C8 FD, zeros
//        after it), the rest zeros
//   EF07 base information (44 bytes), read free, update after key 01
//   EF08 photo (5120 bytes), read and update free
//   key 01 (external authentication, per challenge) = the PSAM master 28 03:
//        the PSAM's 80 1A 28 03 R / 80 FA 00 R answers the challenge R
//   DF03 (A0 00 00 80 03 86 98 07 00): the issuer PIN 91 68 and the
//        cardholder PIN 78 11 (3 tries each; VERIFY takes either),
//        keys 01 = master 28 08 and 02 = master 28 09, both per challenge,
//        no line-protection key of its own until personalisation writes one
// Identity "10000001" (31 30 30 30 30 30 30 31), line protection with scheme
// 1 under the transport key TK1 in every DF without a key of its own.
// Kind 4 is the same card with identity "20000002", a second card.
// Type 2 cards use scheme 2 under TK2; the blank one has no MF (SELECT
// answers 69 85), the other has MF and DF03 but no EF06.
// Personalisation's PIN records install PINs: the user card's record the
// issuer and cardholder PINs, the configuration card's record its PIN
// 58 30 92 64 17; the plain PIN command the issuer and cardholder PINs.
//
// Multi-use card (MakeMultiUseCard, for a contact slot): MF 3F00 with
// EF0005 (16 bytes: 12 34 56 78 87 65 43 2F, counter 00 00 00 05, 4 zeros;
// read and update after the PIN) and the PIN 12 34 56 78 (3 tries).
//
// Both SAMs: MF 3F00 with EF0015 and EF0016 (read free, update never) and
// DF01 named D1 56 00 00 01 C7 E0 E1 B0 D4 BA D6 A7 B8 B6, whose SELECT
// answers 6F 11 84 0F and that name, and which holds the master keys of
// usage 28, indexes 02 to 10, 13, 14, 16, 17, 18, 1F. The MF holds
//   the export keys (usage 24) 03 to 07, 0F, 10, 13, 14, 16, 17, 18, 1F,
//        each the master 28 of the same index, and 40 = master 28 02 (the
//        DF03 master key); 80 F6 enciphers under TK1.
// A SAM's key commands use the keys of its current DF only: 80 1A and 80 70
// need DF01 selected, 80 F6 the MF (what a reset leaves).
// Keys that personalisation writes from the exports are the keys the SAM
// derives: load key = export 17, purchase key = export 16 (what 80 70 uses),
// DF master keys = export 40 (DF03) and 10 (the ADFs), each with the card's
// identity.
#pragma once

#include <memory>

#include "sim/cardsim/cpu_card.h"
#include "sim/cardsim/reader.h"

namespace cardsim {

enum class UserCardKind : int {
    Type1 = 1,                   // MF with EF06
    Type2Blank = 2,              // no file system yet: SELECT answers 69 85
    Type2WithoutPublicFile = 3,  // MF and DF03, no EF06
    SecondType1 = 4,             // type 1 with identity "20000002"
};

constexpr int kPsamSlot = 13;
constexpr int kKeySamSlot = 14;

std::unique_ptr<CpuCard> MakeUserCard(UserCardKind kind);
std::unique_ptr<CpuCard> MakeMultiUseCard();
// `code` and `number` make file 0015; `terminal` is file 0016.
std::unique_ptr<Psam> MakeStandardPsam(uint8_t code, const Bytes& number, const Bytes& terminal, uint64_t seed);

struct World {
    Reader reader;

    // Clears the reader and installs the standard set-up.
    void Reset();
};

// The world the reader library works on. It starts in the standard set-up.
World& TheWorld();

}  // namespace cardsim
