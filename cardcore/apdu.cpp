#include "cardcore/apdu.h"

#include <cstring>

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

}  // namespace tessera
