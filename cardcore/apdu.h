// One command APDU as the card operations build it, and its reply. A
// command is written as the header bytes the card's documentation gives
// (CLA INS P1 P2 and Lc or Le, Lc counted by the caller), then its data
// pieces in order; apdu_builders.h draws each command's layout once, beside
// the code that builds it. The exchange is the reader session's
// (reader_session.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace tessera {

// Command and reply buffers of the card operations.
constexpr int kApduBuffer = 256;

class Apdu {
public:
    Apdu() = default;
    Apdu(std::initializer_list<uint8_t> header) { Add(header); }

    Apdu& Add(std::initializer_list<uint8_t> bytes);
    Apdu& Add(const uint8_t* bytes, int n);
    // Four bytes, most significant first (amounts, balances).
    Apdu& Add32(uint32_t value);

    uint8_t* Bytes() { return bytes_; }
    const uint8_t* Bytes() const { return bytes_; }
    int Length() const { return length_; }
    // False when more was added than the buffer holds (nothing is sent then).
    bool Fits() const { return fits_; }

private:
    uint8_t bytes_[kApduBuffer] = {};
    int length_ = 0;
    bool fits_ = true;
};

// A reply: data, then SW1 SW2; `length` counts both.
struct Reply {
    uint8_t bytes[kApduBuffer] = {};
    int length = 0;

    int DataLength() const { return length >= 2 ? length - 2 : 0; }
    const uint8_t* Data() const { return bytes; }
};

// Big-endian 32-bit value of four reply bytes.
inline uint32_t Read32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace tessera
