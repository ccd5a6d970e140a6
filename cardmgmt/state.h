// Kestrel's process-wide state and its result convention. Operations
// return 0 (kDone) or 1 (kFailed); a failure Kestrel detects itself leaves
// a code in the calling thread's last-error value at the moment it is
// found (Fail): a later step may replace it, and an operation that
// recovers from a failed step returns 0 with that step's code left behind.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"
#include "cardmgmt/kestrel.h"

namespace kestrel {

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 1;

// Last-error codes, as the public header gives them.
enum Code : uint32_t {
    kReaderDisabled = KESTREL_READER_DISABLED,
    kBadChannel = KESTREL_BAD_CHANNEL,
    kBadApplication = KESTREL_BAD_APPLICATION,
    kBadSpareKind = KESTREL_BAD_SPARE_KIND,
    kAccessNever = KESTREL_ACCESS_NEVER,
    kWrongCardClass = KESTREL_WRONG_CARD_CLASS,
    kPsamFailed = KESTREL_PSAM_FAILED,
    kCardFailed = KESTREL_CARD_FAILED,
    // A PIN setting (KESTREL_CARDHOLDER_PIN, KESTREL_CONFIGURATION_PIN) is
    // malformed: nothing is sent with a PIN nobody configured.
    kBadSetting = KESTREL_BAD_SETTING,
    // A caller's number that the command or the reader library cannot
    // carry, or a missing buffer: nothing is sent.
    kBadArgument = KESTREL_BAD_ARGUMENT,
    // InitKey on a card being issued: its installed keys stay.
    kKeysInstalled = KESTREL_KEYS_INSTALLED,
    kExchangeFailed = KESTREL_EXCHANGE_FAILED,
    kResetFailed = KESTREL_RESET_FAILED,
    kConfigCardFailed = KESTREL_CONFIG_CARD_FAILED,
    kRequestFailed = KESTREL_REQUEST_FAILED,
    kAttribFailed = KESTREL_ATTRIB_FAILED,
    kSetCpuFailed = KESTREL_SETCPU_FAILED,
    kCpuResetFailed = KESTREL_CPURESET_FAILED,
};

// Card class markers, byte 0 of CardIdentity and of the card's records.
constexpr uint8_t kUserMarker = 0x31;  // '1'
constexpr uint8_t kConfigurationMarker = 0xA1;

constexpr uint16_t kAdf1 = 0xADF1;
constexpr uint16_t kAdf2 = 0xADF2;
constexpr uint16_t kNoApplication = 0;

struct State {
    int32_t readerEnabled = 0;                                // only 1 lets a card or SAM step run
    uint8_t barbackId[3] = {'0', '0', '0'};                   // expected in an application's owner record
    uint16_t application = kNoApplication;                    // 0xADF1 or 0xADF2 after SetAppNo
    uint8_t cardIdentity[8] = {'1', '0', '0', '0', '0', '0', '0', '1'};  // marker, 7-byte ID
};

// One instance per process, unguarded: callers serialise their calls.
State& TheState();
// Back to the values at load (tests).
void ResetState();

// Leaves `code` as the thread's last-error value; returns kFailed.
int32_t Fail(uint32_t code);

// CardIdentity for the next issuing steps: the class marker and the 7-byte ID.
void SetCardIdentity(uint8_t marker, const uint8_t* id7);
// kDone when CardIdentity carries `marker`, else kFailed with 5128.
int32_t RequireMarker(uint8_t marker);
// kDone when the reader-enabled flag is 1, else kFailed with 5121.
int32_t RequireReader();
// The application DF chosen with SetAppNo; kFailed with 5123 before one was.
int32_t RequireApplication(uint16_t& application);

// A Tessera result as Kestrel's: 0 is success, anything else a failure
// without a code of Kestrel's own.
inline int32_t FromTessera(int32_t result) { return result == 0 ? kDone : kFailed; }

// The low 16 bits of an application FID argument (ADF1, ADF2 or DF03).
inline int32_t Fid16(int32_t applicationFid) { return static_cast<uint16_t>(applicationFid); }

}  // namespace kestrel
