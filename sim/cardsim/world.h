// The process-wide simulated world behind the reader library: one reader
// and the cards of the standard test set-up.
//
// Standard set-up (what cardsim_reset_world restores):
//   field:   user card of card type 1 (UserCardKind::Type1)
//   slot 13: PSAM, file 0015 = 01 56 78 90 1F, file 0016 = 11 22 33 44 55 66
//   slot 14: key-loading SAM, file 0015 = 02 56 78 90 2F, file 0016 = 11 22 33 44 55 67
//
// User card, type 1: MF 3F00 "1PAY.SYS.DDF01" with
//   EF06 public information (32 bytes: card number "0000123456", class 01,
//        dates and numbers in BCD), read free, update after key 01
//   EF07 base information (44 bytes), read free, update after key 01
//   key 01 (external authentication) = the PSAM master 28 03 diversified
//        with the card's identity "10000001" (31 30 30 30 30 30 30 31)
//   DF03 (A0 00 00 80 03 86 98 07 00), empty but for PIN 91 68 (3 tries)
// and line protection with scheme 1 under the transport key TK1.
// Type 2 cards use scheme 2 under TK2; the blank one has no MF (SELECT
// answers 69 85), the other has MF and DF03 but no EF06.
//
// Both SAMs: MF 3F00 with EF0015 and EF0016 (read free, update never) and
// DF01 named D1 56 00 00 01 C7 E0 E1 B0 D4 BA D6 A7 B8 B6, whose SELECT
// answers 6F 11 84 0F and that name, and which holds the master keys of
// usage 28, indexes 02 to 10 and 17.
#pragma once

#include <memory>

#include "sim/cardsim/cpu_card.h"
#include "sim/cardsim/reader.h"

namespace cardsim {

enum class UserCardKind : int {
    Type1 = 1,                   // MF with EF06
    Type2Blank = 2,              // no file system yet: SELECT answers 69 85
    Type2WithoutPublicFile = 3,  // MF and DF03, no EF06
};

constexpr int kPsamSlot = 13;
constexpr int kKeySamSlot = 14;

std::unique_ptr<CpuCard> MakeUserCard(UserCardKind kind);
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
