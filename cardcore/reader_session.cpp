#include "cardcore/reader_session.h"

#include <algorithm>
#include <cstring>

#include "cardcore/apdu_builders.h"
#include "cardcore/bcd_text.h"
#include "cardcore/result_codes.h"
#include "cardcore/status_words.h"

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

// SW1 SW2 at the end of a reply of at least 2 bytes.
uint16_t LastStatusWord(const uint8_t* reply, int length) {
    return static_cast<uint16_t>(reply[length - 2] << 8 | reply[length - 1]);
}
}  // namespace

int32_t SendApdu(DcHandle handle, int slot, uint8_t* command, int length, uint8_t* reply, int* replyLength) {
    if (State().readerEnabled != 1) return kReaderFailed;
    int32_t result = Transmit(handle, slot, command, length, reply, replyLength);
    if (result != kOk) return result;
    uint16_t word = LastStatusWord(reply, *replyLength);
    if (card::Matches(word, card::sw::kMoreData)) {
        // Only one GET RESPONSE; it replaces the reply.
        const Apdu getResponse = command::GetResponse(static_cast<uint8_t>(word));
        std::memcpy(command, getResponse.Bytes(), static_cast<size_t>(getResponse.Length()));
        result = Transmit(handle, slot, command, getResponse.Length(), reply, replyLength);
        if (result != kOk) return result;
        word = LastStatusWord(reply, *replyLength);
    }
    // Anything but a status word (00 00 from a reader that lost the card)
    // must not read as 90 00.
    if (!card::sw::IsStatusWord(word)) return kReaderFailed;
    if (card::sw::Sw1(word) == card::sw::Sw1(card::sw::kOk)) return kOk;
    return word;
}

int32_t Exchange(DcHandle handle, int slot, Apdu& command, Reply& reply) {
    if (!command.Fits()) return kTooLong;
    return SendApdu(handle, slot, command.Bytes(), command.Length(), reply.bytes, &reply.length);
}

int32_t Exchange(DcHandle handle, int slot, Apdu& command) {
    Reply reply;
    return Exchange(handle, slot, command, reply);
}

int32_t ExchangeFor(DcHandle handle, int slot, Apdu& command, Reply& reply, int n) {
    const int32_t result = Exchange(handle, slot, command, reply);
    if (result == kOk && reply.DataLength() < n) return kReaderFailed;
    return result;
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
