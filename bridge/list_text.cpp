/*
 * Turns list texts into recorder bytes: the text is split into lines, each site line is read field
 * by field into a SiteLine, and BuildSiteRecord packs that into a 29-byte record, while ListItem
 * turns a line into 6 or 4 bytes. The readers share a cursor `at` that moves only when a step
 * matches, so once a step fails the later fields keep their defaults.
 */
#include "bridge/list_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/hex_text.h"

namespace bridge {

namespace {

// Character limits for a site line's id, name and events, and the number of name bytes a record
// holds.
constexpr size_t kIdField = 15;
constexpr size_t kNameField = 63;
constexpr size_t kEventsField = 127;
constexpr size_t kRecordName = 12;

// A hex digit's value; in a list text anything else counts as 0.
int HexDigit(char c) {
    const int digit = platform::hex::Digit(c);
    return digit < 0 ? 0 : digit;
}

// Reads characters up to `stop` (at least one, at most `limit`; the rest of
// an over-long field is passed over); false when the field is empty.
bool Field(const std::string& line, size_t& at, char stop, size_t limit, std::string* out) {
    // A missing stop character makes the field run to the end of the line. `at` is left on the
    // stop itself for Literal to consume, so "ab,c" read from 0 gives "ab" with `at` at 2; an
    // over-long field is cut to `limit`, yet `at` still moves past all of it.
    const size_t end = std::min(line.find(stop, at), line.size());
    if (end == at) return false;
    *out = line.substr(at, std::min(end - at, limit));
    at = end;
    return true;
}

bool Literal(const std::string& line, size_t& at, char c) {
    if (at >= line.size() || line[at] != c) return false;
    ++at;
    return true;
}

// A number as the scanner reads one: leading white space skipped.
template <typename T>
bool Number(const std::string& line, size_t& at, T (*parse)(const char*, char**), T* out) {
    const char* begin = line.c_str() + at;
    char* end = nullptr;
    const T value = parse(begin, &end);
    // When no number is read, `at` and `out` stay as they were; strtod and strtol skip leading
    // white space, so a match moves `at` past that space too.
    if (end == begin) return false;
    *out = value;
    at += static_cast<size_t>(end - begin);
    return true;
}

double ParseDouble(const char* text, char** end) { return std::strtod(text, end); }
long ParseLong(const char* text, char** end) { return std::strtol(text, end, 10); }

void PutBigEndian32(uint8_t* at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// floor(x * 10^6) as a signed 32-bit value; out of range values are held at the ends.
int32_t Millionths(double value) {
    // For example, 12.3456789 scales to 12345678.9 and floors to 12345678; -0.0000005 floors to
    // -1; 3000.0 gives 3e9, which is held at INT32_MAX. NaN fails the first comparison.
    const double scaled = std::floor(value * 1e6);
    if (!(scaled > -2147483648.0)) return INT32_MIN;  // also NaN
    if (scaled > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

}  // namespace

std::vector<std::string> ListLines(const std::string& text) {
    // An empty text gives one empty line; "a\nb" gives only "a", while "a\nb\n" gives "a" and "b".
    std::vector<std::string> lines;
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    while (end != std::string::npos) {
        const size_t start = end + 1;
        end = text.find('\n', start);
        if (end == std::string::npos) break;  // a last line without its line feed
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

SiteLine ParseSiteLine(const std::string& line) {
    SiteLine site;
    size_t at = 0;
    long number = 0;
    // Each step returns at the first mismatch, so only the fields before it are filled.
    if (!Field(line, at, ',', kIdField, &site.id) || !Literal(line, at, ',')) return site;
    if (!Field(line, at, ',', kNameField, &site.name) || !Literal(line, at, ',')) return site;
    if (!Number(line, at, ParseDouble, &site.coord1) || !Literal(line, at, ',')) return site;
    if (!Number(line, at, ParseDouble, &site.coord2) || !Literal(line, at, ',')) return site;
    if (!Number(line, at, ParseLong, &number)) return site;
    site.number = static_cast<int>(number);
    if (!Literal(line, at, '(')) return site;
    // The events end at ')', or at the end of the line when ')' is missing; "12(3,5)" gives "3,5".
    Field(line, at, ')', kEventsField, &site.events);
    return site;
}

std::vector<uint8_t> HexBytes(const std::string& text, size_t at, size_t count) {
    std::vector<uint8_t> bytes(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const size_t high = at + 2 * i;
        // Digits past the end of the text count as 0, so "ABC" read as 2 bytes gives AB C0.
        const int h = high < text.size() ? HexDigit(text[high]) : 0;
        const int l = high + 1 < text.size() ? HexDigit(text[high + 1]) : 0;
        bytes[i] = static_cast<uint8_t>(h * 16 + l);
    }
    return bytes;
}

void BuildSiteRecord(const SiteLine& site, bool model8004, const std::function<std::string(const std::string&)>& convertName,
                     uint8_t record[29]) {
    std::memset(record, 0, 29);
    if (model8004) {
        const std::vector<uint8_t> id = HexBytes(site.id, 0, 4);
        std::memcpy(record, id.data(), 4);
    } else {
        // The 4-digit hex id, stored little-endian.
        record[0] = HexBytes(site.id, 2, 1)[0];
        record[1] = HexBytes(site.id, 0, 1)[0];
    }
    const std::string name = convertName ? convertName(site.name) : site.name;
    // At most 12 bytes are copied and the memset leaves the rest 0, so a 12-byte name has no NUL.
    std::memcpy(record + 4, name.data(), std::min(name.size(), kRecordName));
    PutBigEndian32(record + 16, Millionths(site.coord1));
    PutBigEndian32(record + 20, Millionths(site.coord2));
    record[24] = static_cast<uint8_t>(site.number & 0xFF);
    // Each event number toggles its bit; the list ends at the first number outside 1-32.
    const char* text = site.events.c_str();
    for (;;) {
        char* end = nullptr;
        // Event 9 toggles bit 0 of byte 26 and event 32 toggles bit 7 of byte 28; a number given
        // twice clears its bit again. strtol skips spaces, so "3, 5" reads both numbers.
        const long n = std::strtol(text, &end, 10);
        if (end == text || n < 1 || n > 32) break;
        record[25 + (n - 1) / 8] ^= static_cast<uint8_t>(1u << ((n - 1) % 8));
        text = end;
        if (*text != ',') break;
        ++text;
    }
}

bool DecimalNumber(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // The running value is checked after each digit, so with max 0xFFFFFFFE the text
        // "4294967295" fails on its last digit; `value` is written only on success.
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > max) return false;
    }
    *value = v;
    return true;
}

bool ListItem(const std::string& line, int size, bool hex, std::vector<uint8_t>* item) {
    // Size 6 wins over `hex`. Hex items never fail, because HexBytes reads missing or bad digits
    // as 0.
    if (size == 6) {
        *item = HexBytes(line, 0, 6);
        return true;
    }
    if (hex) {
        *item = HexBytes(line, 0, 4);
        return true;
    }
    // Only the decimal form strips a trailing CR; the hex forms read just their first 12 or 8
    // characters.
    const std::string digits = !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    uint64_t value = 0;
    if (!DecimalNumber(digits, 0xFFFFFFFEu, &value)) return false;
    const uint32_t v = static_cast<uint32_t>(value);
    *item = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
             static_cast<uint8_t>(v)};
    return true;
}

}  // namespace bridge
