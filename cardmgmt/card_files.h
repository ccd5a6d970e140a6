// The cardholder files Kestrel reads and writes with its own APDUs: where
// each lies and what must happen before it may be read or written, path
// selection, the access step and binary reads and writes in 90-byte pieces.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"
#include "cardmgmt/pins.h"

namespace kestrel {

// Access rules: a card key identifier, or one of these.
constexpr uint8_t kFree = 0x00;
constexpr uint8_t kNever = 0xFF;

constexpr int kMaxPath = 18;

struct CardFileDesc {
    int pathLength = 0;
    uint16_t path[kMaxPath] = {};  // from the MF down, the EF last
    uint8_t readRule = kFree;
    uint8_t writeRule = kNever;
    uint8_t readKeyRef[2] = {};   // P1 P2 of the PSAM's key derivation
    uint8_t writeKeyRef[2] = {};
    int pinLength = 0;            // 0..8; VERIFY before any access
    uint8_t pin[kMaxPin] = {};
};

enum class CardFile {
    OwnerBasic,        // 3F00/EF06
    Photo,             // 3F00/EF08
    BasicInfo,         // 3F00/DF03/EF15
    OwnerInfo,         // 3F00/DF03/ADFn/EF15
    OwnerInfoWithPin,  // the same, after the configuration PIN
    TradeRecords,      // 3F00/DF03/ADFn/EF18, after the cardholder PIN
    Spare1,            // 3F00/DF03/ADFn/EF16
    Spare2,            // EF17
    Spare3,            // EF19
};

enum class Access { Read, Write };

// The descriptor of a file; `application` (0xADF1 or 0xADF2) stands in for
// ADFn. kFailed with 5123 when the file lies in an application and none is
// given, 5131 when its PIN setting is malformed.
int32_t Describe(CardFile file, uint16_t application, CardFileDesc& out);

// kDone or kFailed with the code of the failing step.
int32_t SelectPath(DcHandle handle, const CardFileDesc& file);
// `d` is the 8-byte diversification data the PSAM derives the card key with.
int32_t AuthorizeAccess(DcHandle handle, const CardFileDesc& file, Access access, const uint8_t d[8]);
// `length` bytes from `offset` into `out`. A range reaching past 0x7FFF
// fails before anything is sent: P1 bit 7 would name another file.
int32_t ReadCardFile(const CardFileDesc& file, DcHandle handle, uint8_t* out, int offset, int length,
                     const uint8_t d[8]);
int32_t WriteCardFile(const CardFileDesc& file, DcHandle handle, const uint8_t* data, int offset, int length,
                      const uint8_t d[8]);

// Describe, then read or write; the usual form of a record operation.
int32_t ReadFile(CardFile file, uint16_t application, DcHandle handle, uint8_t* out, int offset, int length,
                 const uint8_t d[8]);
int32_t WriteFile(CardFile file, uint16_t application, DcHandle handle, const uint8_t* data, int offset,
                  int length, const uint8_t d[8]);

}  // namespace kestrel
