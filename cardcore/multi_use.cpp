#include "cardcore/multi_use.h"

#include <cstdio>
#include <cstring>

#include "cardcore/apdu_builders.h"
#include "cardcore/bcd_text.h"
#include "cardcore/iso_commands.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/status_words.h"

namespace tessera {

namespace {

constexpr uint16_t kMultiUseFile = 0x0005;
constexpr uint16_t kSamIdFile = 0x0015;
constexpr int kMaxPinBytes = 8;

struct Pin {
    uint8_t bytes[kMaxPinBytes];
    int length = 0;
};

// Even-length hex text of at most 16 characters; checked before the card
// is powered.
int32_t ParsePin(const char* text, Pin& pin) {
    if (text == nullptr) return kBadText;
    const size_t length = std::strlen(text);
    if (length > 2 * kMaxPinBytes) return kTooLong;
    pin.length = static_cast<int>(length / 2);
    return HexToBytes(text, pin.length, pin.bytes);
}

// VERIFY to the contact card.
int32_t VerifyHexPin(DcHandle handle, int slot, const Pin& pin) {
    Apdu verify = command::Verify(pin.bytes, pin.length);
    return Exchange(handle, slot, verify);
}

// A refused PIN: wrong (63Cx), blocked (6983) or unusable (6984). Tessera's
// own codes are negative, never one of these.
bool IsPinRefusal(int32_t status) {
    if (status < 0) return false;
    const auto word = static_cast<uint16_t>(status);
    return card::Matches(word, card::sw::kTriesLeft) || word == card::sw::kBlocked ||
           word == card::sw::kDataInvalidated;
}

// One pass of the read; `pinRefused` tells whether VERIFY was refused.
int32_t ReadMultiUse(DcHandle handle, const Pin& pin, char* number1, char* number2, int32_t* count,
                     bool& pinRefused) {
    pinRefused = false;
    const int slot = State().psamSlot;
    int32_t result = PowerOnSlot(handle, slot, nullptr, nullptr);
    if (result == kOk) result = SelectEf(handle, slot, kMultiUseFile);
    if (result != kOk) return result;
    result = VerifyHexPin(handle, slot, pin);
    if (result != kOk) {
        pinRefused = IsPinRefusal(result);
        return result;
    }
    // number (4) | number (4) | counter (4)
    Apdu read = command::ReadBinary(0, 12);
    Reply reply;
    result = ExchangeFor(handle, slot, read, reply, 12);
    if (result != kOk) return result;
    *count = static_cast<int32_t>(Read32(reply.Data() + 8));
    DigitsFromBcd(reply.Data(), 4, number1);
    DigitsFromBcd(reply.Data() + 4, 4, number2);
    return kOk;
}

}  // namespace

int32_t GetMultiUseInfo(DcHandle handle, const char* pinText, char* number1, char* number2, int32_t* count) {
    if (number1 == nullptr || number2 == nullptr || count == nullptr) return kNullArgument;
    Pin pin;
    const int32_t parsed = ParsePin(pinText, pin);
    if (parsed != kOk) return parsed;
    bool pinRefused = false;
    const int32_t result = ReadMultiUse(handle, pin, number1, number2, count, pinRefused);
    // One more try for a card that did not answer well; never a second
    // VERIFY after a refused PIN, which would burn another try.
    if (result == kOk || pinRefused) return result;
    return ReadMultiUse(handle, pin, number1, number2, count, pinRefused);
}

int32_t SetMultiUseCount(DcHandle handle, const char* pinText, int32_t count) {
    Pin pin;
    const int32_t parsed = ParsePin(pinText, pin);
    if (parsed != kOk) return parsed;
    if (count < 0 || count > 0xFFFF) return kOutOfRange;  // the command carries 16 bits
    const int slot = State().psamSlot;
    int32_t result = PowerOnSlot(handle, slot, nullptr, nullptr);
    if (result == kOk) result = VerifyHexPin(handle, slot, pin);
    if (result == kOk) result = SelectEf(handle, slot, kMultiUseFile);
    if (result != kOk) return result;
    // The counter at offset 8: 00 00 | counter (16 bits)
    const uint8_t counter[4] = {0x00, 0x00, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    Apdu update = command::UpdateBinary(8, counter, 4);
    return Exchange(handle, slot, update);
}

int32_t GetSamId(DcHandle handle, char* number, char* code) {
    if (number == nullptr || code == nullptr) return kNullArgument;
    const int slot = State().psamSlot;
    int32_t result = PowerOnSlot(handle, slot, nullptr, nullptr);
    if (result == kOk) result = SelectFile(handle, slot, 0x3F00);
    if (result == kOk) result = SelectEf(handle, slot, kSamIdFile);
    if (result != kOk) return result;
    // code | number (4, BCD)
    Apdu read = command::ReadBinary(0, 5);
    Reply reply;
    result = ExchangeFor(handle, slot, read, reply, 5);
    if (result != kOk) return result;
    std::snprintf(code, 3, "%02x", reply.Data()[0]);
    return DigitsFromBcd(reply.Data() + 1, 4, number);
}

}  // namespace tessera
