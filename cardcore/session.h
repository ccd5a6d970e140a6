// The reader session and the card commands every card operation shares.
// Slot 1 is the contactless user card; any other slot is a contact slot
// code handed to dc_setcpu. Results follow result_codes.h.
#pragma once

#include <cstdint>
#include <string>

#include "cardcore/dcrf32.h"
#include "platform/clock.h"

namespace tessera {

constexpr int kUserCard = 1;
constexpr size_t kTraceCapacity = 65536;

// Process-wide state, one instance, no locking (one caller at a time).
struct SessionState {
    int32_t readerEnabled = 1;  // only 1 lets operations touch the reader
    uint8_t psamSlot = 0;       // contact slot of the PSAM
    std::string trace;          // GBK progress lines; nothing reads them back
    platform::Clock* clock = nullptr;
};

SessionState& State();
// Replaces the clock used for the pauses between reader steps (tests).
void SetClock(platform::Clock* clock);

// Trace buffer: restart with a first line, or append; text beyond the
// buffer's capacity is dropped.
void TraceRestart(const std::string& line);
void TraceAppend(const std::string& text);

// Sees every exchange with the reader library (the command-line trace).
using ApduObserver = void (*)(int slot, const uint8_t* command, int length, const uint8_t* reply,
                              int replyLength, int16_t libraryStatus);
void SetApduObserver(ApduObserver observer);

int32_t OpenPort(int32_t port, int32_t mode);
int32_t ClosePort(DcHandle handle);
// dc_beep's result; a duration outside 0 to 65535 gives kOutOfRange.
int32_t Beep(DcHandle handle, int32_t duration);

// Activates the card in a slot; the contactless answer is 14 bytes, a
// contact ATR 17. `answer` may be null.
int32_t PowerOnSlot(DcHandle handle, int slot, uint8_t* answer, int* answerLength);

// Sends one APDU; `reply` has room for `replyCapacity` bytes (at least 256).
// On return `*replyLength` counts the reply with SW1 SW2. `command` must
// have room for 5 bytes: a 61xx status makes it a GET RESPONSE.
int32_t SendApdu(DcHandle handle, int slot, uint8_t* command, int length, uint8_t* reply, int* replyLength);

int32_t SelectFile(DcHandle handle, int slot, uint16_t fid);
int32_t SelectEf(DcHandle handle, int slot, uint16_t fid);
int32_t GetChallenge(DcHandle handle, int slot, uint8_t* out, int n);
// The longest read and write one command carries (Le and Lc are one byte;
// a write's header and data share the 256-byte command buffer).
constexpr int kMaxRead = 255;
constexpr int kMaxWrite = 251;
// Copies the data bytes that arrived (at most n), also when the read
// failed; `received` (may be null) gets their number.
int32_t ReadBinary(DcHandle handle, int slot, int offset, int n, uint8_t* out, int* received = nullptr);
int32_t UpdateBinary(DcHandle handle, int offset, int n, const uint8_t* data);
// Spaces in the PIN text are skipped; the text itself is not changed.
int32_t VerifyPin(DcHandle handle, const char* pin);

// Text helpers.
// BCD digits of `text` (spaces skipped; the text itself is left as it is).
int32_t PackBcd(const char* text, int n, uint8_t* out);
int32_t HexToBytes(const char* text, int n, uint8_t* out);
std::string BytesToHex(const uint8_t* bytes, int n);
int32_t DigitsFromBcd(const uint8_t* bytes, int n, char* text);

int32_t GetCardType(DcHandle handle, int32_t* type);
int32_t CheckCardType(DcHandle handle, uint8_t* value);
int32_t ExecuteCmd(DcHandle handle, int slot, const char* command, char* reply, uint32_t* replyLength);

}  // namespace tessera
