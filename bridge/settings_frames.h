// Small helpers of the settings methods: one request frame out, its reply's
// payload in, BCD and bounded texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/tgate.h"

namespace bridge {

// A reply: the bytes read (count > 0) or the exchange's negative code.
struct Reply {
    int count = 0;
    std::vector<uint8_t> bytes;  // the reply buffer, as long as the capacity asked for

    bool Ok() const { return count > 0; }
    // Byte `i` of the reply, 0 beyond what the buffer holds.
    uint8_t At(size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
    // The length field (command and payload).
    int LengthField() const { return At(2) | (At(3) << 8); }
    // The payload: length field - 1 bytes from byte 5, but never more than
    // the bytes received or the buffer holds.
    std::vector<uint8_t> Payload() const;
};

// Sends `command` with `payload` and reads a reply of up to `replyLength`
// bytes: `expected` -1 means the command XOR 0x80.
Reply Request(Tgate& gate, uint8_t command, const std::vector<uint8_t>& payload, int replyLength, int timeout = 1000,
              int tries = 3, int expected = -1);

// Packed BCD of 0-99; false for anything else.
bool Bcd(long value, uint8_t* out);

// The first `width` characters of `text`, zero-padded to `width` bytes.
std::vector<uint8_t> Field(const std::string& text, size_t width, uint8_t fill = 0);
// The characters of `text`, at most `limit`.
std::vector<uint8_t> Characters(const std::string& text, size_t limit);

}  // namespace bridge
