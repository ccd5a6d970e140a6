#include "cardcore/session.h"

#include <cstring>

#include "cardcore/apdu.h"
#include "cardcore/info_file.h"
#include "cardcore/result_codes.h"
#include "platform/hex_text.h"

namespace tessera {

namespace {

constexpr uint16_t kUsbPort = 100;
constexpr int32_t kBaud = 115200;
constexpr unsigned char kTypeB = 'B';
constexpr uint32_t kStepPauseMs = 20;
constexpr int kExecuteBuffer = 800;
constexpr int kContactlessAnswer = 14;
constexpr int kAtrLength = 17;

// "打开相应端口" (open the port) in GBK.
const char kTraceOpen[] = "\xB4\xF2\xBF\xAA\xCF\xE0\xD3\xA6\xB6\xCB\xBF\xDA\n";

void Pause() { State().clock->Sleep(kStepPauseMs); }

ApduObserver gObserver = nullptr;

int32_t Status16(int16_t status) { return static_cast<uint16_t>(status); }

}  // namespace

SessionState& State() {
    static SessionState state{1, 0, {}, &platform::SystemClock()};
    return state;
}

void SetApduObserver(ApduObserver observer) { gObserver = observer; }

void SetClock(platform::Clock* clock) { State().clock = clock ? clock : &platform::SystemClock(); }

void TraceRestart(const std::string& line) {
    State().trace.clear();
    TraceAppend(line);
}

void TraceAppend(const std::string& text) {
    std::string& trace = State().trace;
    const size_t room = kTraceCapacity - 1 - std::min(trace.size(), kTraceCapacity - 1);
    trace.append(text, 0, std::min(room, text.size()));
}

int32_t OpenPort(int32_t port, int32_t mode) {
    TraceRestart(kTraceOpen);
    State().readerEnabled = mode;
    if (mode != 1) return kOk;  // inert until the next open with mode 1

    int16_t readerPort = 0;
    if (port == 0 || port == kUsbPort) {
        readerPort = kUsbPort;
    } else if (port >= 1 && port <= 19) {
        readerPort = static_cast<int16_t>(port - 1);  // serial port 1 is reader port 0
    } else {
        return kPortOutOfRange;
    }
    const DcHandle handle = dc_init(readerPort, kBaud);
    if (handle < 0) return kPortOutOfRange;

    unsigned char version[10] = {};
    int16_t status = dc_getver(handle, version);
    if (status == 0) status = dc_reset(handle, 1);
    if (status == 0) status = dc_config_card(handle, kTypeB);
    if (status != 0) return Status16(status);  // the reader stays initialised
    return static_cast<int32_t>(handle);
}

int32_t ClosePort(DcHandle handle) {
    if (State().readerEnabled != 1) return kOk;
    if (dc_reset(handle, 0) != 0) return kCloseFailed;
    if (dc_exit(handle) != 0) return kCloseFailed;
    return kOk;
}

int32_t Beep(DcHandle handle, int32_t duration) {
    if (State().readerEnabled != 1) return kReaderFailed;
    // The reader library takes 16 bits: a longer beep is refused, not cut.
    if (duration < 0 || duration > 0xFFFF) return kOutOfRange;
    return dc_beep(handle, static_cast<uint16_t>(duration));
}

int32_t PowerOnSlot(DcHandle handle, int slot, uint8_t* answer, int* answerLength) {
    if (State().readerEnabled != 1) return kReaderFailed;
    if (slot == kUserCard) {
        if (dc_reset(handle, 1) != 0) return kContactlessResetFailed;
        Pause();
        unsigned char reply[32] = {};
        int16_t status = dc_request_b(handle, 0, 0, 0, reply);
        if (status != 0) {
            status = dc_config_card(handle, kTypeB);
            if (status != 0) return status;  // sign-extended
            Pause();
            status = dc_request_b(handle, 0, 0, 0, reply);
            if (status != 0) return status;
        }
        Pause();
        if (answer) std::memcpy(answer, reply, kContactlessAnswer);
        if (dc_attrib(handle, reply + 1, 0) != 0) return kContactlessSelectFailed;
        if (answerLength) *answerLength = kContactlessAnswer;
        Pause();
        return kOk;
    }
    if (dc_setcpu(handle, static_cast<unsigned char>(slot)) != 0) return kContactSlotFailed;
    Pause();
    unsigned char length = 0;
    unsigned char atr[64] = {};
    if (dc_cpureset(handle, &length, atr) != 0) return kContactSlotFailed;
    Pause();
    if (answer) std::memcpy(answer, atr, kAtrLength);
    if (answerLength) *answerLength = kAtrLength;
    return kOk;
}

namespace {
// One exchange through the reader library; the reply length is stored even
// when the library fails.
int32_t Transmit(DcHandle handle, int slot, uint8_t* command, int length, uint8_t* reply, int* replyLength) {
    unsigned char cell = 0;
    const int16_t status =
        slot == kUserCard
            ? dc_pro_commandlink(handle, static_cast<unsigned>(length), command, &cell, reply, 6, 240)
            : dc_cpuapdu(handle, static_cast<unsigned>(length), command, &cell, reply);
    *replyLength = cell;
    if (gObserver != nullptr) gObserver(slot, command, length, reply, cell, status);
    if (status != 0) return kReaderFailed;
    // A reply must at least carry SW1 SW2.
    if (cell < 2) return kReaderFailed;
    return kOk;
}
}  // namespace

int32_t SendApdu(DcHandle handle, int slot, uint8_t* command, int length, uint8_t* reply, int* replyLength) {
    if (State().readerEnabled != 1) return kReaderFailed;
    int32_t result = Transmit(handle, slot, command, length, reply, replyLength);
    if (result != kOk) return result;
    uint8_t sw1 = reply[*replyLength - 2];
    uint8_t sw2 = reply[*replyLength - 1];
    if (sw1 == 0x61) {
        // Only one GET RESPONSE; it replaces the reply.
        const uint8_t getResponse[5] = {0x00, 0xC0, 0x00, 0x00, sw2};
        std::memcpy(command, getResponse, sizeof getResponse);
        result = Transmit(handle, slot, command, 5, reply, replyLength);
        if (result != kOk) return result;
        sw1 = reply[*replyLength - 2];
        sw2 = reply[*replyLength - 1];
    }
    // Only 6x and 9x are status words; anything else (00 00 from a reader
    // that lost the card) must not read as 90 00.
    if ((sw1 & 0xF0) != 0x60 && (sw1 & 0xF0) != 0x90) return kReaderFailed;
    if (sw1 == 0x90) return kOk;
    return sw1 * 256 + sw2;
}

int32_t SelectFile(DcHandle handle, int slot, uint16_t fid) {
    // 00 A4 00 00 02 | FID
    Apdu select{0x00, 0xA4, 0x00, 0x00, 0x02, static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)};
    return Exchange(handle, slot, select);
}

int32_t SelectEf(DcHandle handle, int slot, uint16_t fid) {
    // 00 A4 02 00 02 | FID: an EF under the current DF
    Apdu select{0x00, 0xA4, 0x02, 0x00, 0x02, static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)};
    return Exchange(handle, slot, select);
}

int32_t GetChallenge(DcHandle handle, int slot, uint8_t* out, int n) {
    // 00 84 00 00 n -> n random bytes
    Apdu challenge{0x00, 0x84, 0x00, 0x00, static_cast<uint8_t>(n)};
    Reply reply;
    const int32_t result = ExchangeFor(handle, slot, challenge, reply, n);
    if (result == kOk) std::memcpy(out, reply.Data(), static_cast<size_t>(n));
    return result;
}

int32_t ReadBinary(DcHandle handle, int slot, int offset, int n, uint8_t* out, int* received) {
    if (received) *received = 0;
    if (n < 0 || n > kMaxRead) return kTooLong;
    // 00 B0 offset-high offset-low n
    Apdu read{0x00, 0xB0, static_cast<uint8_t>(offset / 256), static_cast<uint8_t>(offset % 256),
              static_cast<uint8_t>(n)};
    Reply reply;
    const int32_t result = Exchange(handle, slot, read, reply);
    // What arrived is handed over even when the read failed, never more.
    const int count = std::min(n, reply.DataLength());
    if (count > 0) std::memcpy(out, reply.Data(), static_cast<size_t>(count));
    if (received) *received = count;
    return result;
}

int32_t UpdateBinary(DcHandle handle, int offset, int n, const uint8_t* data) {
    if (n < 0 || n > kMaxWrite) return kTooLong;
    // 00 D6 offset-high offset-low n | data
    Apdu update{0x00, 0xD6, static_cast<uint8_t>(offset / 256), static_cast<uint8_t>(offset % 256),
                static_cast<uint8_t>(n)};
    update.Add(data, n);
    return Exchange(handle, kUserCard, update);
}

int32_t VerifyPin(DcHandle handle, const char* pin) {
    if (pin == nullptr) return kBadText;
    const size_t length = std::strlen(pin);
    if (pin[0] != '0' && (length < 4 || length > 16)) return kTooLong;
    // A PIN starting with 0 may be shorter than 4, never longer than 16.
    if (length > 16) return kTooLong;
    const int n = static_cast<int>(length / 2);
    uint8_t packed[8];
    const int32_t result = PackBcd(pin, n, packed);
    if (result != kOk) return result;
    // 00 20 00 00 n | PIN in BCD
    Apdu verify{0x00, 0x20, 0x00, 0x00, static_cast<uint8_t>(n)};
    verify.Add(packed, n);
    return Exchange(handle, kUserCard, verify);
}

int32_t PackBcd(const char* original, int n, uint8_t* out) {
    if (original == nullptr || out == nullptr) return kBadText;
    // Spaces are skipped in a copy: the caller's text (or a built-in PIN) is never changed.
    std::string text;
    for (const char* read = original; *read; ++read) {
        if (*read != ' ') text += *read;
    }
    const int length = static_cast<int>(text.size());
    if (length > 2 * n) return kTooLong;
    int i = 0;
    for (; i + 1 < length; i += 2) {
        char first = text[i];
        const char second = text[i + 1];
        if (first == 'd') first = 'D';
        const bool firstOk = (first >= '0' && first <= '9') || first == 'D';
        if (!firstOk || second < '0' || second > '9') return kNotADigit;
        const int high = first == 'D' ? 0xD : first - '0';
        out[i / 2] = static_cast<uint8_t>(high << 4 | (second - '0'));
    }
    if (i < length) {
        const char last = text[i];
        if (last < '0' || last > '9') return kNotADigit;
        out[i / 2] = static_cast<uint8_t>((last - '0') << 4 | 0xF);
        i += 2;
    }
    for (int b = i / 2; b < n; ++b) out[b] = 0xFF;
    return kOk;
}

int32_t HexToBytes(const char* text, int n, uint8_t* out) {
    if (text == nullptr || out == nullptr || n < 0) return kBadText;
    return platform::hex::DecodeExact(text, out, static_cast<size_t>(n)) ? kOk : kBadText;
}

std::string BytesToHex(const uint8_t* bytes, int n) { return platform::hex::Encode(bytes, static_cast<size_t>(n)); }

int32_t DigitsFromBcd(const uint8_t* bytes, int n, char* text) {
    if (bytes == nullptr || text == nullptr) return kNullArgument;
    static const char digits[] = "0123456789ABCDEF";
    char* out = text;
    for (int i = 0; i < n; ++i) {
        const int high = bytes[i] >> 4;
        const int low = bytes[i] & 15;
        if (high == 0xF) break;
        *out++ = digits[high];
        if (low == 0xF) break;
        *out++ = digits[low];
    }
    *out = '\0';
    return kOk;
}

int32_t GetCardType(DcHandle handle, int32_t* type) {
    const int32_t selected = SelectFile(handle, kUserCard, 0x3F00);
    if (selected == 0x6985 || selected == 0x6D00) {
        *type = 2;
        return kOk;
    }
    if (selected != kOk) return SignExtend16(selected);
    *type = SelectEf(handle, kUserCard, 0xEF06) == kOk ? 1 : 2;
    return kOk;
}

int32_t CheckCardType(DcHandle handle, uint8_t* value) {
    uint8_t cardClass = 0;
    const int32_t result = ReadInfoFile(handle, kPublicInfoFile, 10, 1, &cardClass);
    if (result == kOk && value != nullptr) {
        *value = static_cast<uint8_t>((cardClass >> 4) * 10 + (cardClass & 15));
    }
    return SignExtend16(result);
}

int32_t ExecuteCmd(DcHandle handle, int slot, const char* command, char* reply, uint32_t* replyLength) {
    if (command == nullptr) return kBadText;
    const size_t n = std::strlen(command) / 2;  // a trailing odd character is ignored
    if (n > static_cast<size_t>(kExecuteBuffer)) return kCommandTooLong;
    // Every pair must be two hex digits: a blank or any other character
    // refuses the whole text, and nothing is sent.
    uint8_t bytes[kExecuteBuffer] = {};
    const std::string pairs(command, 2 * n);
    if (HexToBytes(pairs.c_str(), static_cast<int>(n), bytes) != kOk) return kBadText;
    // A contact slot is chosen first: the reader sends to the slot chosen
    // last, which an earlier call may have moved (the card stays powered).
    if (slot != kUserCard && State().readerEnabled == 1) {
        if (slot < 0 || slot > 255 || dc_setcpu(handle, static_cast<unsigned char>(slot)) != 0) {
            return kContactSlotFailed;
        }
    }
    uint8_t answer[kExecuteBuffer] = {};
    int answerLength = 0;
    const int32_t result = SendApdu(handle, slot, bytes, static_cast<int>(n), answer, &answerLength);
    if (result != kOk) return result;
    if (replyLength) *replyLength = static_cast<uint32_t>(answerLength);
    if (reply) {
        const std::string hex = BytesToHex(answer, answerLength);
        std::memcpy(reply, hex.c_str(), hex.size() + 1);
    }
    return kOk;
}

}  // namespace tessera
