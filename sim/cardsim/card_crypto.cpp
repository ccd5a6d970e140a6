#include "sim/cardsim/card_crypto.h"

#include <cstring>

#include "sim/desalgo/des_core.h"

namespace cardsim::crypto {

Bytes DeriveKey(const Bytes& master, const uint8_t data[8]) {
    uint8_t inverse[8];
    for (int i = 0; i < 8; ++i) inverse[i] = static_cast<uint8_t>(~data[i]);
    Bytes key(16);
    des::TripleEncrypt(master.data(), data, key.data());
    des::TripleEncrypt(master.data(), inverse, key.data() + 8);
    return key;
}

Bytes EncryptBlocks(const Bytes& key, const uint8_t* data, size_t length) {
    Bytes out(length);
    for (size_t at = 0; at + 8 <= length; at += 8) des::TripleEncrypt(key.data(), data + at, out.data() + at);
    return out;
}

void MacNoPadding(const Bytes& key, const uint8_t iv[8], const uint8_t* data, size_t length, uint8_t mac[4]) {
    uint8_t chain[8];
    std::memcpy(chain, iv, 8);
    for (size_t at = 0; at < length; at += 8) {
        for (int i = 0; i < 8; ++i) chain[i] ^= data[at + static_cast<size_t>(i)];
        const bool last = at + 8 >= length;
        if (last && key.size() == 16) {
            des::TripleEncrypt(key.data(), chain, chain);
        } else {
            des::EncryptBlock(key.data(), chain, chain);
        }
    }
    std::memcpy(mac, chain, 4);
}

Bytes DecryptBlocks(const Bytes& key, const uint8_t* data, size_t length) {
    Bytes out(length);
    for (size_t at = 0; at + 8 <= length; at += 8) {
        if (key.size() == 16) {
            des::TripleDecrypt(key.data(), data + at, out.data() + at);
        } else {
            des::DecryptBlock(key.data(), data + at, out.data() + at);
        }
    }
    return out;
}

Bytes Mac8(const Bytes& key, const Bytes& data) {
    Bytes mac(4);
    des::Mac(key.data(), 8, nullptr, data.data(), data.size(), mac.data());
    return mac;
}

Bytes FoldKey(const Bytes& key) {
    Bytes out(8);
    for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(key[i] ^ key[i + 8]);
    return out;
}

uint8_t* Cryptogram(const Bytes& key, const uint8_t challenge[8], uint8_t out[8]) {
    des::TripleEncrypt(key.data(), challenge, out);
    return out;
}

bool ComputeLineMac(int scheme, const Bytes& lineKey, const uint8_t challenge[8], const uint8_t* data, size_t length,
                    LineMac& out) {
    if (lineKey.size() != 16) return false;
    if (scheme == 1) {
        out.dataKey.assign(8, 0);
        des::TripleEncrypt(lineKey.data(), challenge, out.dataKey.data());
        des::Mac(out.dataKey.data(), 8, nullptr, data, length, out.mac);
        return true;
    }
    if (scheme == 2) {
        out.dataKey = lineKey;
        des::Mac(lineKey.data(), 16, challenge, data, length, out.mac);
        return true;
    }
    return false;
}

}  // namespace cardsim::crypto
