// OpenSSL's DES as an oracle for the tests: expected bytes computed outside
// the project's own DES. Tests that include this link OpenSSL::Crypto.
#pragma once

#include <openssl/des.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace openssl_des {

using Bytes = std::vector<uint8_t>;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// OpenSSL's block type is a non-const array; work on copies.
inline DES_key_schedule Schedule(const uint8_t* key) {
    DES_cblock k;
    std::memcpy(k, key, 8);
    DES_key_schedule ks;
    DES_set_key_unchecked(&k, &ks);
    return ks;
}

// Single DES of each 8-byte block under an 8-byte key.
inline Bytes Des(const Bytes& key, const Bytes& in, bool encrypt) {
    DES_key_schedule ks = Schedule(key.data());
    Bytes out(in.size());
    for (size_t at = 0; at + 8 <= in.size(); at += 8) {
        DES_cblock block;
        std::memcpy(block, in.data() + at, 8);
        DES_ecb_encrypt(&block, &block, &ks, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out.data() + at, block, 8);
    }
    return out;
}

// Two-key triple DES (K1, K2, K1) of each 8-byte block.
inline Bytes Triple(const Bytes& key, const Bytes& in, bool encrypt) {
    DES_key_schedule k1 = Schedule(key.data());
    DES_key_schedule k2 = Schedule(key.data() + 8);
    Bytes out(in.size());
    for (size_t at = 0; at + 8 <= in.size(); at += 8) {
        DES_cblock block;
        std::memcpy(block, in.data() + at, 8);
        DES_ecb3_encrypt(&block, &block, &k1, &k2, &k1, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out.data() + at, block, 8);
    }
    return out;
}

// The line-protection MAC: 80 00.. padding, DES-CBC from the start value
// (none: zeros) under the first 8 key bytes; a 16-byte key ends with D(K2),
// E(K1) on the last block. The first 4 bytes.
inline Bytes Mac(const Bytes& key, const uint8_t* start, const Bytes& data) {
    Bytes padded = data;
    padded.push_back(0x80);
    while (padded.size() % 8 != 0) padded.push_back(0x00);
    DES_key_schedule k1 = Schedule(key.data());
    DES_cblock chain = {};
    if (start != nullptr) std::memcpy(chain, start, 8);
    Bytes cbc(padded.size());
    DES_ncbc_encrypt(padded.data(), cbc.data(), static_cast<long>(padded.size()), &k1, &chain, DES_ENCRYPT);
    DES_cblock last;
    std::memcpy(last, cbc.data() + cbc.size() - 8, 8);
    if (key.size() == 16) {
        DES_key_schedule k2 = Schedule(key.data() + 8);
        DES_ecb_encrypt(&last, &last, &k2, DES_DECRYPT);
        DES_ecb_encrypt(&last, &last, &k1, DES_ENCRYPT);
    }
    return Bytes(last, last + 4);
}

inline Bytes Mac(const Bytes& key, const Bytes& start, const Bytes& data) {
    return Mac(key, start.empty() ? nullptr : start.data(), data);
}

#pragma GCC diagnostic pop

}  // namespace openssl_des
