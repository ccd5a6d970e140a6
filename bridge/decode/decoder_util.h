// Internal helpers of the record line decoders: text appending, cutting a
// block into records and the small byte readings they all share.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <string>

#include "bridge/link/frame.h"

namespace bridge {
namespace decoder_util {

#if defined(__MINGW_PRINTF_FORMAT)
#define BRIDGE_PRINTF_LIKE(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define BRIDGE_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define BRIDGE_PRINTF_LIKE(f, a)
#endif

// Appends printf-style text to `out`. Every byte the format produces is kept,
// a NUL printed by "%c" included, and nothing is ever cut.
void AppendFormat(std::string& out, const char* format, ...) BRIDGE_PRINTF_LIKE(2, 3);

// A block is the whole reply frame: a 7-byte header (the frame's header, the
// command and two bytes) before the records and the frame's trailer (16-bit
// sum, CR LF) after them.
constexpr int kRecordStart = kFrameHeaderLength + 3;
constexpr int kBlockOverhead = kRecordStart + kFrameTrailerLength;  // all of a block but its records

// Bytes between the header and the trailer; negative for a short block.
inline int RecordArea(int length, int start = kRecordStart) { return length - start - kFrameTrailerLength; }

// True when the record area is an exact multiple of `size` (the models that
// pick their record size from the block they actually received).
inline bool AreaIsMultipleOf(int length, int size) { return RecordArea(length) % size == 0; }

// Calls `line(record)` for each whole record of `size` bytes from `start`;
// bytes after the last whole record are ignored.
template <typename Line>
void ForEachRecord(const uint8_t* block, int length, int size, Line&& line, int start = kRecordStart) {
    if (block == nullptr || size <= 0) return;
    const int area = RecordArea(length, start);
    if (area < size) return;
    const int count = area / size;
    for (int i = 0; i < count; ++i) line(block + start + i * size);
}

// Unsigned 32-bit big-endian value, widened for the "%010" PRId64 fields.
inline int64_t BigEndianId(const uint8_t* bytes) {
    return static_cast<int64_t>((uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                                (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]});
}

// A byte read as a signed 8-bit value.
inline int SignedByte(uint8_t byte) { return byte < 0x80 ? byte : byte - 256; }

inline bool AllEqual(const uint8_t* bytes, int count, uint8_t value) {
    for (int i = 0; i < count; ++i)
        if (bytes[i] != value) return false;
    return true;
}

inline bool AnyEqual(const uint8_t* bytes, int count, uint8_t value) {
    for (int i = 0; i < count; ++i)
        if (bytes[i] == value) return true;
    return false;
}

// The plausibility check most layouts apply to their time stamp.
inline bool TimeInRange(int month, int day, int hour, int minute, int second) {
    return month <= 12 && day <= 31 && hour <= 24 && minute <= 60 && second <= 60;
}

}  // namespace decoder_util
}  // namespace bridge
