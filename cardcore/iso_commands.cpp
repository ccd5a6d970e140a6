#include "cardcore/iso_commands.h"

#include <algorithm>
#include <cstring>

#include "cardcore/apdu_builders.h"
#include "cardcore/bcd_text.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/status_words.h"

namespace tessera {

int32_t SelectFile(DcHandle handle, int slot, uint16_t fid) {
    Apdu select = command::SelectFile(fid);
    return Exchange(handle, slot, select);
}

int32_t SelectEf(DcHandle handle, int slot, uint16_t fid) {
    Apdu select = command::SelectEf(fid);
    return Exchange(handle, slot, select);
}

int32_t GetChallenge(DcHandle handle, int slot, uint8_t* out, int n) {
    Apdu challenge = command::GetChallenge(static_cast<uint8_t>(n));
    Reply reply;
    const int32_t result = ExchangeFor(handle, slot, challenge, reply, n);
    if (result == kOk) std::memcpy(out, reply.Data(), static_cast<size_t>(n));
    return result;
}

int32_t ReadBinary(DcHandle handle, int slot, int offset, int n, uint8_t* out, int* received) {
    if (received) *received = 0;
    if (n < 0 || n > kMaxRead) return kTooLong;
    Apdu read = command::ReadBinary(offset, n);
    Reply reply;
    const int32_t result = Exchange(handle, slot, read, reply);
    // What arrived is handed over even when the read failed, never more.
    const int count = std::min(n, reply.DataLength());
    if (count > 0) std::memcpy(out, reply.Data(), static_cast<size_t>(count));
    if (received) *received = count;
    return result;
}

int32_t UpdateBinary(DcHandle handle, int offset, int n, const uint8_t* data) {
    if (n < 0 || n > kMaxWrite) return kTooLong;
    Apdu update = command::UpdateBinary(offset, data, n);
    return Exchange(handle, kUserCard, update);
}

int32_t VerifyPin(DcHandle handle, const char* pin) {
    if (pin == nullptr) return kBadText;
    const size_t length = std::strlen(pin);
    if (pin[0] != '0' && (length < 4 || length > 16)) return kTooLong;
    // A PIN starting with 0 may be shorter than 4, never longer than 16.
    if (length > 16) return kTooLong;
    const int n = static_cast<int>(length / 2);
    uint8_t packed[8];
    const int32_t result = PackBcd(pin, n, packed);
    if (result != kOk) return result;
    Apdu verify = command::Verify(packed, n);
    return Exchange(handle, kUserCard, verify);
}

int32_t GetCardType(DcHandle handle, int32_t* type) {
    const int32_t selected = SelectFile(handle, kUserCard, 0x3F00);
    if (selected == card::sw::kConditionsNotSatisfied || selected == card::sw::kUnknownInstruction) {
        *type = 2;
        return kOk;
    }
    if (selected != kOk) return SignExtend16(selected);
    *type = SelectEf(handle, kUserCard, 0xEF06) == kOk ? 1 : 2;
    return kOk;
}

}  // namespace tessera
