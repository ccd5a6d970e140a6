// The recorder's terminal number, clock, modes and raw commands. Every
// method builds one or two frames, exchanges them, and reports the result;
// what differs by model comes from the profile row and the mode table.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "bridge/link/frame.h"
#include "bridge/list_text.h"
#include "bridge/result_codes.h"
#include "bridge/family/frames/frame_recorders.h"

namespace bridge {

namespace {
// A terminal number is read from at most this many characters: ten digits
// and a sign cover every 32-bit value.
constexpr size_t kNumberWidth = 11;
}  // namespace

long LeadingNumber(const std::string& text) {
    const std::string bounded = text.substr(0, kNumberWidth);
    return std::strtol(bounded.c_str(), nullptr, 10);
}

std::vector<uint8_t> Word(long value) {
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
}

// Built at its full size at once (inserting into a two-byte vector trips
// GCC 12's bounds warning at -O3).
std::vector<uint8_t> WordThen(long value, const uint8_t* first, const uint8_t* last) {
    std::vector<uint8_t> out(2 + static_cast<size_t>(last - first));
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    std::copy(first, last, out.begin() + 2);
    return out;
}

bool Bcd(long value, uint8_t* out) {
    if (value < 0 || value > 99) return false;
    *out = static_cast<uint8_t>((value / 10) * 16 + value % 10);
    return true;
}

std::vector<uint8_t> Field(const std::string& text, size_t width, uint8_t fill) {
    std::vector<uint8_t> field(width, fill);
    std::copy_n(text.begin(), std::min(width, text.size()), field.begin());
    if (text.size() < width) std::fill(field.begin() + static_cast<long>(text.size()), field.end(), 0);
    return field;
}

std::vector<uint8_t> Characters(const std::string& text, size_t limit) {
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<long>(std::min(limit, text.size())));
}

bool DecimalText(const std::string& text, long maximum, long* value) {
    uint64_t number = 0;
    if (maximum < 0 || !DecimalNumber(text, static_cast<uint64_t>(maximum), &number)) return false;
    *value = static_cast<long>(number);
    return true;
}

bool CalendarDateTime(long y, long m, long d, long h, long mi, long s) {
    if (y < kFirstYear || y > kLastYear || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const long days = m == 2 && leap ? 29 : kDays[m - 1];
    return d <= days && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

namespace {

// The text buffer of the terminal number holds 31 characters.
constexpr size_t kTermnoText = 30;
// The terminal number's width in each payload: four BCD digits (and the
// four characters of the number-and-name form), 16 bits, and 32 bits read
// back as a signed value (so at most 2^31 - 1 comes back as it was set).
constexpr long kTermnoFourDigits = 9999;
constexpr long kTermnoWord = 65535;
constexpr long kTermnoBigEndian = 2147483647;
constexpr size_t kTermnoName = 13;
constexpr int kTestCommandReply = 1024;
constexpr int kTestCommandTimeout = 5000;

uint32_t BigEndian32(const Reply& reply, size_t at) {
    return static_cast<uint32_t>(reply.At(at)) << 24 | static_cast<uint32_t>(reply.At(at + 1)) << 16 |
           static_cast<uint32_t>(reply.At(at + 2)) << 8 | reply.At(at + 3);
}

// The mode band texts of SetModel(255, n).
const char* BandName(long band) {
    static const char* const kBands[] = {"PGSM_MODE", "DCS_MODE", "PCS_MODE", "EGSM_DCS_MODE", "GSM850_PCS_MODE"};
    return band >= 1 && band <= 5 ? kBands[band - 1] : nullptr;
}

}  // namespace

std::string FrameRecorders::GetTermno() {
    const SettingsRow& row = Profile().settings;
    const Reply reply = Request(row.termnoGetCommand, {}, row.termnoGetReply);
    if (!reply.Ok()) return "";
    char text[64] = "";
    switch (row.termnoText) {
        case TermnoText::Bcd:
            std::snprintf(text, sizeof text, "%04d", BcdValue(reply.At(6)) * 100 + BcdValue(reply.At(5)));
            break;
        case TermnoText::BigEndian: {
            const int32_t value = static_cast<int32_t>(BigEndian32(reply, 5));
            std::snprintf(text, sizeof text, "%0*ld", row.termnoDigits, static_cast<long>(value < 0 ? 0 : value));
            break;
        }
        case TermnoText::LittleEndian:
            std::snprintf(text, sizeof text, "%0*d", row.termnoDigits, reply.At(5) | (reply.At(6) << 8));
            break;
        case TermnoText::Characters: {
            // Eleven characters from byte 7; a zero byte ends the text.
            std::string chars;
            for (size_t i = 7; i < 18 && reply.At(i) != 0; ++i) chars += static_cast<char>(reply.At(i));
            return chars;
        }
        case TermnoText::NumberAndName: {
            // "number:name:..." up to, not including, the second ':'.
            std::string chars;
            int colons = 0;
            for (uint8_t byte : reply.Payload()) {
                if (byte == ':' && ++colons == 2) break;
                chars += static_cast<char>(byte);
            }
            return chars.substr(0, kTermnoText);
        }
    }
    return std::string(text).substr(0, kTermnoText);
}

long FrameRecorders::SetTermno(const std::string& termno) {
    // The number is decimal digits only and must fit the recorder's field:
    // anything else is refused before a frame is sent.
    const SettingsRow& row = Profile().settings;
    long number = 0;
    if (row.termnoPayload == TermnoPayload::NumberAndName) {
        // "N:NAME": the number as four characters, then the name (up to the
        // first blank) in a 13-byte field.
        const size_t colon = termno.find(':');
        std::string name = colon == std::string::npos ? "" : termno.substr(colon + 1);
        name = name.substr(0, std::find_if(name.begin(), name.end(),
                                           [](unsigned char c) { return std::isspace(c); }) - name.begin());
        if (!DecimalText(termno.substr(0, colon), kTermnoFourDigits, &number) || name.size() > kTermnoName) {
            return kResultOutOfRange;
        }
        char digits[32];
        std::snprintf(digits, sizeof digits, "%04ld", number);
        if (!Request(0x20, Field(digits, 4), 9).Ok()) return kResultNoReply;
        return Request(0x21, Field(name, kTermnoName), 9).count;
    }

    // A recorder that answered as 2001 to a 20012002 open keeps four digits.
    std::string text = termno;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return kResultOutOfRange;
    if (State().openedModel == 20012002 && State().currentModel == kDualOpening.answered && text.size() > 4) {
        text = text.substr(text.size() - 4);
    }
    std::vector<uint8_t> payload;
    switch (row.termnoPayload) {
        case TermnoPayload::Bcd: {
            uint8_t low = 0;
            uint8_t high = 0;
            if (!DecimalText(text, kTermnoFourDigits, &number) || !Bcd(number % 100, &low) ||
                !Bcd(number / 100, &high)) {
                return kResultOutOfRange;
            }
            payload = {low, high};
            break;
        }
        case TermnoPayload::BigEndian: {
            if (!DecimalText(text, kTermnoBigEndian, &number)) return kResultOutOfRange;
            const uint32_t n = static_cast<uint32_t>(number);
            payload = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(n)};
            break;
        }
        default:
            if (!DecimalText(text, kTermnoWord, &number)) return kResultOutOfRange;
            payload = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>((number >> 8) & 0xFF)};
            break;
    }
    return Request(row.termnoSetCommand, payload, row.termnoSetReply).count;
}

long FrameRecorders::SetDateTime(long y, long m, long d, long h, long mi, long s) {
    // Only a real date and time of the years the frame can carry is sent.
    if (!CalendarDateTime(y, m, d, h, mi, s)) return kResultOutOfRange;
    // Seconds first, a zero byte between day and month, the year mod 100.
    uint8_t bcd[6];
    const long fields[6] = {s, mi, h, d, m, y % 100};
    for (int i = 0; i < 6; ++i) {
        if (!Bcd(fields[i], &bcd[i])) return kResultOutOfRange;  // two BCD digits cannot hold it
    }
    const std::vector<uint8_t> payload = {bcd[0], bcd[1], bcd[2], bcd[3], 0x00, bcd[4], bcd[5]};
    return Request(Profile().settings.clockCommand, payload, 16).count;
}

long FrameRecorders::SetModel(long imodel, long shuttime) {
    const ModeCommand mode = ModeCommandFor(State().currentModel, imodel);
    if (mode.frame == ModeFrame::None) return 0;  // nothing is sent; the result stays as it was
    if (!mode.commandFits) return kResultOutOfRange;  // a mode value past the command byte
    if (mode.maximum >= 0 && (shuttime < mode.minimum || shuttime > mode.maximum)) return kResultOutOfRange;
    // The value must fit the payload it goes in: one byte or two.
    long widest = -1;
    switch (mode.frame) {
        case ModeFrame::Low:
        case ModeFrame::ModeAndLow:
            widest = 0xFF;
            break;
        case ModeFrame::Interval:
        case ModeFrame::HighLow:
        case ModeFrame::LowHigh:
            widest = 0xFFFF;
            break;
        default:
            break;  // the band, the clamped value, the flag and empty frames take any value
    }
    if (widest >= 0 && (shuttime < 0 || shuttime > widest)) return kResultOutOfRange;

    const uint8_t low = static_cast<uint8_t>(shuttime & 0xFF);
    const uint8_t high = static_cast<uint8_t>((shuttime >> 8) & 0xFF);
    std::vector<uint8_t> payload;
    switch (mode.frame) {
        case ModeFrame::Band: {
            // The band's name between double quotes; an unknown band sends nothing in them.
            const char* band = BandName(shuttime);
            if (band != nullptr) payload = Characters("\"" + std::string(band) + "\"", 64);
            break;
        }
        case ModeFrame::Interval:
        case ModeFrame::HighLow:
            payload = {high, low};
            break;
        case ModeFrame::Low:
            payload = {low};
            break;
        case ModeFrame::LowHigh:
            payload = {low, high};
            break;
        case ModeFrame::ModeAndLow:
            payload = {static_cast<uint8_t>(imodel & 0xFF), low};
            break;
        case ModeFrame::Clamped: {
            const long value = shuttime >= 1 && shuttime <= 1000 ? shuttime : 200;
            payload = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
            break;
        }
        case ModeFrame::Flag:
            payload = {static_cast<uint8_t>(shuttime > 4 ? 1 : 0)};
            break;
        case ModeFrame::Empty:
        case ModeFrame::None:
            break;
    }
    const Reply reply = Request(mode.command, payload, mode.replyLength, mode.timeout, mode.tries, mode.expected);
    if (mode.readBack && reply.Ok()) return reply.At(5);  // the value the recorder holds now
    return reply.count;
}

std::string FrameRecorders::TestCommand(const std::string& sendcmd) {
    if (!Profile().settings.testCommand) return "";
    // One byte per blank-separated token of one or two hex digits; any
    // other token, or more bytes than a reply can hold, refuses the call.
    std::vector<uint8_t> payload;
    size_t i = 0;
    while (i < sendcmd.size()) {
        if (sendcmd[i] == ' ') {
            ++i;
            continue;
        }
        const size_t end = std::min(sendcmd.find(' ', i), sendcmd.size());
        const std::string digits = sendcmd.substr(i, end - i);
        if (digits.size() > 2 || payload.size() >= static_cast<size_t>(kTestCommandReply) ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
            return "";
        }
        payload.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
        i = end;
    }
    const Reply reply = Request(0x09, payload, kTestCommandReply, kTestCommandTimeout, 3, 0x89);
    if (!reply.Ok()) return "";
    std::string text;
    for (uint8_t byte : reply.Payload()) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        text += hex;
    }
    return text;
}

}  // namespace bridge
