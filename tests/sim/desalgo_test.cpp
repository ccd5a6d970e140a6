// The DES engine and the DesAlgo C functions: published known answers,
// OpenSSL's DES as an oracle on random keys, blocks and MAC inputs, the MAC
// lengths the card code passes, argument refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cardcore/desalgo.h"
#include "sim/desalgo/des_core.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/openssl_des.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testing_support::HexBytes;
using testing_support::HexText;

// Each byte keeps the low eight bits of one generator output; the seeds below are fixed, so every
// run draws the same keys and blocks, and n = 0 gives an empty vector.
Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// ---- OpenSSL's DES, the oracle ------------------------------------------

// One 8-byte block.
Bytes OracleDes(const Bytes& key, const Bytes& in, bool encrypt) {
    // Only the first eight bytes of in reach the oracle, so callers must pass at least one full
    // block.
    return openssl_des::Des(key, Bytes(in.begin(), in.begin() + 8), encrypt);
}
// Same as OracleDes, but with a 16-byte key handed to openssl_des::Triple, matching the two-key
// form the engine's TripleEncrypt and TripleDecrypt take.
Bytes OracleTriple(const Bytes& key, const Bytes& in, bool encrypt) {
    return openssl_des::Triple(key, Bytes(in.begin(), in.begin() + 8), encrypt);
}
// The start value goes through as given, null included, so each test hands the oracle exactly what
// it gave the engine or GetMAC.
Bytes OracleMac(const Bytes& key, const uint8_t* iv, const Bytes& data) { return openssl_des::Mac(key, iv, data); }

// ---- Known answers ------------------------------------------------------

struct KnownAnswer {
    // The digit count alone picks the branch in the test: 16 digits decode to 8 bytes and go
    // through the single DES calls; 32 decode to 16 and go through the triple ones.
    const char* key;  // 16 hex digits: single DES; 32: two-key triple DES
    const char* plain;
    const char* cipher;
};

// Every row is checked four ways: engine and exported function, each encrypting and decrypting.
const KnownAnswer kKnownAnswers[] = {
    // FIPS 81, appendix B (and the NBS validation example): "Now is t".
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    // NIST SP 800-17, table 1 (variable plaintext known answer test).
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    // NIST SP 800-17, table 2 (variable key known answer test).
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    // NIST SP 800-17, table 3 (permutation operation) and table 4
    // (substitution table) known answer tests.
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    // NIST SP 800-20 (TDEA known answer tests with K1 = K2 = K3, which two-key
    // triple DES with K1 = K2 reproduces).
    {"01010101010101010101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"80010101010101018001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    // Two-key triple DES with distinct halves: the zero block gives this
    // key's commonly published key check value (08D7B4); both rows were
    // also confirmed with OpenSSL's DES-EDE-ECB.
    {"0123456789ABCDEFFEDCBA9876543210", "0000000000000000", "08D7B4FB629D0885"},
    {"0123456789ABCDEFFEDCBA9876543210", "0123456789ABCDE7", "7F1D0A77826B8AFF"},
};

// Exported functions take 1 to encrypt and 0 to decrypt and return 0 on success; the engine
// functions return nothing, so only their output is compared.
TEST(DesKnownAnswer, EngineAndExportsBothWays) {
    for (const KnownAnswer& row : kKnownAnswers) {
        SCOPED_TRACE(std::string(row.key) + " " + row.plain);
        Bytes key = HexBytes(row.key);
        Bytes plain = HexBytes(row.plain);
        const std::string cipher = row.cipher;
        Bytes out(8);
        Bytes back(8);
        // Only 8- and 32-hex-digit keys appear in the table, so anything not 8 bytes long is
        // treated as a 16-byte triple key.
        if (key.size() == 8) {
            des::EncryptBlock(key.data(), plain.data(), out.data());
            des::DecryptBlock(key.data(), out.data(), back.data());
            EXPECT_EQ(HexText(out), cipher);
            EXPECT_EQ(back, plain);
            // The exported decrypt starts from the published cipher text rather than from out, so
            // a wrong encrypt result cannot hide a wrong decrypt.
            Bytes c = HexBytes(cipher);
            EXPECT_EQ(SingleDES(plain.data(), key.data(), out.data(), 1), 0);
            EXPECT_EQ(HexText(out), cipher);
            EXPECT_EQ(SingleDES(c.data(), key.data(), back.data(), 0), 0);
            EXPECT_EQ(back, plain);
        } else {
            des::TripleEncrypt(key.data(), plain.data(), out.data());
            des::TripleDecrypt(key.data(), out.data(), back.data());
            EXPECT_EQ(HexText(out), cipher);
            EXPECT_EQ(back, plain);
            Bytes c = HexBytes(cipher);
            EXPECT_EQ(TrippleDES(plain.data(), key.data(), out.data(), 1), 0);
            EXPECT_EQ(HexText(out), cipher);
            EXPECT_EQ(TrippleDES(c.data(), key.data(), back.data(), 0), 0);
            EXPECT_EQ(back, plain);
        }
    }
}

// ---- OpenSSL oracle -----------------------------------------------------

TEST(DesOracle, RandomBlocksAndKeys) {
    // Each round uses a fresh 8-byte key, a fresh 16-byte key and a fresh block; the trace prints
    // the triple key and block of a failing round.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 200; ++i) {
        const Bytes key8 = RandomBytes(rng, 8);
        const Bytes key16 = RandomBytes(rng, 16);
        Bytes block = RandomBytes(rng, 8);
        SCOPED_TRACE(HexText(key16) + " " + HexText(block));
        Bytes out(8);

        des::EncryptBlock(key8.data(), block.data(), out.data());
        EXPECT_EQ(out, OracleDes(key8, block, true));
        // Decryption is applied to the random block itself, not to a cipher text, so it must match
        // the oracle on arbitrary input too.
        des::DecryptBlock(key8.data(), block.data(), out.data());
        EXPECT_EQ(out, OracleDes(key8, block, false));
        des::TripleEncrypt(key16.data(), block.data(), out.data());
        EXPECT_EQ(out, OracleTriple(key16, block, true));
        des::TripleDecrypt(key16.data(), block.data(), out.data());
        EXPECT_EQ(out, OracleTriple(key16, block, false));

        // The exported functions, in place (input and output one buffer).
        Bytes inPlace = block;
        // Input and output share one buffer, so the export must take the whole block in before
        // writing any of it; the comparison with the oracle catches an early overwrite.
        TrippleDES(inPlace.data(), const_cast<uint8_t*>(key16.data()), inPlace.data(), 1);
        EXPECT_EQ(inPlace, OracleTriple(key16, block, true));
        inPlace = block;
        SingleDES(inPlace.data(), const_cast<uint8_t*>(key8.data()), inPlace.data(), 0);
        EXPECT_EQ(inPlace, OracleDes(key8, block, false));
    }
}

TEST(DesOracle, RandomMacs) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        // Even rounds use 16-byte keys and odd rounds 8-byte keys; des::Mac is told the length,
        // not a key kind.
        const Bytes key = RandomBytes(rng, i % 2 == 0 ? 16 : 8);
        // rng() % 41 yields lengths 0 to 40, so empty data, exact multiples of eight and partial
        // last blocks all occur.
        const Bytes data = RandomBytes(rng, rng() % 41);  // 0..40 bytes, block multiples included
        const Bytes iv = RandomBytes(rng, 8);
        // Every third round passes a null start value, which the oracle receives as null as well.
        const uint8_t* start = i % 3 == 0 ? nullptr : iv.data();
        SCOPED_TRACE(HexText(key) + " " + HexText(data) + (start ? " iv " + HexText(iv) : ""));
        uint8_t mac[4];
        des::Mac(key.data(), key.size(), start, data.data(), data.size(), mac);
        EXPECT_EQ(Bytes(mac, mac + 4), OracleMac(key, start, data));
    }
}

// ---- GetMAC as the card code calls it -----------------------------------

TEST(GetMac, CallerLengthsStartValuesAndKeyKinds) {
    std::mt19937 rng(99);
    const Bytes key16 = RandomBytes(rng, 16);
    // The start values in use: zeros, or a 4-byte card challenge and zeros.
    Bytes challenge = RandomBytes(rng, 4);
    challenge.resize(8, 0x00);
    for (int length : {5, 15, 18, 37}) {
        const Bytes data = RandomBytes(rng, static_cast<size_t>(length));
        for (int keyKind : {1, 2}) {
            // Key kind 1 takes the first 8 bytes of the same random key; kind 2 takes all 16.
            const Bytes key(key16.begin(), key16.begin() + (keyKind == 2 ? 16 : 8));
            for (bool withIv : {false, true}) {
                SCOPED_TRACE("length " + std::to_string(length) + " keyKind " + std::to_string(keyKind) +
                             (withIv ? " with start value" : ""));
                // GetMAC must write exactly four bytes; the trailing eight 0xA5 bytes show any
                // write past them.
                Bytes buffer(12, 0xA5);  // the MAC, then bytes the caller still uses
                Bytes input = data;
                Bytes iv = challenge;
                const int rc = GetMAC(buffer.data(), const_cast<uint8_t*>(key.data()), keyKind, input.data(),
                                      length, withIv ? 1 : 0, withIv ? iv.data() : nullptr);
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4),
                          OracleMac(key, withIv ? challenge.data() : nullptr, data));
                EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.end()), Bytes(8, 0xA5));
                // GetMAC must leave both the data and the start value unchanged.
                EXPECT_EQ(input, data);
                EXPECT_EQ(iv, challenge);
            }
        }
    }
}

// With the flag at 0 the start value pointer is ignored, so a buffer of 0xFF bytes gives the same
// MAC as a null pointer, and both match the oracle with no start value.
TEST(GetMac, StartValueIgnoredUnlessFlagged) {
    Bytes key(16, 0x31);
    Bytes data = {1, 2, 3, 4, 5};
    Bytes iv(8, 0xFF);
    uint8_t withZeros[4];
    uint8_t flagZero[4];
    ASSERT_EQ(GetMAC(withZeros, key.data(), 2, data.data(), 5, 0, nullptr), 0);
    ASSERT_EQ(GetMAC(flagZero, key.data(), 2, data.data(), 5, 0, iv.data()), 0);
    EXPECT_EQ(HexText(withZeros, 4), HexText(flagZero, 4));
    EXPECT_EQ(HexText(withZeros, 4), HexText(OracleMac(key, nullptr, data)));
}

TEST(DesAlgoExports, RefusedArgumentsWriteNothing) {
    uint8_t key[16] = {};
    uint8_t in[8] = {};
    uint8_t out[8];
    // The lambdas capture out by reference, so the reset inside the loop reaches the buffer each
    // call writes to.
    const std::pair<const char*, std::function<int()>> cases[] = {
        {"TrippleDES null input", [&] { return TrippleDES(nullptr, key, out, 1); }},
        {"TrippleDES null key", [&] { return TrippleDES(in, nullptr, out, 1); }},
        {"TrippleDES null output", [&] { return TrippleDES(in, key, nullptr, 0); }},
        {"TrippleDES mode 2", [&] { return TrippleDES(in, key, out, 2); }},
        {"SingleDES null input", [&] { return SingleDES(nullptr, key, out, 1); }},
        {"SingleDES null key", [&] { return SingleDES(in, nullptr, out, 0); }},
        {"SingleDES null output", [&] { return SingleDES(in, key, nullptr, 1); }},
        {"SingleDES mode -1", [&] { return SingleDES(in, key, out, -1); }},
        {"GetMAC null mac", [&] { return GetMAC(nullptr, key, 2, in, 8, 0, nullptr); }},
        {"GetMAC null key", [&] { return GetMAC(out, nullptr, 2, in, 8, 0, nullptr); }},
        {"GetMAC null data", [&] { return GetMAC(out, key, 2, nullptr, 8, 0, nullptr); }},
        {"GetMAC negative length", [&] { return GetMAC(out, key, 2, in, -1, 0, nullptr); }},
        {"GetMAC key kind 3", [&] { return GetMAC(out, key, 3, in, 8, 0, nullptr); }},
        {"GetMAC flagged null start value", [&] { return GetMAC(out, key, 1, in, 8, 1, nullptr); }},
    };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        // Filling out with 0x5A before each call makes any partial write by a refused call
        // visible.
        std::memset(out, 0x5A, sizeof out);
        // Every refusal must return -1.
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(HexText(out, 8), "5A5A5A5A5A5A5A5A");
    }
}

}  // namespace
