// Helpers shared by all record line decoders.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "bridge/decode/decoder_util.h"
#include "bridge/decode/decoders.h"

namespace bridge {
namespace decoder_util {

void AppendFormat(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // A second copy of the arguments is kept because the first vsnprintf uses up `args`, and the
    // retry for long output needs them again.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Output under 256 bytes is taken from the stack buffer; longer output is formatted again into
    // a heap buffer of size + 1. A negative size (format error) or zero appends nothing.
    if (size > 0 && static_cast<size_t>(size) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(size));
    } else if (size > 0) {
        std::vector<char> large(static_cast<size_t>(size) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        out.append(large.data(), static_cast<size_t>(size));
    }
    va_end(again);
}

}  // namespace decoder_util

std::string FormatEventList(const uint8_t events[4], int limit) {
    std::string text;
    // Bit n is bit n%8 of byte n/8, lowest first: events 05 00 00 00 give "1.3.".
    for (int bit = 0; bit < 32 && bit < limit; ++bit) {
        if ((events[bit / 8] >> (bit % 8)) & 1) decoder_util::AppendFormat(text, "%d.", bit + 1);
    }
    // Bits 30 and 31 together are the alarm flag on the recorders that use
    // only 30 event numbers.
    if (limit == 30 && (events[3] & 0xC0) == 0xC0) text += "ALARM";
    return text;
}

int BcdValue(uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

double Coordinate(const uint8_t bytes[4]) {
    const uint32_t raw = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
                         uint32_t{bytes[3]};
    // Raw values of 0x80000000 and above are two's-complement negatives: FF FF FF FF gives -1,
    // that is -0.000001 degrees.
    const int64_t value = raw < 0x80000000u ? int64_t{raw} : int64_t{raw} - (int64_t{1} << 32);
    return static_cast<double>(value) / 1000000.0;
}

}  // namespace bridge
