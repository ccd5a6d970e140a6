// What every fuzz target shares: the entry point's declaration, a reader that
// takes values from the front of the input (0 once it is used up, so every
// input is valid), and a check that stops the run when a property breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A broken property is a finding like a sanitizer report: print it and abort.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Remaining() const { return size_ - used_; }
    bool Empty() const { return used_ == size_; }

    uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
    bool Bool() { return (Byte() & 1) != 0; }
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | uint32_t{U16()} << 16;
    }
    // A value in [low, high], spread over as many input bytes as the range needs.
    int Int(int low, int high) {
        const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(high) - low);
        uint32_t raw = 0;
        if (span <= 0xFF) {
            raw = Byte();
        } else if (span <= 0xFFFF) {
            raw = U16();
        } else {
            raw = U32();
        }
        const uint64_t offset = span == 0xFFFFFFFFu ? raw : raw % (uint64_t{span} + 1);
        return static_cast<int>(low + static_cast<int64_t>(offset));
    }
    // One of the values of a table.
    template <typename T, size_t N>
    const T& Pick(const T (&table)[N]) {
        return table[Int(0, static_cast<int>(N) - 1)];
    }
    // Up to `count` bytes (fewer when the input ends).
    std::vector<uint8_t> Bytes(size_t count) {
        const size_t n = count < Remaining() ? count : Remaining();
        std::vector<uint8_t> out(data_ + used_, data_ + used_ + n);
        used_ += n;
        return out;
    }
    // A length byte, then that many bytes as text (it may hold any byte, NUL too).
    std::string ShortText() {
        const std::vector<uint8_t> bytes = Bytes(Byte());
        return std::string(bytes.begin(), bytes.end());
    }
    // Whatever is left.
    std::vector<uint8_t> Rest() { return Bytes(Remaining()); }
    std::string RestText() {
        const std::vector<uint8_t> bytes = Rest();
        return std::string(bytes.begin(), bytes.end());
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

}  // namespace fuzz
