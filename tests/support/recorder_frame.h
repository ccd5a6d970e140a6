// The recorder frame as the tests write it, built here on its own so that a
// fault in the bridge's frame code (bridge/link/frame.cpp), which the
// simulators use too, cannot hide behind the same fault in the expectation:
//   D5 D5 | N (16-bit LE: command + payload) | command | payload |
//   sum (16-bit LE of those N bytes, carries dropped) | 0D 0A
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

inline std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& payload = {}) {
    const size_t n = payload.size() + 1;
    std::vector<uint8_t> frame = {0xD5, 0xD5, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), command};
    frame.insert(frame.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (size_t i = 4; i < frame.size(); ++i) sum += frame[i];
    frame.insert(frame.end(), {static_cast<uint8_t>(sum & 0xFF), static_cast<uint8_t>((sum >> 8) & 0xFF), 0x0D, 0x0A});
    return frame;
}

}  // namespace testing_support
