// The reader session: the process-wide state, the trace, the reader's
// opening and closing, the activation of a slot, and the exchange of one
// APDU. Slot 1 is the contactless user card; any other slot is a contact
// slot code handed to dc_setcpu. Results follow result_codes.h.
#pragma once

#include <cstdint>
#include <string>

#include "cardcore/apdu.h"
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

// Sends the command to the slot (1: the user card; else a contact slot).
// Results as SendApdu: 0, a status word, or kReaderFailed. A command that
// did not fit its buffer gives kTooLong and is not sent.
int32_t Exchange(DcHandle handle, int slot, Apdu& command, Reply& reply);
int32_t Exchange(DcHandle handle, int slot, Apdu& command);
// As Exchange, and a success whose reply carries fewer than `n` data bytes
// gives kReaderFailed: a short answer is never read past its end.
int32_t ExchangeFor(DcHandle handle, int slot, Apdu& command, Reply& reply, int n);

// A command given as hex text, sent as it stands; the reply as hex text.
int32_t ExecuteCmd(DcHandle handle, int slot, const char* command, char* reply, uint32_t* replyLength);

}  // namespace tessera
