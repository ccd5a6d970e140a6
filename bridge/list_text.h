// The texts pages pass for the recorder lists, read line by line into the
// records the recorders take. Pure functions of the text: no device.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bridge {

// The lines of a list text: the first line always, every later line only
// when a line feed follows it (a last line without one is not read). A CR
// before the LF stays in the line.
std::vector<std::string> ListLines(const std::string& text);

// One site line "id,name,coord1,coord2,number(events)", read field by field
// in that order as far as the line matches; fields not reached are zero.
// Each field is bounded: id 15 characters, name 63, events 127.
struct SiteLine {
    std::string id;
    std::string name;
    double coord1 = 0;
    double coord2 = 0;
    int number = 0;
    std::string events;
};
SiteLine ParseSiteLine(const std::string& line);

// The 29-byte site record of a line (see tgate's site table):
//   0   4  id: 8004 four hex pairs in text order; others the 4-digit hex id
//          little-endian in bytes 0-1 (characters 3-4, then 1-2)
//   4  12  name, NUL-padded (after `convertName`)
//  16   4  floor(coord1 x 10^6), signed, big-endian
//  20   4  floor(coord2 x 10^6), signed, big-endian
//  24   1  number (low 8 bits)
//  25   4  event set: bit (n-1) mod 8 of byte (n-1) div 8 toggled per event n
//          (1-32), up to the first number outside that range
// Missing or non-hex digits of the id count as 0.
void BuildSiteRecord(const SiteLine& site, bool model8004, const std::function<std::string(const std::string&)>& convertName,
                     uint8_t record[29]);

// A list item: 12 hex digits to 6 bytes (`size` 6), 8 hex digits to 4 bytes
// (`hex`), or a decimal number as 4 bytes, big-endian. A decimal item is
// digits only (a CR at the end of its line aside) and below FFFFFFFF, the
// empty places' filler; false for anything else.
bool ListItem(const std::string& line, int size, bool hex, std::vector<uint8_t>* item);

// The decimal digits of `text` as a number of at most `max`; false when the
// text is empty, holds anything but digits, or is larger.
bool DecimalNumber(const std::string& text, uint64_t max, uint64_t* value);

// Hex digits of `text` from `at`, as `count` bytes (missing or non-hex digits: 0).
std::vector<uint8_t> HexBytes(const std::string& text, size_t at, size_t count);

}  // namespace bridge
