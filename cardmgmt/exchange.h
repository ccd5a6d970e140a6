// The APDU exchange every Kestrel operation uses, and the two activations.
// Channel 1 is the contactless card; 13 and 14 the SAM in the contact slot
// last powered (both behave alike here).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "cardcore/dcrf32.h"

namespace kestrel {

constexpr int kCardChannel = 1;
constexpr int kPsamChannel = 13;
constexpr int kKeySamChannel = 14;

// The longest reply a reader hands back: 256 data bytes and SW1 SW2. A
// longer length is a broken reader, never a reply.
constexpr uint32_t kMaxReply = 258;
// The longest command the reader library takes: one short APDU, CLA INS P1
// P2, Lc, 255 data bytes and Le.
constexpr int kMaxCommand = 261;

// One command as the operations build it: header bytes, then data.
class Command {
public:
    Command(std::initializer_list<uint8_t> header) { Add(header); }
    Command& Add(std::initializer_list<uint8_t> bytes);
    Command& Add(const uint8_t* bytes, int n);

    uint8_t* Bytes() { return bytes_; }
    int Length() const { return length_; }

private:
    uint8_t bytes_[5 + 255] = {};
    int length_ = 0;
};

// A reply: data, then SW1 SW2; `length` counts both.
struct Reply {
    uint8_t bytes[kMaxReply + 2] = {};
    uint32_t length = 0;

    int DataLength() const { return length >= 2 ? static_cast<int>(length) - 2 : 0; }
};

// One command/response pair, GET RESPONSE after 61 xx at most once.
// kDone when the final status is 90 00; otherwise kFailed with 5122
// (channel), 5121 (reader not enabled), 5132 (a command of 1 to kMaxCommand
// bytes or the response buffer missing: nothing is sent), 13697 (reader
// failure, or a reply without a status word) or SW1 x 256 + SW2.
// `response` receives the reply with its status and `*responseLength`
// counts both; it must hold kMaxReply bytes.
int32_t ExchangeApdu(int channel, DcHandle handle, uint8_t* command, int length, uint8_t* response,
                     uint32_t* responseLength);

int32_t Send(DcHandle handle, int channel, Command& command, Reply& reply);
int32_t Send(DcHandle handle, int channel, Command& command);
// As Send; a success with fewer than `n` data bytes fails with 13697, so a
// short answer is never read past its end.
int32_t SendFor(DcHandle handle, int channel, Command& command, Reply& reply, int n);

// The PSAM in slot 13, with the purse application the system expects.
// A PSAM whose application differs fails without a code of its own (the
// caller sets one); one whose answer is too short to compare fails with 5129.
int32_t ActivatePsam(DcHandle handle);
// Before a key derivation: slot 13 chosen again and the purse application
// (where the card keys' masters live) selected and checked, without a
// reset. An earlier call may have chosen slot 14, left the PSAM in another
// file (Tessera, a raw RunAPDU) or reset it. Codes: 5121, 41993, the
// SELECT's status or 13697, 5129 for another application.
int32_t SelectPsamApplication(DcHandle handle);
// Powers the contact slot (13 or 14): 41993 / 41994 on failure.
int32_t PowerSamSlot(DcHandle handle, uint8_t slot);
// The contactless type B card in the field.
int32_t ActivateTypeB(DcHandle handle);

}  // namespace kestrel
