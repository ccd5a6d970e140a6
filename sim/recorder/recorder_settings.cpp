#include "sim/recorder/recorder_settings.h"

#include <algorithm>
#include <cstdlib>

#include "bridge/link/frame.h"
#include "platform/fake_clock.h"
#include "sim/recorder/model_bits.h"

namespace sim {

namespace {

using namespace model_bits;

// Rows for several models at once.
enum : uint32_t {
    k1000s = k1001 | k1101 | k1102 | k1103,  // the 1000 series (1002 is not one)
    kTermBe32 = k1101 | k1102 | k1103,
    kDialOthers = kAll & ~(k1000s | k8004 | k1107),
    kClockOn1 = k1001 | k1002 | k1101 | k1102 | k1103 | k8001 | k8002 | k8003 | kOthers,
    kList0 = k2002 | k1102 | k1103 | k8004,  // parameter 0 and 48/50/52 written
};

// A recorder's bits in this table: 1107 takes every row of 8004 (its
// settings are 8004's, plus its raw test command) as well as its own.
uint32_t SettingsBits(int model) {
    const uint32_t bits = model_bits::Of(model);
    return bits & k1107 ? bits | k8004 : bits;
}

using Bytes = std::vector<uint8_t>;
constexpr size_t kPayloadlessReply = bridge::kShortFrameLength;  // a reply frame without payload
constexpr size_t kListEntryMax = 36 - kPayloadlessReply;         // one parameter-0 entry per 36-byte reply

// How a request's payload must look for a row to take it.
enum class Shape {
    kPlain,
    kCounted,           // a length byte, then that many bytes
    kCountedZeroEnded,  // a byte (text length + 1), the text, a zero byte
    kZeroEnded,         // a text and a zero byte
    kQuotedPair,        // "HOST""PORT" with the quotes
    kTimeList,          // 01 00 (a new list comes), or 00 00 and minute-hour pairs
    kBarback,           // 1107's barback read or write request (recorder_settings.h)
};
struct Rule {
    size_t min;
    size_t max;
    Shape shape;
};
constexpr Rule kNone = {0, 0, Shape::kPlain};
constexpr Rule kAny = {0, 65535, Shape::kPlain};
constexpr Rule Exactly(size_t n) { return {n, n, Shape::kPlain}; }
constexpr Rule Between(size_t a, size_t b) { return {a, b, Shape::kPlain}; }
constexpr Rule Shaped(Shape shape) { return {0, 65535, shape}; }

bool QuotedPair(const Bytes& p) {
    // "H""P": a quote, H, two quotes, P, a quote.
    if (p.size() < 4 || p.front() != '"' || p.back() != '"') return false;
    const auto close = std::find(p.begin() + 1, p.end(), '"');
    return close + 1 < p.end() - 1 && close[1] == '"' && std::find(close + 2, p.end() - 1, '"') == p.end() - 1;
}

constexpr uint8_t kBarbackRead = 0x02;
constexpr uint8_t kBarbackWrite = 0x01;

uint8_t XorOf(Bytes::const_iterator begin, Bytes::const_iterator end) {
    uint8_t x = 0;
    for (auto it = begin; it != end; ++it) x ^= *it;
    return x;
}

// 5A 26 00 LL CC data X: a read without data or a write of three bytes.
bool BarbackRequest(const Bytes& p) {
    if (p.size() < 6 || p[0] != 0x5A || p[1] != 0x26 || p[2] != 0 || p[3] + 5u != p.size()) return false;
    if (XorOf(p.begin(), p.end() - 1) != p.back()) return false;
    return (p[4] == kBarbackRead && p[3] == 1) || (p[4] == kBarbackWrite && p[3] == 4);
}

bool Accepts(const Rule& rule, const Bytes& p) {
    if (p.size() < rule.min || p.size() > rule.max) return false;
    switch (rule.shape) {
        case Shape::kPlain: return true;
        case Shape::kCounted: return !p.empty() && p[0] + 1u == p.size();
        case Shape::kCountedZeroEnded: return p.size() >= 2 && p[0] + 1u == p.size() && p.back() == 0;
        case Shape::kZeroEnded: return !p.empty() && p.back() == 0;
        case Shape::kQuotedPair: return QuotedPair(p);
        case Shape::kTimeList:
            if (p.size() < 2 || p.size() % 2 != 0 || p[1] != 0) return false;
            return p[0] == 0 || (p[0] == 1 && p.size() == 2);
        case Shape::kBarback: return BarbackRequest(p);
    }
    return false;
}

// A request as a handler sees it.
struct Request {
    RecorderSettings& settings;
    RecorderState& state;
    uint8_t command;
    const Bytes& payload;
    uint64_t nowMicros;
    int arg;  // the row's argument plus (command - the row's first command)
};

SettingsAnswer Reply(Bytes payload) {
    SettingsAnswer a;
    a.kind = SettingsAnswer::Kind::kReply;
    a.payload = std::move(payload);
    return a;
}
SettingsAnswer NoReply() {
    SettingsAnswer a;
    a.kind = SettingsAnswer::Kind::kNoReply;
    return a;
}

std::string TextUpToZero(const Bytes& p, size_t from, size_t to) {
    to = std::min(to, p.size());
    std::string text;
    for (size_t i = from; i < to && p[i] != 0; ++i) text.push_back(static_cast<char>(p[i]));
    return text;
}
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
uint8_t Bcd(int value) { return static_cast<uint8_t>(value / 10 * 16 + value % 10); }
int BcdValue(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
bool IsBcd(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// --- terminal number -------------------------------------------------------

SettingsAnswer GetTermBcd(Request& r) {
    const int64_t n = r.state.terminalNumber;
    return Reply({Bcd(static_cast<int>(n % 100)), Bcd(static_cast<int>(n / 100 % 100))});
}
SettingsAnswer SetTermBcd(Request& r) {
    r.state.terminalNumber = BcdValue(r.payload[1]) * 100 + BcdValue(r.payload[0]);
    return Reply(r.payload);
}
SettingsAnswer GetTermBe32(Request& r) {
    const uint32_t n = static_cast<uint32_t>(r.state.terminalNumber);
    return Reply({static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(n)});
}
SettingsAnswer SetTermBe32(Request& r) {
    const Bytes& p = r.payload;
    const uint32_t n = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                       static_cast<uint32_t>(p[2]) << 8 | p[3];
    r.state.terminalNumber = static_cast<int32_t>(n);
    return Reply(r.payload);
}
SettingsAnswer GetTermLe16(Request& r) {
    const uint16_t n = static_cast<uint16_t>(r.state.terminalNumber);
    return Reply({static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)});
}
SettingsAnswer SetTermLe16(Request& r) {
    r.state.terminalNumber = r.payload[0] | r.payload[1] << 8;
    return Reply(r.payload);
}
// As "%0*d" would write it: zeros after the sign up to `width` characters.
std::string ZeroPadded(int64_t n, size_t width) {
    const std::string digits = std::to_string(n < 0 ? -static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
    const std::string sign = n < 0 ? "-" : "";
    const size_t used = sign.size() + digits.size();
    return sign + std::string(used < width ? width - used : 0, '0') + digits;
}
// 8001: bytes 5-6 the number as 16 bits, bytes 7-17 the number as eleven digits.
SettingsAnswer GetTerm8001(Request& r) {
    Bytes payload = GetTermLe16(r).payload;
    const Bytes digits = BytesOf(ZeroPadded(static_cast<uint16_t>(r.state.terminalNumber), 11));
    payload.insert(payload.end(), digits.begin(), digits.end());
    return Reply(payload);
}
// 3001/8002: "NNNN:NAME:", the number as four characters; the reader stops
// before the second colon.
SettingsAnswer GetTermText(Request& r) {
    return Reply(BytesOf(ZeroPadded(r.state.terminalNumber, 4).substr(0, 4) + ":" + r.state.terminalName + ":"));
}
SettingsAnswer SetTermDigits(Request& r) {
    r.state.terminalNumber = std::atoll(TextUpToZero(r.payload, 0, 4).c_str());
    return Reply(r.payload);
}
SettingsAnswer SetTermName(Request& r) {
    r.state.terminalName = TextUpToZero(r.payload, 0, r.payload.size());
    return Reply(r.payload);
}

// --- clock -----------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ValidTime(const ClockFields& t) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1]) return false;
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (t.month == 2 && t.day == 29 && !leap) return false;
    return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

int64_t SecondsOf(const ClockFields& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Payload: BCD second, minute, hour, day, 00, month, year mod 100. A time
// that is no date (a digit above 9, month 13, 31 June) leaves the clock as
// it was and gets no answer.
SettingsAnswer SetClockBcd(Request& r) {
    const Bytes& p = r.payload;
    for (int i : {0, 1, 2, 3, 5, 6}) {
        if (!IsBcd(p[static_cast<size_t>(i)])) return NoReply();
    }
    ClockFields t;
    t.second = BcdValue(p[0]);
    t.minute = BcdValue(p[1]);
    t.hour = BcdValue(p[2]);
    t.day = BcdValue(p[3]);
    t.month = BcdValue(p[5]);
    t.year = 2000 + BcdValue(p[6]);
    if (!r.settings.SetClock(t, r.nowMicros)) return NoReply();
    return Reply(p);
}

// 8004 parameter 25: binary second, minute, hour, day, month, year - 2000.
SettingsAnswer GetClockBinary(Request& r) {
    const ClockFields t = r.settings.ClockAt(r.nowMicros);
    return Reply({static_cast<uint8_t>(t.second), static_cast<uint8_t>(t.minute), static_cast<uint8_t>(t.hour),
                  static_cast<uint8_t>(t.day), static_cast<uint8_t>(t.month),
                  static_cast<uint8_t>(t.year - 2000)});
}

// --- values under a command byte (modes, numbered parameters) -------------

SettingsAnswer StoreValue(Request& r) {
    r.state.parameters[r.command] = r.payload;
    return Reply(r.payload);
}
SettingsAnswer ReadValue(Request& r) { return Reply(r.settings.Parameter(r.command)); }
// Parameters 49, 51 and 53 read what 48, 50 and 52 wrote.
SettingsAnswer ReadValueBelow(Request& r) {
    return Reply(r.settings.Parameter(static_cast<uint8_t>(r.command - 1)));
}
SettingsAnswer SetGsm(Request& r) {
    r.state.gsm = r.payload[0] != 0;
    return Reply(r.payload);
}
SettingsAnswer GetGsm(Request& r) { return Reply({static_cast<uint8_t>(r.state.gsm ? 1 : 0)}); }

// --- server, domain, dial-up, telephone numbers ----------------------------

SettingsAnswer SetServerQuoted(Request& r) {
    const std::string text(r.payload.begin(), r.payload.end());
    const size_t close = text.find('"', 1);
    r.state.serverHost = text.substr(1, close - 1);
    r.state.serverPort = std::atol(text.substr(close + 2, text.size() - close - 3).c_str());
    return Reply(r.payload);
}
SettingsAnswer SetHostPadded(Request& r) {
    r.state.serverHost = TextUpToZero(r.payload, 0, r.payload.size());
    return Reply(r.payload);
}
SettingsAnswer SetPort(Request& r) {
    r.state.serverPort = std::atol(TextUpToZero(r.payload, 0, r.payload.size()).c_str());
    return Reply(r.payload);
}
SettingsAnswer SetHostText(Request& r) {
    r.state.serverHost.assign(r.payload.begin(), r.payload.end());
    return Reply(r.payload);
}
SettingsAnswer SetDomainCounted(Request& r) {
    r.state.domainName.assign(r.payload.begin() + 1, r.payload.end() - 1);
    return Reply(r.payload);
}
SettingsAnswer SetDomainZeroEnded(Request& r) {
    r.state.domainName.assign(r.payload.begin(), r.payload.end() - 1);
    return Reply(r.payload);
}
SettingsAnswer SetDomainText(Request& r) {
    r.state.domainName.assign(r.payload.begin(), r.payload.end());
    return Reply(r.payload);
}
// A fixed-width field: text and zero fill, or all FF for an absent field.
SettingsAnswer SetDialPadded(Request& r) {
    const bool absent = std::all_of(r.payload.begin(), r.payload.end(), [](uint8_t b) { return b == 0xFF; });
    r.state.dialFields[static_cast<size_t>(r.arg)] = absent ? "" : TextUpToZero(r.payload, 0, r.payload.size());
    return Reply(r.payload);
}
SettingsAnswer SetDialText(Request& r) {
    r.state.dialFields[static_cast<size_t>(r.arg)].assign(r.payload.begin(), r.payload.end());
    return Reply(r.payload);
}
SettingsAnswer SetReceiving(Request& r) {
    r.state.receivingNumber.assign(r.payload.begin() + 1, r.payload.end());
    return Reply(r.payload);
}
SettingsAnswer SetMessageCentre(Request& r) {
    r.state.messageCentreNumber.assign(r.payload.begin() + 1, r.payload.end());
    return Reply(r.payload);
}

// --- lists -------------------------------------------------------------------

// 1002: 01 00 announces a new list; 00 00 then minute-hour pairs is the list.
SettingsAnswer SetTimeList(Request& r) {
    r.state.timeList.clear();
    for (size_t i = 2; i + 1 < r.payload.size(); i += 2) {
        r.state.timeList.emplace_back(r.payload[i + 1], r.payload[i]);
    }
    return Reply(r.payload);
}
SettingsAnswer ClearList(Request& r) {
    r.state.parameterList.clear();
    return Reply({});
}
// Index (16 bits, little-endian), then the text.
SettingsAnswer SetListEntry(Request& r) {
    const int index = r.payload[0] | r.payload[1] << 8;
    const size_t end = std::min(r.payload.size(), 2 + kListEntryMax);
    r.state.parameterList[index].assign(r.payload.begin() + 2, r.payload.begin() + static_cast<long>(end));
    return Reply(r.payload);
}
// An index past the list gets an empty reply, which ends the reader's list.
SettingsAnswer GetListEntry(Request& r) {
    const auto it = r.state.parameterList.find(r.payload[0] | r.payload[1] << 8);
    return Reply(it == r.state.parameterList.end() ? Bytes{} : BytesOf(it->second));
}
SettingsAnswer ServeList(Request& r) {
    SettingsAnswer a;
    a.kind = SettingsAnswer::Kind::kUpload;
    a.blocks = &r.state.lists[static_cast<size_t>(r.arg)];
    return a;
}

// 1107's raw command: the payload comes back as it went.
SettingsAnswer Echo(Request& r) { return Reply(r.payload); }

// 1107's barback id: the read gets the id, the write stores it and is
// confirmed; both in the A5 62 envelope with status 90 00.
SettingsAnswer Barback(Request& r) {
    Bytes reply = {0xA5, 0x62, 0x00, 0x02};
    if (r.payload[4] == kBarbackRead) {
        reply[3] = 0x05;
        reply.insert(reply.end(), r.state.barbackId.begin(), r.state.barbackId.end());
    } else {
        std::copy(r.payload.begin() + 5, r.payload.begin() + 8, r.state.barbackId.begin());
    }
    reply.insert(reply.end(), {0x90, 0x00});
    reply.push_back(XorOf(reply.begin(), reply.end()));
    return Reply(reply);
}

using Handler = SettingsAnswer (*)(Request&);

struct Row {
    uint32_t models;
    uint8_t first;  // command bytes first..last
    uint8_t last;
    Rule payload;
    Handler handler;
    size_t readLength;  // the longest reply (whole frame) the bridge reads for it
    int arg;
    int replyCommand;   // -1: the request's with the top bit flipped
};

constexpr int kFlip = -1;

// The first row whose models, command byte and payload rule fit is taken;
// where a model has two rows for one byte, the comment says why the order.
const Row kRows[] = {
    // models                 first last  payload         handler         read arg reply
    // Terminal number: queries, then writes.
    {k1001 | k1002,            0x03, 0x03, kNone,          GetTermBcd,      29, 0, kFlip},
    {kTermBe32,                0x03, 0x03, kNone,          GetTermBe32,     13, 0, kFlip},
    {k2002 | k8004,            0x02, 0x02, kNone,          GetTermBe32,     13, 0, kFlip},
    {k8001,                    0x02, 0x02, kNone,          GetTerm8001,     22, 0, kFlip},
    {k3001 | k8002,            0x01, 0x01, kNone,          GetTermText,     29, 0, kFlip},
    {k2001 | k8003 | kOthers,  0x02, 0x02, kNone,          GetTermLe16,     29, 0, kFlip},
    {k1001 | k1002,            0x02, 0x02, Exactly(2),     SetTermBcd,      11, 0, kFlip},
    {kTermBe32,                0x02, 0x02, Exactly(4),     SetTermBe32,     13, 0, kFlip},
    {k2002 | k8004,            0x01, 0x01, Exactly(4),     SetTermBe32,     13, 0, kFlip},
    {k2001 | k8001 | k8003 | kOthers, 0x01, 0x01, Exactly(2), SetTermLe16,  11, 0, kFlip},
    {k3001 | k8002,            0x20, 0x20, Exactly(4),     SetTermDigits,    9, 0, kFlip},
    {k3001 | k8002,            0x21, 0x21, Exactly(13),    SetTermName,      9, 0, kFlip},

    // Clock: set from 7 BCD bytes; 8004 also reads it as parameter 25.
    {kClockOn1,                0x01, 0x01, Exactly(7),     SetClockBcd,     16, 0, kFlip},
    {k2001 | k2002,            0x05, 0x05, Exactly(7),     SetClockBcd,     16, 0, kFlip},
    {k3001,                    0x0C, 0x0C, Exactly(7),     SetClockBcd,     16, 0, kFlip},
    {k8004,                    0x19, 0x19, Exactly(7),     SetClockBcd,     16, 0, kFlip},
    {k8004,                    0x19, 0x19, kNone,          GetClockBinary,  64, 0, kFlip},

    // Mode values (one byte, or two), remembered per command byte.
    {k1102 | k1103,            0x25, 0x26, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k1102 | k1103,            0x43, 0x43, Exactly(1),     StoreValue,      10, 0, kFlip},  // bare 0x43: backup erase
    {k1102 | k1103,            0x47, 0x47, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k1102,                    0x45, 0x45, Exactly(2),     StoreValue,      11, 0, kFlip},
    {k1000s,                   0x22, 0x24, Exactly(2),     StoreValue,      11, 0, kFlip},
    {k2001,                    0x21, 0x22, kNone,          StoreValue,      11, 0, kFlip},
    {k2001,                    0x50, 0x50, Exactly(1),     StoreValue,      11, 0, kFlip},
    {k2002,                    0x36, 0x36, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k2002,                    0x3A, 0x3A, Exactly(2),     StoreValue,      10, 0, kFlip},
    {k3001 | k8002,            0x24, 0x24, Exactly(2),     StoreValue,       9, 0, kFlip},
    {k3001 | k8002,            0x25, 0x25, Exactly(1),     StoreValue,       9, 0, kFlip},
    {k8003,                    0x10, 0x11, kNone,          StoreValue,       9, 0, kFlip},
    {k8004,                    0x0D, 0x0D, Exactly(2),     StoreValue,      10, 0, kFlip},
    {k8004,                    0x0C, 0x0C, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k8004,                    0x0E, 0x13, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k8004,                    0x16, 0x17, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k8004,                    0x39, 0x39, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k8004,                    0x3B, 0x3B, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k8004,                    0x3D, 0x3D, Exactly(1),     StoreValue,      10, 0, kFlip},
    {k8004,                    0x41, 0x41, Exactly(1),     StoreValue,      10, 0, kFlip},
    // 8004's mode 9 and its 0xFFFF0 value share 0x09 with 2 bytes; the bare
    // reply fits the 9-byte read of the one and the 10-byte read of the other.
    {k8004,                    0x09, 0x09, Exactly(2),     StoreValue,       9, 0, kFlip},
    {kAll & ~(k8004 | k1107),  0x40, 0x40, Exactly(2),     StoreValue,       9, 0, kFlip},

    // Telephone numbers (every model). Before 2002's one-byte modes: an
    // empty message-centre number is one byte too.
    {kAll,                     0x99, 0x99, Shaped(Shape::kCounted), SetMessageCentre, 9, 0, 0x8E},
    // 1000 series: the server address text goes on 0x09 as well.
    {k1000s,                   0x09, 0x09, Shaped(Shape::kQuotedPair), SetServerQuoted, 9, 0, kFlip},
    {kAll,                     0x09, 0x09, Shaped(Shape::kCounted), SetReceiving, 9, 0, kFlip},
    {k1107,                    0x09, 0x09, Shaped(Shape::kBarback), Barback, 1024, 0, kFlip},
    {k1107,                    0x09, 0x09, kAny,           Echo,          1024, 0, kFlip},

    // 2002's other modes: command 55 + mode with one byte.
    {k2002,                    0x38, 0xFE, Exactly(1),     StoreValue,      10, 0, kFlip},

    // Server address and domain name.
    {k3001 | k8002,            0x22, 0x22, Exactly(20),    SetHostPadded,    9, 0, kFlip},
    {k3001 | k8002,            0x23, 0x23, Exactly(5),     SetPort,         11, 0, kFlip},
    {k3001 | k8002,            0x26, 0x26, Shaped(Shape::kZeroEnded), SetDomainZeroEnded, 9, 0, kFlip},
    {k8004,                    0x20, 0x20, kAny,           SetHostText,      9, 0, kFlip},
    {k8004,                    0x21, 0x21, kAny,           SetPort,         11, 0, kFlip},
    {k8004,                    0x22, 0x22, kAny,           SetDomainText,    9, 0, kFlip},
    {k1000s,                   0x19, 0x19, Shaped(Shape::kCountedZeroEnded), SetDomainCounted, 9, 0, kFlip},

    // Numbered-parameter queries of 1103 and 8004 (read whole, 64 bytes).
    {k1103,                    0x06, 0x06, Exactly(1),     SetGsm,          10, 0, kFlip},  // bare 6: record count
    {k1103,                    0x07, 0x07, kNone,          GetGsm,          10, 0, kFlip},
    {k1103,                    0x46, 0x46, kNone,          ReadValue,       64, 0, kFlip},
    {k1103,                    0x60, 0x68, kNone,          ReadValue,       64, 0, kFlip},
    {k1103,                    0x6A, 0x6C, kNone,          ReadValue,       64, 0, kFlip},
    {k8004,                    0x18, 0x18, Exactly(1),     SetGsm,          10, 0, kFlip},
    {k8004,                    0x1B, 0x1B, kNone,          GetGsm,          10, 0, kFlip},
    {k8004,                    0x14, 0x14, kNone,          ReadValue,       64, 0, kFlip},
    {k8004,                    0x1A, 0x1A, kNone,          ReadValue,       64, 0, kFlip},
    {k8004,                    0x1C, 0x1C, kNone,          ReadValue,       64, 0, kFlip},
    {k8004,                    0x3A, 0x3A, kNone,          ReadValue,       64, 0, kFlip},
    {k8004,                    0x3C, 0x3C, kNone,          ReadValue,       64, 0, kFlip},
    {k8004,                    0x41, 0x41, kNone,          ReadValue,       64, 0, kFlip},  // before the band
    {k8004,                    0x50, 0x5C, kNone,          ReadValue,       64, 0, kFlip},
    {k8004,                    0x3E, 0x40, kNone,          ServeList,       11, 0, kFlip},

    // Parameter 0, a list of texts: 0x36 (8004: 0x37) clears and writes,
    // 0x37 (8004: 0x38) with an index reads. 8004's bare 0x37 is the clear,
    // before the parameter-55 query below.
    {k2002 | k1102 | k1103,    0x36, 0x36, kNone,          ClearList,        9, 0, kFlip},
    {k2002 | k1102 | k1103,    0x36, 0x36, Between(2, 65535), SetListEntry,  9, 0, kFlip},
    {k8004,                    0x37, 0x37, kNone,          ClearList,        9, 0, kFlip},
    {k8004,                    0x37, 0x37, Between(2, 65535), SetListEntry,  9, 0, kFlip},
    {k1102 | k1103,            0x37, 0x37, Exactly(2),     GetListEntry,    36, 0, kFlip},
    {k8004,                    0x38, 0x38, Exactly(2),     GetListEntry,    36, 0, kFlip},
    {k1002,                    0x0E, 0x0E, Shaped(Shape::kTimeList), SetTimeList, 9, 0, kFlip},

    // Numbered parameters every model is asked for. 8004's bare 0x27 is this
    // query, not an empty fifth dial field.
    {kAll,                     0x27, 0x28, kNone,          ReadValue,       64, 0, kFlip},
    {kAll,                     0x37, 0x37, kNone,          ReadValue,       64, 0, kFlip},
    {kAll,                     0x3D, 0x3D, kNone,          ReadValue,       64, 0, kFlip},
    {kAll,                     0x31, 0x31, kNone,          ReadValueBelow,  64, 0, kFlip},
    {kAll,                     0x33, 0x33, kNone,          ReadValueBelow,  64, 0, kFlip},
    {kAll,                     0x35, 0x35, kNone,          ReadValueBelow,  64, 0, kFlip},

    // Dial-up fields: fixed widths, or (8004) the text as it is. On 2002 the
    // exact widths come first; other lengths are parameters 48, 50, 52.
    {k1000s,                   0x29, 0x29, Exactly(30),    SetDialPadded,   11, 0, kFlip},
    {k1000s,                   0x39, 0x39, Exactly(20),    SetDialPadded,   11, 1, kFlip},
    {k1000s,                   0x49, 0x49, Exactly(20),    SetDialPadded,   11, 2, kFlip},
    {k1000s,                   0x59, 0x59, Exactly(20),    SetDialPadded,   11, 3, kFlip},
    {k1000s,                   0x69, 0x69, Exactly(20),    SetDialPadded,   11, 4, kFlip},
    {k8004,                    0x23, 0x27, kAny,           SetDialText,     11, 0, kFlip},
    {kDialOthers,              0x30, 0x30, Exactly(30),    SetDialPadded,   11, 0, kFlip},
    {kDialOthers,              0x31, 0x34, Exactly(20),    SetDialPadded,   11, 1, kFlip},
    {kList0,                   0x30, 0x30, Between(1, 50), StoreValue,       9, 0, kFlip},
    {kList0,                   0x32, 0x32, Between(1, 50), StoreValue,       9, 0, kFlip},
    {kList0,                   0x34, 0x34, Between(1, 50), StoreValue,       9, 0, kFlip},

    // GSM band text, every model; last of the 0x41 rows.
    {kAll,                     0x41, 0x41, kAny,           StoreValue,       9, 0, kFlip},
};

}  // namespace

RecorderSettings::RecorderSettings(int model) : models_(SettingsBits(model)) {}

SettingsAnswer RecorderSettings::Handle(uint8_t command, const std::vector<uint8_t>& payload, uint64_t nowMicros) {
    lastMicros_ = nowMicros;
    for (const Row& row : kRows) {
        if ((row.models & models_) == 0 || command < row.first || command > row.last) continue;
        if (!Accepts(row.payload, payload)) continue;
        Request request{*this, state_, command, payload, nowMicros, row.arg + (command - row.first)};
        SettingsAnswer answer = row.handler(request);
        if (answer.kind == SettingsAnswer::Kind::kReply) {
            answer.replyCommand = row.replyCommand == kFlip ? static_cast<uint8_t>(command ^ 0x80)
                                                            : static_cast<uint8_t>(row.replyCommand);
            // Never longer than the bridge reads: a longer reply would not fit its buffer.
            if (answer.payload.size() > row.readLength - kPayloadlessReply) {
                answer.payload.resize(row.readLength - kPayloadlessReply);
            }
        }
        return answer;
    }
    return {};
}

ClockFields RecorderSettings::ClockAt(uint64_t nowMicros) const {
    int64_t seconds = state_.clockSeconds;
    if (!state_.clockFixed && nowMicros > state_.clockSetMicros) {
        seconds += static_cast<int64_t>((nowMicros - state_.clockSetMicros) / 1000000);
    }
    const platform::LocalTime t = platform::CalendarFromUnixSeconds(seconds);
    return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

bool RecorderSettings::SetClock(const ClockFields& time, uint64_t nowMicros) {
    if (!ValidTime(time)) return false;
    state_.clockSeconds = SecondsOf(time);
    state_.clockSetMicros = nowMicros;
    return true;
}

bool RecorderSettings::FixClock(const ClockFields& time) {
    if (!SetClock(time, lastMicros_)) return false;
    state_.clockFixed = true;
    return true;
}

std::vector<uint8_t> RecorderSettings::Parameter(uint8_t command) const {
    const auto it = state_.parameters.find(command);
    return it == state_.parameters.end() ? std::vector<uint8_t>{0, 0} : it->second;
}

void RecorderSettings::SetList(int param, BlockList blocks) {
    if (param >= 62 && param <= 64) state_.lists[static_cast<size_t>(param - 62)] = std::move(blocks);
}

}  // namespace sim
