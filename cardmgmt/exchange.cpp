#include "cardmgmt/exchange.h"

#include <cstring>

#include "cardcore/status_words.h"
#include "cardmgmt/state.h"

namespace kestrel {

namespace {

// Reader library arguments of the contactless exchange.
constexpr unsigned char kTimeOut = 7;
constexpr unsigned char kFrameSize = 200;
constexpr unsigned char kTypeB = 'B';
constexpr uint8_t kPsamSlot = 13;

// The PSAM application's answer to SELECT DF01: 6F 11 84 0F and its
// 15-byte name D1 56 00 00 01 | the label "青岚院支付" in GBK.
constexpr uint8_t kPsamFci[19] = {0x6F, 0x11, 0x84, 0x0F, 0xD1, 0x56, 0x00, 0x00, 0x01, 0xC7,
                                  0xE0, 0xE1, 0xB0, 0xD4, 0xBA, 0xD6, 0xA7, 0xB8, 0xB6};

// One call of the reader library. The contactless exchange reports the
// reply length in a 32-bit cell; the contact exchange in one byte.
int16_t Transmit(int channel, DcHandle handle, uint8_t* command, int length, uint8_t* response,
                 uint32_t& replyLength) {
    if (channel == kCardChannel) {
        uint32_t cell = 0;
        const int16_t status = dc_pro_commandlink(handle, static_cast<unsigned>(length), command,
                                                  reinterpret_cast<unsigned char*>(&cell), response, kTimeOut,
                                                  kFrameSize);
        replyLength = cell;
        return status;
    }
    unsigned char cell = 0;
    const int16_t status = dc_cpuapdu(handle, static_cast<unsigned>(length), command, &cell, response);
    replyLength = cell;
    return status;
}

// A reader failure, or a reply that cannot carry a status word.
bool Broken(int16_t status, uint32_t replyLength) {
    return status != 0 || replyLength < 2 || replyLength > kMaxReply;
}

// SW1 SW2 at the end of a reply that is not Broken.
uint16_t LastStatusWord(const uint8_t* response, uint32_t length) {
    return static_cast<uint16_t>(response[length - 2] << 8 | response[length - 1]);
}

}  // namespace

Command& Command::Add(std::initializer_list<uint8_t> bytes) {
    return Add(bytes.begin(), static_cast<int>(bytes.size()));
}

Command& Command::Add(const uint8_t* bytes, int n) {
    const int room = static_cast<int>(sizeof bytes_) - length_;
    if (n > room) n = room;  // no operation builds more than a short APDU
    if (n > 0) std::memcpy(bytes_ + length_, bytes, static_cast<size_t>(n));
    length_ += n > 0 ? n : 0;
    return *this;
}

int32_t ExchangeApdu(int channel, DcHandle handle, uint8_t* command, int length, uint8_t* response,
                     uint32_t* responseLength) {
    if (channel != kCardChannel && channel != kPsamChannel && channel != kKeySamChannel) return Fail(kBadChannel);
    if (RequireReader() != kDone) return kFailed;
    // The reader library takes one short APDU, its length as an unsigned
    // count (a negative one would reach it as a huge value); nothing goes
    // out without a command and a place for the reply.
    if (command == nullptr || length < 1 || length > kMaxCommand || response == nullptr) return Fail(kBadArgument);
    uint32_t received = 0;
    int16_t status = Transmit(channel, handle, command, length, response, received);
    *responseLength = received;
    if (Broken(status, received)) return Fail(kExchangeFailed);
    uint16_t word = LastStatusWord(response, received);
    if (card::Matches(word, card::sw::kMoreData)) {
        // 00 C0 00 00 SW2: the waiting bytes, into the same buffer.
        uint8_t getResponse[5] = {0x00, 0xC0, 0x00, 0x00, static_cast<uint8_t>(word)};
        status = Transmit(channel, handle, getResponse, 5, response, received);
        *responseLength = received;
        if (Broken(status, received)) return Fail(kExchangeFailed);
        word = LastStatusWord(response, received);
    }
    if (word == card::sw::kOk) return kDone;
    return Fail(word);
}

int32_t Send(DcHandle handle, int channel, Command& command, Reply& reply) {
    return ExchangeApdu(channel, handle, command.Bytes(), command.Length(), reply.bytes, &reply.length);
}

int32_t Send(DcHandle handle, int channel, Command& command) {
    Reply reply;
    return Send(handle, channel, command, reply);
}

int32_t SendFor(DcHandle handle, int channel, Command& command, Reply& reply, int n) {
    if (Send(handle, channel, command, reply) != kDone) return kFailed;
    return reply.DataLength() < n ? Fail(kExchangeFailed) : kDone;
}

int32_t PowerSamSlot(DcHandle handle, uint8_t slot) {
    if (dc_setcpu(handle, slot) != 0) return Fail(kSetCpuFailed);
    unsigned char length = 0;
    unsigned char atr[256] = {};
    if (dc_cpureset(handle, &length, atr) != 0) return Fail(kCpuResetFailed);
    return kDone;
}

namespace {

// SELECT DF01 on the PSAM channel and the FCI compared. `foreign` is set for
// a PSAM whose application differs (no code is left for it).
int32_t CheckPsamApplication(DcHandle handle, bool& foreign) {
    foreign = false;
    // SELECT 00 A4 00 00 02 DF 01 -> the application's FCI
    Command select{0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01};
    Reply reply;
    if (Send(handle, kPsamChannel, select, reply) != kDone) return kFailed;
    if (reply.DataLength() < static_cast<int>(sizeof kPsamFci)) return Fail(kPsamFailed);
    foreign = std::memcmp(reply.bytes, kPsamFci, sizeof kPsamFci) != 0;
    return foreign ? kFailed : kDone;
}

}  // namespace

int32_t ActivatePsam(DcHandle handle) {
    if (RequireReader() != kDone) return kFailed;
    if (PowerSamSlot(handle, kPsamSlot) != kDone) return kFailed;
    bool foreign = false;
    return CheckPsamApplication(handle, foreign);
}

int32_t SelectPsamApplication(DcHandle handle) {
    if (RequireReader() != kDone) return kFailed;
    if (dc_setcpu(handle, kPsamSlot) != 0) return Fail(kSetCpuFailed);
    bool foreign = false;
    if (CheckPsamApplication(handle, foreign) == kDone) return kDone;
    return foreign ? Fail(kPsamFailed) : kFailed;
}

int32_t ActivateTypeB(DcHandle handle) {
    if (dc_reset(handle, 1) != 0) return Fail(kResetFailed);
    if (dc_config_card(handle, kTypeB) != 0) return Fail(kConfigCardFailed);
    // The answer to request; bytes 1-4 are the card's PUPI.
    unsigned char atqb[32] = {};
    if (dc_request_b(handle, 0, 0, 0, atqb) != 0) return Fail(kRequestFailed);
    if (dc_attrib(handle, atqb + 1, 0) != 0) return Fail(kAttribFailed);
    return kDone;
}

}  // namespace kestrel
