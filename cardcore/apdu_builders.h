// Every command APDU the card core sends, one builder each, with its layout
// drawn once beside it. A builder only lays out bytes: the operation chooses
// the slot, exchanges the command and reads the reply. A command that
// carries a MAC is built without it: the MAC covers the bytes built here,
// and the caller adds its 4 bytes.
#pragma once

#include <cstdint>

#include "cardcore/apdu.h"

namespace tessera::command {

// ISO commands, to the user card, the PSAM or the contact card.

// 00 C0 00 00 n: the n bytes a 61 xx status said are waiting.
Apdu GetResponse(uint8_t n);
// 00 A4 00 00 02 | FID
Apdu SelectFile(uint16_t fid);
// 00 A4 02 00 02 | FID: an EF under the current DF
Apdu SelectEf(uint16_t fid);
// 00 84 00 00 n -> n random bytes
Apdu GetChallenge(uint8_t n);
// 00 B0 offset-high offset-low n
Apdu ReadBinary(int offset, int n);
// 00 D6 offset-high offset-low n | data
Apdu UpdateBinary(int offset, const uint8_t* data, int n);
// VERIFY 00 20 00 00 n | PIN
Apdu Verify(const uint8_t* pin, int n);
// EXTERNAL AUTHENTICATE 00 82 00 card-key 08 | cryptogram (8)
Apdu ExternalAuthenticate(uint8_t cardKeyId, const uint8_t cryptogram[8]);

// The user card's key writes and DF commands.

// 80 D4 00 00 1A | attributes (10) | key (16): a key written in the clear,
// while the DF has no master key to protect it.
Apdu WritePlainKey(const uint8_t attributes[10], const uint8_t key[16]);
// 84 D4 00 00 24 | key record, enciphered (32); the MAC follows.
Apdu WriteKey(const uint8_t enciphered[32]);
// 84 1C 00 00 04: ends the creation of the current DF; the MAC follows.
Apdu CloseDf();
// 84 80 00 P2 04: erases the applications under the current DF (P2 01 on
// card type 1, 00 on card type 2); the MAC follows.
Apdu EraseDf(uint8_t p2);

// The purse commands of the value applications; P2 names the purse
// (01 deposit, 02 wallet).

// A transaction's local date and time: YYYY MM DD and hh mm ss in BCD.
struct Stamp {
    uint8_t date[4];
    uint8_t time[3];
};

// INITIALIZE FOR LOAD 80 50 00 P2 0B | key index | amount (4) | terminal (6)
// reply: old balance 0-3, online counter 4-5, key version 6, algorithm 7,
//        random 8-11, MAC1 12-15
Apdu InitializeForLoad(uint8_t purse, uint8_t keyIndex, uint32_t amount, const uint8_t terminal[6]);
// CREDIT FOR LOAD 80 52 00 00 0B | date (4) | time (3) | MAC2 (4)
Apdu CreditForLoad(const Stamp& stamp, const uint8_t mac2[4]);
// INITIALIZE FOR PURCHASE 80 50 01 P2 0B | key index | amount (4) | terminal (6)
// reply: balance 0-3, offline counter 4-5, overdraft limit 6-8, key version 9,
//        algorithm 10, random 11-14
Apdu InitializeForPurchase(uint8_t purse, uint8_t keyIndex, uint32_t amount, const uint8_t terminal[6]);
// DEBIT FOR PURCHASE 80 54 01 00 0F | transaction number (4) | date (4) |
// time (3) | MAC1 (4)
Apdu DebitForPurchase(const uint8_t transaction[4], const Stamp& stamp, const uint8_t mac1[4]);
// GET BALANCE 80 5C 00 P2 04 -> balance (4)
Apdu GetBalance(uint8_t purse);

// PSAM commands.

// 80 1A usage index 08 | data (8): the PSAM derives a working key from its
// master key (usage, index) and the data.
Apdu PsamDerive(uint8_t usage, uint8_t index, const uint8_t data[8]);
// 80 FA P1 00 Lc | data: P1 00 enciphers the blocks, P1 05 gives the MAC of
// start value and padded data.
Apdu PsamCompute(uint8_t p1, const uint8_t* data, int length);
// Purchase MAC1 80 70 00 00 1C | random (4) | offline counter (2) |
// amount (4) | type | date (4) | time (3) | key version | algorithm |
// diversification (8) -> terminal transaction number (4) | MAC1 (4).
// `purchase` is the data of the INITIALIZE FOR PURCHASE reply.
Apdu PurchaseMac1(const uint8_t* purchase, uint32_t amount, uint8_t type, const Stamp& stamp,
                  const uint8_t diversification[8]);
// Key export 80 F6 24 key-id 15 | 8 zero bytes | diversification (8) |
// 84 D4 00 11 24 -> the key record, enciphered under TK1.
Apdu ExportKey(uint8_t keyId, const uint8_t diversification[8]);

}  // namespace tessera::command
