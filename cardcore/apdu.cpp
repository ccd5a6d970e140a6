#include "cardcore/apdu.h"

#include <cstring>

#include "cardcore/result_codes.h"
#include "cardcore/session.h"

namespace tessera {

Apdu& Apdu::Add(std::initializer_list<uint8_t> bytes) { return Add(bytes.begin(), static_cast<int>(bytes.size())); }

Apdu& Apdu::Add(const uint8_t* bytes, int n) {
    if (n < 0 || n > kApduBuffer - length_) {
        fits_ = false;
        return *this;
    }
    if (n > 0) std::memcpy(bytes_ + length_, bytes, static_cast<size_t>(n));
    length_ += n;
    return *this;
}

Apdu& Apdu::Add32(uint32_t value) {
    return Add({static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value)});
}

int32_t Exchange(DcHandle handle, int slot, Apdu& command, Reply& reply) {
    if (!command.Fits()) return kTooLong;
    return SendApdu(handle, slot, command.Bytes(), command.Length(), reply.bytes, &reply.length);
}

int32_t Exchange(DcHandle handle, int slot, Apdu& command) {
    Reply reply;
    return Exchange(handle, slot, command, reply);
}

int32_t ExchangeFor(DcHandle handle, int slot, Apdu& command, Reply& reply, int n) {
    const int32_t result = Exchange(handle, slot, command, reply);
    if (result == kOk && reply.DataLength() < n) return kReaderFailed;
    return result;
}

}  // namespace tessera
