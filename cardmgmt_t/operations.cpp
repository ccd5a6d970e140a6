// KestrelT's operations: the card's activation through trf32, plain SELECT
// and READ BINARY commands, and a look at the status word of every answer.
#include "cardmgmt_t/operations.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "cardmgmt_t/trf32_binding.h"

namespace kestrel_t {

namespace {

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 1;
// What a failed call returns where KestrelT hands trf32's result back and
// the library cannot be found (natively).
constexpr int16_t kNoLibrary = -1;

// dc_init: the USB reader, baud 0.
constexpr int16_t kUsbPort = 100;
constexpr int32_t kBaud = 0;
// dc_config_card: ISO/IEC 14443 type B.
constexpr unsigned char kTypeB = 'B';
// dc_pro_commandlink: time-out 7, frame size 56.
constexpr unsigned char kTimeOut = 7;
constexpr unsigned char kFrameSize = 56;
constexpr size_t kProHexBuffer = 2048;
// Room for more than a one-byte length cell can announce.
constexpr size_t kReplyBuffer = 256;

constexpr uint16_t kApplications[] = {0xADF1, 0xADF2};  // application number 1, 2
constexpr uint16_t kPublicFile = 0xEF06;
constexpr uint16_t kValueDirectory = 0xDF03;
constexpr uint16_t kOwnerFile = 0xEF15;

// The application DF that ReadUserId selects; 0 until SetAppNo chooses one.
uint16_t gApplication = 0;

// A short command: at most a header, Lc and a two-byte FID.
struct Command {
    uint8_t bytes[7];
    unsigned length;
};

// SELECT by FID: 00 A4 P1 00 02 FID-high FID-low; P1 00 selects a DF, 02 an
// EF of the current DF.
Command SelectDf(uint16_t fid) {
    return {{0x00, 0xA4, 0x00, 0x00, 0x02, static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)}, 7};
}
Command SelectEf(uint16_t fid) {
    return {{0x00, 0xA4, 0x02, 0x00, 0x02, static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)}, 7};
}
// READ BINARY of the current EF: 00 B0 00 offset Le.
Command ReadBinary(uint8_t offset, uint8_t length) { return {{0x00, 0xB0, 0x00, offset, length}, 5}; }

// The reply as the reader delivered it; `length` counts SW1 SW2.
struct Reply {
    uint8_t bytes[kReplyBuffer] = {};
    size_t length = 0;

    bool HasStatus() const { return length >= 2; }
    bool Ok() const { return HasStatus() && bytes[length - 2] == 0x90 && bytes[length - 1] == 0x00; }
};

// trf32's result: negative is a failure.
int16_t Transmit(const Trf32Functions& f, Handle handle, Command command, Reply& reply) {
    unsigned char length = 0;
    const int16_t result =
        f.commandLink(handle, command.length, command.bytes, &length, reply.bytes, kTimeOut, kFrameSize);
    reply.length = length;
    return result;
}

// dc_reset, dc_config_card 'B', then dc_card_prohex to bring the card to
// the protocol state (its answer and result tell KestrelT nothing).
bool Activate(const Trf32Functions& f, Handle handle) {
    if (f.reset(handle) != 0) return false;
    if (f.configCard(handle, kTypeB) != 0) return false;
    unsigned char length = 0;
    unsigned char answer[kProHexBuffer] = {};
    f.cardProHex(handle, &length, answer);
    return true;
}

// Activates the card, whatever comes of it (a card that did not activate
// fails on its answers), and sends the commands in order. Every answer must
// end in 90 00; the last one then goes to `out`, at most `capacity` bytes.
// The first failing command ends the read with `out` untouched.
int32_t ReadFile(Handle handle, std::initializer_list<Command> commands, uint8_t* out, size_t capacity) {
    const Trf32Functions* f = Trf32();
    if (f == nullptr || out == nullptr) return kFailed;
    Activate(*f, handle);
    Reply reply;
    for (const Command& command : commands) {
        if (Transmit(*f, handle, command, reply) < 0 || !reply.Ok()) return kFailed;
    }
    std::memcpy(out, reply.bytes, std::min(reply.length, capacity));
    return kDone;
}

}  // namespace

Handle OpenReader() {
    const Trf32Functions* f = Trf32();
    return f == nullptr ? kNoLibrary : f->init(kUsbPort, kBaud);
}

int32_t CloseReader(Handle handle) {
    const Trf32Functions* f = Trf32();
    return f == nullptr ? kNoLibrary : f->exit(handle);
}

int32_t DevBeep(Handle handle, int32_t duration) {
    // dc_beep takes 16 bits: a longer beep is refused, not cut.
    if (duration < 0 || duration > 0xFFFF) return kFailed;
    const Trf32Functions* f = Trf32();
    return f == nullptr ? kNoLibrary : f->beep(handle, static_cast<uint16_t>(duration));
}

int32_t SetAppNo(int32_t application) {
    if (application < 1 || application > 2) return kFailed;
    gApplication = kApplications[application - 1];
    return kDone;
}

int32_t ReadCardType(Handle handle, int32_t* cardType) {
    if (cardType == nullptr) return kFailed;
    *cardType = 0;
    const Trf32Functions* f = Trf32();
    if (f == nullptr || !Activate(*f, handle)) return kFailed;
    Reply reply;
    // Any non-zero result fails here, and an answer without a status word.
    if (Transmit(*f, handle, SelectEf(kPublicFile), reply) != 0 || !reply.HasStatus()) return kFailed;
    *cardType = reply.Ok() ? 1 : 2;
    return kDone;
}

int32_t ReadCardId(Handle handle, uint8_t* cardId20) {
    return ReadFile(handle, {SelectEf(kPublicFile), ReadBinary(0x02, 0x12)}, cardId20, kCardIdBytes);
}

int32_t ReadPersonName(Handle handle, uint8_t* name32) {
    return ReadFile(handle, {SelectEf(kPublicFile), ReadBinary(0x3B, 0x1E)}, name32, kPersonNameBytes);
}

int32_t ReadUserId(Handle handle, uint8_t* userId9) {
    // Without a chosen application there is nothing to select.
    if (gApplication == 0) return kFailed;
    return ReadFile(handle,
                    {SelectDf(kValueDirectory), SelectDf(gApplication), SelectEf(kOwnerFile), ReadBinary(0x01, 0x07)},
                    userId9, kUserIdBytes);
}

void ResetState() { gApplication = 0; }

}  // namespace kestrel_t
