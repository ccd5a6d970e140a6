#include "cardcore/apdu_builders.h"

namespace tessera::command {

namespace {
uint8_t High(int value) { return static_cast<uint8_t>(value / 256); }
uint8_t Low(int value) { return static_cast<uint8_t>(value % 256); }
}  // namespace

Apdu GetResponse(uint8_t n) { return Apdu{0x00, 0xC0, 0x00, 0x00, n}; }

Apdu SelectFile(uint16_t fid) { return Apdu{0x00, 0xA4, 0x00, 0x00, 0x02, High(fid), Low(fid)}; }

Apdu SelectEf(uint16_t fid) { return Apdu{0x00, 0xA4, 0x02, 0x00, 0x02, High(fid), Low(fid)}; }

Apdu GetChallenge(uint8_t n) { return Apdu{0x00, 0x84, 0x00, 0x00, n}; }

Apdu ReadBinary(int offset, int n) {
    return Apdu{0x00, 0xB0, High(offset), Low(offset), static_cast<uint8_t>(n)};
}

Apdu UpdateBinary(int offset, const uint8_t* data, int n) {
    Apdu update{0x00, 0xD6, High(offset), Low(offset), static_cast<uint8_t>(n)};
    update.Add(data, n);
    return update;
}

Apdu Verify(const uint8_t* pin, int n) {
    Apdu verify{0x00, 0x20, 0x00, 0x00, static_cast<uint8_t>(n)};
    verify.Add(pin, n);
    return verify;
}

Apdu ExternalAuthenticate(uint8_t cardKeyId, const uint8_t cryptogram[8]) {
    Apdu authenticate{0x00, 0x82, 0x00, cardKeyId, 0x08};
    authenticate.Add(cryptogram, 8);
    return authenticate;
}

Apdu WritePlainKey(const uint8_t attributes[10], const uint8_t key[16]) {
    Apdu write{0x80, 0xD4, 0x00, 0x00, 0x1A};
    write.Add(attributes, 10).Add(key, 16);
    return write;
}

Apdu WriteKey(const uint8_t enciphered[32]) {
    Apdu write{0x84, 0xD4, 0x00, 0x00, 0x24};
    write.Add(enciphered, 32);
    return write;
}

Apdu CloseDf() { return Apdu{0x84, 0x1C, 0x00, 0x00, 0x04}; }

Apdu EraseDf(uint8_t p2) { return Apdu{0x84, 0x80, 0x00, p2, 0x04}; }

Apdu InitializeForLoad(uint8_t purse, uint8_t keyIndex, uint32_t amount, const uint8_t terminal[6]) {
    Apdu initialize{0x80, 0x50, 0x00, purse, 0x0B, keyIndex};
    initialize.Add32(amount).Add(terminal, 6);
    return initialize;
}

Apdu CreditForLoad(const Stamp& stamp, const uint8_t mac2[4]) {
    Apdu credit{0x80, 0x52, 0x00, 0x00, 0x0B};
    credit.Add(stamp.date, 4).Add(stamp.time, 3).Add(mac2, 4);
    return credit;
}

Apdu InitializeForPurchase(uint8_t purse, uint8_t keyIndex, uint32_t amount, const uint8_t terminal[6]) {
    Apdu initialize{0x80, 0x50, 0x01, purse, 0x0B, keyIndex};
    initialize.Add32(amount).Add(terminal, 6);
    return initialize;
}

Apdu DebitForPurchase(const uint8_t transaction[4], const Stamp& stamp, const uint8_t mac1[4]) {
    Apdu debit{0x80, 0x54, 0x01, 0x00, 0x0F};
    debit.Add(transaction, 4).Add(stamp.date, 4).Add(stamp.time, 3).Add(mac1, 4);
    return debit;
}

Apdu GetBalance(uint8_t purse) { return Apdu{0x80, 0x5C, 0x00, purse, 0x04}; }

Apdu PsamDerive(uint8_t usage, uint8_t index, const uint8_t data[8]) {
    Apdu derive{0x80, 0x1A, usage, index, 0x08};
    derive.Add(data, 8);
    return derive;
}

Apdu PsamCompute(uint8_t p1, const uint8_t* data, int length) {
    Apdu compute{0x80, 0xFA, p1, 0x00, static_cast<uint8_t>(length)};
    compute.Add(data, length);
    return compute;
}

Apdu PurchaseMac1(const uint8_t* purchase, uint32_t amount, uint8_t type, const Stamp& stamp,
                  const uint8_t diversification[8]) {
    Apdu mac1{0x80, 0x70, 0x00, 0x00, 0x1C};
    mac1.Add(purchase + 11, 4).Add(purchase + 4, 2).Add32(amount).Add({type});
    mac1.Add(stamp.date, 4).Add(stamp.time, 3).Add(purchase + 9, 2).Add(diversification, 8);
    return mac1;
}

Apdu ExportKey(uint8_t keyId, const uint8_t diversification[8]) {
    Apdu exportKey{0x80, 0xF6, 0x24, keyId, 0x15};
    const uint8_t zeros[8] = {};
    exportKey.Add(zeros, 8).Add(diversification, 8).Add({0x84, 0xD4, 0x00, 0x11, 0x24});
    return exportKey;
}

}  // namespace tessera::command
