// Where and how GPRS recorders connect (server address, domain, dial-up
// data, telephone numbers) and their numbered parameters.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bridge/decode/decoders.h"
#include "bridge/result_codes.h"
#include "bridge/family/frames/frame_recorders.h"

namespace bridge {

namespace {

constexpr size_t kHostText = 63;   // the quoted host and port, and a domain name
constexpr size_t kListText = 50;
constexpr int kQueryReply = 64;
constexpr int kListReply = 36;
constexpr long kLastListIndex = 65535;
constexpr size_t kTimesAtMost = 24;
// The server port: a TCP port a recorder can connect to.
constexpr long kFirstPort = 1;
constexpr long kLastPort = 65535;
// The host and port fields of the position-pair frames and of 8004's.
constexpr size_t kPairHost = 20;
constexpr size_t kPairPort = 5;
constexpr size_t kPort8004 = 11;
constexpr const char kNoReplyText[] = "-3001";

// The 1000-series recorders of 1101-1103 answer settings slowly: half-second
// windows, and more tries for the longer frames.
bool Slow(const SettingsRow& row) { return row.comm == CommGroup::Series1000Slow; }
bool Series1000(const SettingsRow& row) { return row.comm == CommGroup::Series1000 || Slow(row); }

std::string PayloadText(const Reply& reply) {
    const std::vector<uint8_t> payload = reply.Payload();
    return std::string(payload.begin(), payload.end());
}

// The payload with its first character replaced by `yes` or `no` by byte 5;
// an empty payload gives that one character.
std::string FlagText(const Reply& reply, char yes, char no) {
    std::string text = PayloadText(reply);
    const char flag = reply.At(5) != 0 ? yes : no;
    if (text.empty()) return std::string(1, flag);
    text[0] = flag;
    return text;
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// One line of the 1002 time list, "hour:minute" in decimal digits, with
// blanks and a carriage return around it; false for anything else or a time
// that is not one of the day.
bool TimeOfDay(const std::string& line, int* hour, int* minute) {
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos) return false;
    const std::string text = line.substr(first, last - first + 1);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    long h = 0;
    long m = 0;
    if (!DecimalText(text.substr(0, colon), 23, &h) || !DecimalText(text.substr(colon + 1), 59, &m)) return false;
    *hour = static_cast<int>(h);
    *minute = static_cast<int>(m);
    return true;
}

bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

// Whether the host and port fit the model's server address frames whole.
bool FrameRecorders::ServerAddressFits(const std::string& host, long port) {
    if (Profile().settings.comm == CommGroup::Other) return true;  // nothing is sent on this model
    if (port < kFirstPort || port > kLastPort) return false;
    const std::string portText = std::to_string(port);
    switch (Profile().settings.comm) {
        case CommGroup::Series1000:
        case CommGroup::Series1000Slow:
            return host.size() + portText.size() + 4 <= kHostText;  // four double quotes
        case CommGroup::PositionPair:
            return host.size() <= kPairHost && portText.size() <= kPairPort;
        case CommGroup::Model8004:
            return host.size() <= kHostText && portText.size() <= kPort8004;
        case CommGroup::Other:
            break;
    }
    return true;
}

// The server address: host and port in the model's layout.
long FrameRecorders::SendServerAddress(const std::string& host, long port) {
    const SettingsRow& row = Profile().settings;
    switch (row.comm) {
        case CommGroup::Series1000:
        case CommGroup::Series1000Slow: {
            // "host""port", each in double quotes, back to back.
            const std::string text = "\"" + host + "\"\"" + std::to_string(port) + "\"";
            const std::vector<uint8_t> payload = Characters(text, kHostText);
            return Slow(row) ? Request(0x09, payload, 9, 500, 3, 0x89).count
                             : Request(0x09, payload, 9).count;
        }
        case CommGroup::PositionPair: {
            const Reply first = Request(0x22, Field(host, kPairHost), 9);
            if (!first.Ok()) return first.count;
            return Request(0x23, Field(std::to_string(port), kPairPort), 11).count;
        }
        case CommGroup::Model8004: {
            const Reply first = Request(0x20, Characters(host, kHostText), 9);
            if (!first.Ok()) return first.count;
            return Request(0x21, Characters(std::to_string(port), kPort8004), 11).count;
        }
        case CommGroup::Other:
            break;
    }
    return kResultNoModelObject;  // no server address on this model
}

long FrameRecorders::SetDomain(const std::string& dns, const std::string& domain, long port) {
    // Host, port and domain name are checked whole before the first frame:
    // one that does not fit its field is refused, never cut.
    if (!ServerAddressFits(dns.empty() ? domain : dns, port) || (!dns.empty() && domain.size() > kHostText)) {
        return kResultOutOfRange;
    }
    if (dns.empty()) return SendServerAddress(domain, port);
    const long address = SendServerAddress(dns, port);
    if (address <= 0) return address;

    const SettingsRow& row = Profile().settings;
    const std::vector<uint8_t> name = Characters(domain, kHostText);
    std::vector<uint8_t> payload;
    uint8_t command = 0x19;
    switch (row.comm) {
        case CommGroup::Series1000:
        case CommGroup::Series1000Slow:
            payload.push_back(static_cast<uint8_t>(name.size() + 1));
            payload.insert(payload.end(), name.begin(), name.end());
            payload.push_back(0);
            break;
        case CommGroup::PositionPair:
            command = 0x26;
            payload = name;
            payload.push_back(0);
            break;
        case CommGroup::Model8004:
            command = 0x22;
            payload = name;
            break;
        case CommGroup::Other:
            payload = name;
            payload.push_back(0);
            break;
    }
    return Slow(row) ? Request(command, payload, 9, 500, 9, 0x99).count
                     : Request(command, payload, 9).count;
}

long FrameRecorders::SetDialParam(const std::string& apn, const std::string& userid, const std::string& password,
                         const std::string& pin1, const std::string& pin2) {
    struct Step {
        const std::string& text;
        size_t width;
        uint8_t series1000;
        uint8_t model8004;
        uint8_t other;
        long failure;
    };
    const Step steps[] = {
        {apn, 30, 0x29, 0x23, 0x30, kResultDialStep1},      {userid, 20, 0x39, 0x24, 0x31, kResultDialStep2},
        {password, 20, 0x49, 0x25, 0x32, kResultDialStep3}, {pin1, 20, 0x59, 0x26, 0x33, kResultDialStep4},
        {pin2, 20, 0x69, 0x27, 0x34, kResultDialStep5},
    };
    for (const Step& step : steps) {
        if (step.text.size() > step.width) return kResultOutOfRange;  // refused, not cut
    }
    const SettingsRow& row = Profile().settings;
    long result = 0;
    for (const Step& step : steps) {
        uint8_t command = step.other;
        std::vector<uint8_t> payload;
        if (row.comm == CommGroup::Model8004) {
            command = step.model8004;
            payload = Characters(step.text, step.width);  // the text as it is
        } else {
            if (Series1000(row)) command = step.series1000;
            // An absent field is sent as FF bytes.
            payload = step.text.empty() ? std::vector<uint8_t>(step.width, 0xFF) : Field(step.text, step.width);
        }
        const Reply reply = Slow(row) ? Request(command, payload, 11, 500, 9) : Request(command, payload, 11);
        if (!reply.Ok()) return step.failure;
        result = reply.count;
    }
    return result;
}

long FrameRecorders::SetMsgCenterNum(const std::string& value) {
    if (value.empty()) return kResultTextMissing;
    if (value.size() > kPhoneNumberText) return kResultOutOfRange;
    std::vector<uint8_t> payload = Characters(value, kPhoneNumberText);
    payload.insert(payload.begin(), static_cast<uint8_t>(payload.size()));
    return Request(0x99, payload, 9, 1000, 3, 0x8E).count;
}

long FrameRecorders::SetReceiveNum(const std::string& value) {
    if (value.empty()) return kResultTextMissing;
    if (value.size() > kPhoneNumberText) return kResultOutOfRange;
    std::vector<uint8_t> payload = Characters(value, kPhoneNumberText);
    payload.insert(payload.begin(), static_cast<uint8_t>(payload.size()));
    return Request(0x09, payload, 9).count;
}

long FrameRecorders::SetParamter(long param, const std::string& value) {
    const SettingsRow& row = Profile().settings;
    switch (row.params) {
        case ParamGroup::TimeList:
            return SendTimeList(value);
        case ParamGroup::Lists:
            break;
        case ParamGroup::None:
            return 0;  // nothing is sent; the result stays as it was
    }

    if (param == 0) {
        // Up to five texts: the list is cleared first, then each text goes with its index.
        const std::vector<std::string> texts = SplitAt(value, ',');
        if (texts.size() > 5) return kResultOutOfRange;  // more texts than the list holds: refused, not cut
        for (size_t i = 0; i < texts.size() && i < 5; ++i) {
            if (texts[i].size() > kListText) return kResultOutOfRange;  // refused before the list is cleared
        }
        const Reply clear = Request(row.listCommand, {}, 9);
        if (clear.count <= 0) return clear.count;
        if (value.empty()) return Request(row.listCommand, {}, 9).count;
        long sent = 0;
        for (size_t i = 0; i < texts.size() && i < 5; ++i) {
            std::vector<uint8_t> payload = {static_cast<uint8_t>(i), 0};
            const std::vector<uint8_t> text = Characters(texts[i], kListText);
            payload.insert(payload.end(), text.begin(), text.end());
            const Reply reply = Request(row.listCommand, payload, 9);
            if (!reply.Ok()) return reply.count;
            ++sent;
        }
        return sent == 5 ? 5 : sent + 1;
    }
    if (param == 48 || param == 50 || param == 52) {
        if (value.empty()) return 0;
        if (value.size() > kListText) return kResultOutOfRange;
        return Request(static_cast<uint8_t>(param), Characters(value, kListText), 9).count;
    }
    if (row.gsmParam != 0 && param == row.gsmParam) {
        std::string upper = value;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const uint8_t gsm = upper.find("GSM") != std::string::npos ? 1 : 0;
        return Request(static_cast<uint8_t>(param), {gsm}, 10).count;
    }
    return 0;  // nothing is sent; the result stays as it was
}

// The patrol times of a 1002: lines "hour:minute", each ending with a line
// feed, sorted and sent as minute, hour pairs after a frame that opens the
// list. All or nothing: one line that is not a time of day (hours 0-23,
// minutes 0-59), more than 24 times, or text after the last line feed
// refuses the whole list before a frame is sent. Blank lines are skipped.
long FrameRecorders::SendTimeList(const std::string& value) {
    if (value.empty()) return kResultNoTimeList;
    std::vector<std::pair<int, int>> times;  // hour, minute
    size_t start = 0;
    for (size_t end; (end = value.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = value.substr(start, end - start);
        if (Blank(line)) continue;
        int hour = 0;
        int minute = 0;
        if (!TimeOfDay(line, &hour, &minute) || times.size() == kTimesAtMost) return kResultOutOfRange;
        times.emplace_back(hour, minute);
    }
    if (!Blank(value.substr(start))) return kResultOutOfRange;  // a last line without its line feed
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        return a.first * 100 + a.second < b.first * 100 + b.second;
    });
    if (!Request(0x0E, {0x01, 0x00}, 9).Ok()) return kResultNoReply;
    std::vector<uint8_t> payload = {0x00, 0x00};
    for (const auto& [hour, minute] : times) {
        payload.push_back(static_cast<uint8_t>(minute));
        payload.push_back(static_cast<uint8_t>(hour));
    }
    if (!Request(0x0E, payload, 9).Ok()) return kResultNoReply;
    return static_cast<long>(times.size());
}

std::string FrameRecorders::GetParamter(long param) {
    const SettingsRow& row = Profile().settings;
    const ParamRead read = ParamReadFor(State().currentModel, param);
    const uint8_t command = static_cast<uint8_t>(param & 0xFF);
    char text[64] = "";
    switch (read) {
        case ParamRead::None:
            return "";  // nothing is sent; the text stays as it was
        case ParamRead::List:
            return ReadParameterList(row.listReadCommand);
        case ParamRead::Download:
            return DownloadParameterList(command);
        case ParamRead::GsmOrGprs: {
            const Reply reply = Request(command, {}, 10);
            if (!reply.Ok()) return kNoReplyText;
            return reply.At(5) != 0 ? "GSM" : "GPRS";
        }
        default:
            break;
    }
    const Reply reply = Request(command, {}, kQueryReply);
    if (!reply.Ok()) return kNoReplyText;
    switch (read) {
        case ParamRead::FlagOneZero:
            return FlagText(reply, '1', '0');
        case ParamRead::FlagFiveFour:
            return FlagText(reply, '5', '4');
        case ParamRead::Byte:
            std::snprintf(text, sizeof text, "%d", reply.At(5));
            break;
        case ParamRead::ByteOrWord:
            std::snprintf(text, sizeof text, "%d", reply.LengthField() == 3 ? reply.At(5) << 8 | reply.At(6) : reply.At(5));
            break;
        case ParamRead::TwoBytes:
            std::snprintf(text, sizeof text, "%d,%d", reply.At(5), reply.At(6));
            break;
        case ParamRead::DateTime:
            // Second to year in bytes 5 to 10; shown year first.
            std::snprintf(text, sizeof text, "20%02d-%02d-%02d %02d:%02d:%02d", reply.At(10), reply.At(9), reply.At(8),
                          reply.At(7), reply.At(6), reply.At(5));
            break;
        default:
            return PayloadText(reply);
    }
    return text;
}

// GetParamter(0): the texts of the parameter list, index by index, joined
// with ",", until the recorder has no more (a length field below 4); "-3001"
// when an index gets no reply.
std::string FrameRecorders::ReadParameterList(uint8_t command) {
    std::string joined;
    for (long i = 0; i <= kLastListIndex; ++i) {
        const Reply reply = Request(command, {static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)},
                                    kListReply);
        // The recorder ends its list with a short reply; no reply at all is
        // a failure, not an end (the texts so far would pass for the list).
        if (!reply.Ok()) return kNoReplyText;
        if (reply.LengthField() < 4) break;
        if (i > 0) joined += ",";
        joined += PayloadText(reply);
    }
    return joined;
}

// The lists of parameters 62 (4-byte identifiers) and 63, 64 (identifier,
// latitude, longitude, radius): a count, then blocks as records come.
std::string FrameRecorders::DownloadParameterList(uint8_t command) {
    const Reply count = Request(command, {}, 11);
    if (!count.Ok()) return kNoReplyText;
    const int blocks = count.At(5) | (count.At(6) << 8);
    const bool identifiers = command == 62;
    const int entrySize = identifiers ? 4 : 13;
    // Blocks of 37 bytes: six identifiers, or two positions (see the closing note of this change).
    constexpr int kBlockLength = 37;
    std::vector<uint8_t> block(kBlockLength);
    std::string text;
    for (int j = 0; j < blocks; ++j) {
        const int n = BlockRead(block.data(), kBlockLength, ReplyCommand(command));
        if (n <= 0) return text + "\r\nreaderror";
        for (int at = 7; at + entrySize <= n - 4; at += entrySize) {
            const uint8_t* e = block.data() + at;
            if (e[0] == 0xFF && e[1] == 0xFF && e[2] == 0xFF && e[3] == 0xFF) continue;
            char line[96];
            if (identifiers) {
                std::snprintf(line, sizeof line, "%02X%02X%02X%02X\r\n", e[0], e[1], e[2], e[3]);
            } else {
                std::snprintf(line, sizeof line, "%02X%02X%02X%02X,%0.6f,%0.6f,%d\r\n", e[0], e[1], e[2], e[3],
                              Coordinate(e + 4), Coordinate(e + 8), e[12]);
            }
            text += line;
        }
    }
    if (blocks > 0) BlockRead(block.data(), 0, ReplyCommand(command));
    return text;
}

}  // namespace bridge
