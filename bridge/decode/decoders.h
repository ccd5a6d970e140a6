// Record line decoders: pure functions from one record block (the whole
// reply frame as read, starting D5 D5) to text lines ending CR LF, appended
// to `out`. They talk to no device and never fail: records that break a
// skip rule or range check give no line, short blocks give nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace bridge {

// What a decoder may need besides the bytes.
struct DecodeContext {
    int openedModel = 0;       // the etype passed to OpenUsb (20012002 changes 2000-series lines)
    platform::LocalTime now;   // local time of decoding (derives the 2001 year)
};

using Decoder = void (*)(const uint8_t* block, int length, const DecodeContext& context, std::string& out);

// Shared helpers.
// Event bits below `limit` (30 or 32) as "1.3." style text; limit 30 adds
// "ALARM" when bits 30 and 31 are both set.
std::string FormatEventList(const uint8_t events[4], int limit);
int BcdValue(uint8_t byte);
// A signed 32-bit big-endian value in millionths of a degree.
double Coordinate(const uint8_t bytes[4]);

// Default layout and the 1000 series.
void DecoderDefault(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1001(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1002(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1101(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1102(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1103(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1104(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1105(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
// The 2000 series.
void Decoder2001(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder2002(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
// The positioning models and backup records.
void Decoder8001(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder8002(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder3001(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder8004(const uint8_t* block, int length, const DecodeContext& context, std::string& out);
void Decoder1107(const uint8_t* block, int length, const DecodeContext& context, std::string& out);

}  // namespace bridge
