// Tessera's APDU builders against the command layouts written out by hand:
// a row a command, its bytes as the card's and the PSAM's documentation
// give them.
#include <gtest/gtest.h>

#include <string>

#include "cardcore/apdu_builders.h"
#include "platform/hex_text.h"

namespace {

using tessera::Apdu;
namespace command = tessera::command;

// Each constant fills a data field of one or more commands below. The expected hex repeats its
// bytes, so any reordering or truncation shows up as a mismatch.
const uint8_t kEight[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const uint8_t kTen[10] = {0x00, 0x18, 0x01, 0x00, 0x01, 0x00, 0x0F, 0x03, 0x03, 0xFF};
const uint8_t kFour[4] = {0xA1, 0xA2, 0xA3, 0xA4};
const uint8_t kTerminal[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
const uint8_t kKey[16] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                          0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
const uint8_t kRecord[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
const command::Stamp kStamp = {{0x20, 0x26, 0x12, 0x13}, {0x08, 0x30, 0x59}};
// INITIALIZE FOR PURCHASE reply data: balance, offline counter 00 07,
// overdraft limit, key version 02, algorithm 00, random B1 B2 B3 B4.
const uint8_t kPurchaseReply[15] = {0x00, 0x00, 0x10, 0x00, 0x00, 0x07, 0x00, 0x00,
                                    0x00, 0x02, 0x00, 0xB1, 0xB2, 0xB3, 0xB4};

// `hex` is the whole command as uppercase hex: header, then Lc or Le, then data.
struct Case {
    const char* name;
    Apdu built;
    const char* hex;
};

// The Lc bytes follow from the data. 0x1A = 26 is 10 attributes plus 16 key bytes. 0x0B = 11 is
// one byte, a 4-byte amount and a 6-byte terminal, with 10000 = 0x2710 and 1234 = 0x04D2. Debit's
// 0x0F = 15 is 4 + 4 + 3 bytes plus only the first 4 of `kEight`. MAC1's 0x1C = 28 takes the
// random from reply bytes 11-14, the counter from 4-5, and key version and algorithm from 9 and
// 10. The secured key write's 0x24 = 36 counts 4 bytes beyond the 32 it carries.
TEST(ApduBuilders, EveryCommandAsDocumented) {
    const Case cases[] = {
        {"GET RESPONSE", command::GetResponse(0x1C), "00C000001C"},
        {"SELECT", command::SelectFile(0xDF03), "00A4000002DF03"},
        {"SELECT EF", command::SelectEf(0xEF06), "00A4020002EF06"},
        {"GET CHALLENGE", command::GetChallenge(8), "0084000008"},
        {"READ BINARY", command::ReadBinary(0x0123, 0x20), "00B0012320"},
        {"UPDATE BINARY", command::UpdateBinary(8, kFour, 4), "00D6000804A1A2A3A4"},
        {"VERIFY", command::Verify(kFour, 3), "0020000003A1A2A3"},
        {"EXTERNAL AUTHENTICATE", command::ExternalAuthenticate(0x02, kEight), "0082000208" "1122334455667788"},
        {"key write in the clear", command::WritePlainKey(kTen, kKey),
         "80D400001A" "0018010001000F0303FF" "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"},
        {"secured key write", command::WriteKey(kRecord),
         "84D4000024" "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"},
        {"close DF", command::CloseDf(), "841C000004"},
        {"erase DF", command::EraseDf(0x01), "8480000104"},
        {"INITIALIZE FOR LOAD", command::InitializeForLoad(0x02, 0x01, 10000, kTerminal),
         "805000020B" "01" "00002710" "010203040506"},
        {"CREDIT FOR LOAD", command::CreditForLoad(kStamp, kFour), "805200000B" "20261213" "083059" "A1A2A3A4"},
        {"INITIALIZE FOR PURCHASE", command::InitializeForPurchase(0x01, 0x01, 1234, kTerminal),
         "805001010B" "01" "000004D2" "010203040506"},
        {"DEBIT FOR PURCHASE", command::DebitForPurchase(kFour, kStamp, kEight),
         "805401000F" "A1A2A3A4" "20261213" "083059" "11223344"},
        {"GET BALANCE", command::GetBalance(0x02), "805C000204"},
        {"PSAM derivation", command::PsamDerive(0x28, 0x17, kEight), "801A281708" "1122334455667788"},
        {"PSAM computation", command::PsamCompute(0x05, kFour, 4), "80FA050004" "A1A2A3A4"},
        {"purchase MAC1", command::PurchaseMac1(kPurchaseReply, 1234, 0x06, kStamp, kEight),
         "807000001C" "B1B2B3B4" "0007" "000004D2" "06" "20261213" "083059" "0200" "1122334455667788"},
        {"key export", command::ExportKey(0x0F, kEight),
         "80F6240F15" "0000000000000000" "1122334455667788" "84D4001124"},
    };
    for (const Case& c : cases) {
        // Every documented command must fit the command buffer.
        EXPECT_TRUE(c.built.Fits()) << c.name;
        // Only `Length()` bytes are encoded, so bytes past the command's end are not compared.
        EXPECT_EQ(platform::hex::Encode(c.built.Bytes(), static_cast<size_t>(c.built.Length())), c.hex) << c.name;
    }
}

// A command whose data would not fit the command buffer is marked, so that
// the exchange refuses it instead of sending it cut.
TEST(ApduBuilders, OverlongDataIsMarked) {
    uint8_t data[300] = {};
    // The boundary lies between 251 and 252 data bytes, which with the 5-byte header is 256 and
    // 257 bytes in all.
    EXPECT_FALSE(command::UpdateBinary(0, data, 252).Fits());
    EXPECT_TRUE(command::UpdateBinary(0, data, 251).Fits());
    EXPECT_FALSE(command::PsamCompute(0x00, data, 300).Fits());
}

}  // namespace
