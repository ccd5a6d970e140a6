// The user card's information files: their descriptions (which key guards
// reading and writing, which data units they hold) and the raw read.
#pragma once

#include <cstdint>
#include <vector>

#include "cardcore/dcrf32.h"

namespace tessera {

// A file key: DF FID in the high 16 bits, EF FID in the low 16 bits.
constexpr uint32_t kPublicInfoFile = 0x3F00EF06;
constexpr uint32_t kBaseInfoFile = 0x3F00EF07;

enum class UnitEncoding : uint8_t { Text = 0x00, Bcd = 0x0F, Hex = 0xFF };

struct DataUnit {
    uint8_t sequence;
    uint8_t length;
    uint8_t encoding;  // UnitEncoding; other values are refused when used
};

struct FileDescriptor {
    uint32_t fileKey;
    uint8_t readKeyId;
    uint8_t writeKeyId;
    std::vector<DataUnit> units;
};

// nullptr when the file is not described.
const FileDescriptor* FindFileDescriptor(uint32_t fileKey);

// The size in bytes of a file the raw calls reach, as the card carries it
// (the public file 121, the base file 44); 0 for any other file.
int InfoFileSize(uint32_t fileKey);

// Powers the user card, selects the file, finds its description and runs
// the external authentication it asks for; then reads `length` bytes at
// `offset` into `out` (handed over even when the read fails). Null `out`
// returns 0 at once. A range that is not 1 to 255 bytes lying inside the
// file gives kOutOfRange before anything is sent. Results are sign-extended.
int32_t ReadInfoFile(DcHandle handle, uint32_t fileKey, int offset, int length, uint8_t* out);
// The same opening with the write key, then writes `length` bytes. Null
// `data` returns 0 at once; the range is checked as for a read (at most
// kMaxWrite bytes).
int32_t WriteInfoFile(DcHandle handle, uint32_t fileKey, int offset, int length, const uint8_t* data);

// Field-wise access: text i belongs to data unit i of the file's
// description. Reads fill every text (each needs room for its unit:
// length + 1 bytes for text units, twice the length + 1 for BCD units);
// writes skip null texts. Null read texts give kNullArgument.
int32_t ReadInfoFields(DcHandle handle, uint32_t fileKey, char* const* texts, int count);
int32_t WriteInfoFields(DcHandle handle, uint32_t fileKey, const char* const* texts, int count);

// The 10-character card number at offset 0 of the public file, and a zero.
int32_t GetCardNumber(DcHandle handle, char* text);
// The card class, the BCD byte at offset 10 of the public file, as a
// number (`value` may be null). Results are sign-extended.
int32_t CheckCardType(DcHandle handle, uint8_t* value);

}  // namespace tessera
