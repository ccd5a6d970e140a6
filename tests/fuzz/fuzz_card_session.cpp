// Tessera's reader session and card operations against card replies of any
// length and content: the simulated reader answers the APDUs the input
// scripts with the bytes the input gives (the others reach the simulated
// cards), and the input also picks the operations that read them, their
// arguments, the PSAM slot, the cards in the reader, and reader calls that
// fail. Pauses go to a fake clock.
//
// Input: a sequence of steps, each a byte that picks the step and then the
// step's own arguments (see ReaderStep and kOperations below).
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cardcore/bcd_text.h"
#include "cardcore/info_file.h"
#include "cardcore/iso_commands.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/secure.h"
#include "cardcore/tessera.h"
#include "platform/fake_clock.h"
#include "sim/cardsim/cardsim_control.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int kMaxSteps = 24;
// ExecuteCmd writes the reply in hex: up to 255 bytes and a terminator.
constexpr size_t kExecuteReplyText = 2 * 255 + 1;

// The user card (1), the PSAMs (13, and 0 where the information files look),
// the key-loading SAM (14), an empty slot (2); the common ones twice.
constexpr int kSlots[] = {1, 13, 0, 14, 1, 13, 2};
constexpr const char* kFunctions[] = {
    "dc_init",   "dc_exit",   "dc_getver",   "dc_reset",           "dc_config_card", "dc_request_b",
    "dc_attrib", "dc_setcpu", "dc_cpureset", "dc_pro_commandlink", "dc_cpuapdu",     "dc_beep",
};
// Key ids of the authentication table, free, never, and one not in it.
constexpr uint8_t kKeyIds[] = {0x00, 0x06, 0x09, 0x0A, 0x0B, 0x0C, 0x10, 0x07};
// The described files and one that is not.
constexpr uint32_t kFiles[] = {tessera::kPublicInfoFile, tessera::kBaseInfoFile, 0xADF1EF15, 0xADF1EF16,
                               0x3F00EF99};
constexpr int32_t kPorts[] = {100, 0, 1, 19, 20, -1};
constexpr int32_t kModes[] = {1, 1, 0, 2};
// Application FIDs: DF03 and its value applications (ADF1 twice), and ones
// the operations refuse or do not find: the MF, a missing ADF, none, and
// values beyond 16 bits (the last one's low half is ADF1).
constexpr int32_t kApplications[] = {0xADF1, 0xADF2, 0xDF03, 0xADF1, 0x3F00, 0xADF3, 0, -1, 0x1ADF1};
// SetPSAMSlot: the PSAM and the default slot (twice each), the key-loading
// SAM, an empty slot, and 13 beyond a byte.
constexpr int32_t kPsamSlots[] = {13, 0, 13, 0, 14, 2, 0x10D};
// The standard user cards' identities: the PSAM derives their real keys.
constexpr uint8_t kIdentities[][8] = {{'1', '0', '0', '0', '0', '0', '0', '1'},
                                      {'2', '0', '0', '0', '0', '0', '0', '2'}};
// Multi-use card PINs (hex text): its PIN, a shorter one, none, odd length,
// one digit too many, not hex.
constexpr const char* kPins[] = {"12345678", "123456", "", "1234567", "12345678123456789", "1234567G"};
constexpr const char kMultiUsePin[] = "12345678";
// Longest texts the information files' fields read as: public file (10
// characters, 1-byte BCD, three 4-byte BCD, 2-byte BCD), base file (12 and
// 32 characters). Callers give 64 bytes for each.
constexpr size_t kPublicFields[] = {10, 2, 8, 8, 8, 4};
constexpr size_t kBaseFields[] = {12, 32};
constexpr size_t kFieldBuffer = 64;
// Output sizes the exports promise: the card number (10 characters and a
// zero), the multi-use and PSAM numbers (up to 8 digits and a zero), the
// PSAM code (2 hex digits and a zero).
constexpr size_t kCardNumberText = 11;
constexpr size_t kNumberText = 9;
constexpr size_t kCodeText = 3;

std::unique_ptr<uint8_t[]> Buffer(int size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size > 0 ? size : 0]()); }

// Text the caller hands over: `length` bytes of the input and a terminator,
// in a buffer of exactly that size.
std::unique_ptr<char[]> Text(fuzz::Input& in, int length) {
    const std::vector<uint8_t> bytes = in.Bytes(static_cast<size_t>(length));
    std::unique_ptr<char[]> text(new char[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(text.get(), bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return text;
}

// The command text as a caller writes it: mostly hex of input bytes (so that
// it reaches the card), sometimes any text.
std::unique_ptr<char[]> CommandText(fuzz::Input& in) {
    if (!in.Bool()) return Text(in, in.Int(0, 1700));
    const std::vector<uint8_t> bytes = in.Bytes(in.Int(0, 850));
    const std::string hex = tessera::BytesToHex(bytes.data(), static_cast<int>(bytes.size()));
    std::unique_ptr<char[]> text(new char[hex.size() + 1]);
    std::memcpy(text.get(), hex.c_str(), hex.size() + 1);
    return text;
}

// An output buffer of the promised size, then guard bytes the operation must
// leave alone (AddressSanitizer sees writes beyond those). The promised
// part starts non-zero, so that a text left without its terminator shows.
class Guarded {
public:
    explicit Guarded(size_t size) : size_(size), bytes_(new uint8_t[size + kGuard]) {
        std::memset(bytes_.get(), kFill, size);
        std::memset(bytes_.get() + size, kGuardByte, kGuard);
    }
    uint8_t* Bytes() { return bytes_.get(); }
    char* Text() { return reinterpret_cast<char*>(bytes_.get()); }
    int32_t* Number() { return reinterpret_cast<int32_t*>(bytes_.get()); }
    bool Intact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (bytes_[size_ + i] != kGuardByte) return false;
        }
        return true;
    }
    // The text's length, or the size when no terminator is within it.
    size_t TextLength() const { return strnlen(reinterpret_cast<const char*>(bytes_.get()), size_); }

private:
    static constexpr size_t kGuard = 16;
    static constexpr uint8_t kFill = 0x7E;
    static constexpr uint8_t kGuardByte = 0xA5;
    size_t size_;
    std::unique_ptr<uint8_t[]> bytes_;
};

// Bytes the caller hands over (or null), in a buffer of exactly their size,
// and a copy: the operations only read them.
class Given {
public:
    Given() = default;
    explicit Given(std::vector<uint8_t> bytes) : bytes_(new uint8_t[bytes.size()]), copy_(std::move(bytes)) {
        if (!copy_.empty()) std::memcpy(bytes_.get(), copy_.data(), copy_.size());
    }
    uint8_t* Bytes() { return bytes_.get(); }
    char* Text() { return reinterpret_cast<char*>(bytes_.get()); }
    bool Unchanged() const { return copy_.empty() || std::memcmp(bytes_.get(), copy_.data(), copy_.size()) == 0; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    std::vector<uint8_t> copy_;
};

// The text and its terminator.
Given GiveText(const std::string& text) {
    return Given(std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
}

// Exactly n bytes from the input, zeros once it is used up.
std::vector<uint8_t> Exactly(fuzz::Input& in, int n) {
    std::vector<uint8_t> bytes = in.Bytes(static_cast<size_t>(n > 0 ? n : 0));
    bytes.resize(static_cast<size_t>(n > 0 ? n : 0));
    return bytes;
}

// Eight bytes of diversification data: mostly a standard card's identity,
// else input bytes, or none.
Given Diversification(fuzz::Input& in) {
    switch (in.Byte() % 4) {
        case 0:
        case 1: {
            const auto& identity = in.Pick(kIdentities);
            return Given(std::vector<uint8_t>(identity, identity + 8));
        }
        case 2:
            return Given(Exactly(in, 8));
        default:
            return Given();
    }
}

// A PIN text: one of the table, input bytes of any length, or none.
Given PinText(fuzz::Input& in) {
    switch (in.Byte() % 4) {
        case 0:
        case 1:
            return GiveText(in.Pick(kPins));
        case 2: {
            const std::vector<uint8_t> bytes = in.Bytes(in.Int(0, 40));
            return GiveText(std::string(bytes.begin(), bytes.end()));
        }
        default:
            return Given();
    }
}

// A field text to write: none (the field stays as it is), input bytes, or
// decimal digits (what the BCD fields take), of any length.
Given FieldText(fuzz::Input& in) {
    switch (in.Byte() % 3) {
        case 0:
            return Given();
        case 1: {
            const std::vector<uint8_t> bytes = in.Bytes(in.Int(0, 40));
            return GiveText(std::string(bytes.begin(), bytes.end()));
        }
        default: {
            std::string digits(static_cast<size_t>(in.Int(0, 40)), '0');
            for (char& c : digits) c = static_cast<char>('0' + in.Byte() % 10);
            return GiveText(digits);
        }
    }
}

// A byte whose top bit allows null outputs and whose low bits pick them.
struct Nulls {
    explicit Nulls(fuzz::Input& in) : mask(in.Byte()) {}
    bool operator()(int i) const { return (mask & 0x80) != 0 && (mask >> i & 1) != 0; }
    uint8_t mask;
};

bool IsApplication(int32_t fid) { return fid == 0xADF1 || fid == 0xADF2 || fid == 0xDF03; }

void ExecuteCommand(TesseraHandle handle, fuzz::Input& in) {
    const int slot = in.Pick(kSlots);
    const std::unique_ptr<char[]> command = CommandText(in);
    std::unique_ptr<char[]> reply(new char[kExecuteReplyText]);
    uint32_t replyLength = 0;
    const int32_t result = ExecuteCmd(handle, slot, command.get(), 0, reply.get(), &replyLength);
    if (result != 0) return;
    // The whole reply in hex, ending with a 90xx status word.
    FUZZ_CHECK(replyLength >= 2 && replyLength <= 255);
    FUZZ_CHECK(std::strlen(reply.get()) == 2 * replyLength);
    FUZZ_CHECK(std::strncmp(reply.get() + 2 * replyLength - 4, "90", 2) == 0);
}

// Reader and session steps: scripted replies, failing calls, raw commands
// and the session's building blocks.
void ReaderStep(TesseraHandle& handle, fuzz::Input& in, int step) {
    switch (step) {
        case 0:
        case 1: {  // the reader answers the next APDU to a slot with these bytes
            const int slot = in.Pick(kSlots);
            const std::vector<uint8_t> reply = in.Bytes(in.Byte());
            cardsim_script_reply(slot, reply.data(), static_cast<int>(reply.size()));
            break;
        }
        case 2: {  // the next call of a reader function fails
            const char* function = in.Pick(kFunctions);
            const int result = static_cast<int16_t>(in.U16());
            cardsim_fail_next(function, result == 0 ? 1 : result);
            break;
        }
        case 3:
            ExecuteCommand(handle, in);
            break;
        case 4: {
            int32_t type = 0;
            if (GetCardType(handle, &type) == 0) FUZZ_CHECK(type == 1 || type == 2);
            break;
        }
        case 5: {
            unsigned char value = 0;
            CheckCardType(handle, &value);
            break;
        }
        case 6: {  // card activation
            uint8_t answer[17];
            int length = 0;
            tessera::PowerOnSlot(handle, in.Pick(kSlots), answer, &length);
            break;
        }
        case 7: {
            const int32_t opened = iDOpenPort(in.Pick(kPorts), in.Pick(kModes));
            if (opened > 0 && opened < 0x100) handle = opened;  // a handle, not a status word
            break;
        }
        case 8:
            iDClosePort(handle);
            break;
        case 9: {
            const int slot = in.Pick(kSlots);
            const int n = in.Byte();
            std::unique_ptr<uint8_t[]> out = Buffer(n);
            tessera::GetChallenge(handle, slot, out.get(), n);
            break;
        }
        case 10: {
            const int slot = in.Pick(kSlots);
            const int offset = in.U16();
            const int n = in.Byte();
            std::unique_ptr<uint8_t[]> out = Buffer(n);
            tessera::ReadBinary(handle, slot, offset, n, out.get());
            break;
        }
        case 11: {  // the PIN text is the caller's, of any length
            std::unique_ptr<char[]> pin = Text(in, in.Int(0, 700));
            tessera::VerifyPin(handle, pin.get());
            break;
        }
        case 12:
            tessera::ExternalAuthenticate(handle, in.Pick(kKeyIds));
            break;
        case 13: {
            uint8_t header[5];
            for (uint8_t& b : header) b = in.Byte();
            tessera::SendWithMac(handle, header, in.Bool() ? 1 : 2);
            break;
        }
        case 14: {
            uint8_t record[32];
            for (uint8_t& b : record) b = in.Byte();
            tessera::WriteKeySecure(handle, record);
            break;
        }
        case 15: {
            const uint32_t file = in.Pick(kFiles);
            const int offset = in.Int(0, 0xFFFF);
            const int length = in.Byte();
            std::unique_ptr<uint8_t[]> out = Buffer(length);
            tessera::ReadInfoFile(handle, file, offset, length, out.get());
            break;
        }
        case 16: {
            const int slot = in.Pick(kSlots);
            const uint16_t fid = in.U16();
            if (in.Bool()) {
                tessera::SelectFile(handle, slot, fid);
            } else {
                tessera::SelectEf(handle, slot, fid);
            }
            break;
        }
        case 17: {
            const int offset = in.U16();
            const int n = in.Int(-1, 260);
            std::unique_ptr<uint8_t[]> data = Buffer(n);
            for (int i = 0; i < n; ++i) data[i] = in.Byte();
            tessera::UpdateBinary(handle, offset, n, data.get());
            break;
        }
        case 18: {  // the card leaves or comes back, or chains its replies
            const int slot = in.Pick(kSlots);
            switch (in.Byte() % 3) {
                case 0:
                    cardsim_remove_card(slot);
                    break;
                case 1:
                    cardsim_insert_card(slot);
                    break;
                default:
                    cardsim_set_chaining(slot, in.Int(-1, 300));
                    break;
            }
            break;
        }
        default:
            ReaderBeep(handle, in.U16());
            break;
    }
}

// ---- card operations; each takes its own arguments from the input ----

// The PSAM slot the operations use; sometimes the PSAM there powered with
// its purse application DF01 selected, as a management program leaves it,
// so that the simulated PSAM answers the key, purse and erase steps.
void UsePsam(TesseraHandle handle, fuzz::Input& in) {
    const int32_t slot = in.Pick(kPsamSlots);
    FUZZ_CHECK(SetPSAMSlot(handle, slot) == tessera::kOk);
    unsigned char value = 0;
    FUZZ_CHECK(GetPSAMSlot(handle, &value) == tessera::kOk && value == (slot & 0xFF));
    if (in.Bool() && tessera::PowerOnSlot(handle, value, nullptr, nullptr) == tessera::kOk) {
        tessera::SelectFile(handle, value, 0xDF01);
    }
}

// A fresh user card of any kind in the field, or a multi-use card in a slot,
// then powered.
void ChangeCards(TesseraHandle handle, fuzz::Input& in) {
    int slot = CARDSIM_FIELD;
    if (in.Bool()) {
        const int kind = in.Int(0, 5);
        FUZZ_CHECK((cardsim_use_user_card(kind) == 0) == (kind >= 1 && kind <= 4));
    } else {
        slot = in.Pick(kSlots);
        FUZZ_CHECK((cardsim_insert_multi_use_card(slot) == 0) == (slot != CARDSIM_FIELD));
    }
    tessera::PowerOnSlot(handle, slot, nullptr, nullptr);
}

void Personalise(TesseraHandle handle, fuzz::Input& in) {
    switch (in.Byte() % 3) {
        case 0:
            PersonFile(handle);
            break;
        case 1:
            PersonFile_TestCard(handle);
            break;
        default:
            PersonFile_ConfigureCard(handle);
            break;
    }
}

void Erase(TesseraHandle handle, fuzz::Input& in) {
    Given diversification = Diversification(in);
    const int32_t result = EraseFile(handle, diversification.Bytes());
    if (!diversification.Bytes()) FUZZ_CHECK(result == tessera::kNullArgument);
    FUZZ_CHECK(diversification.Unchanged());
}

using KeyLoad = int32_t(TESSERA_API*)(TesseraHandle, int32_t, unsigned char*);
constexpr KeyLoad kKeyLoads[] = {LoadKey, LoadKey_LSK, LoadInitKey};

// The FID and the data are checked before anything is sent.
void LoadKeys(TesseraHandle handle, fuzz::Input& in) {
    const KeyLoad load = in.Pick(kKeyLoads);
    const int32_t fid = in.Pick(kApplications);
    Given diversification = Diversification(in);
    const int32_t result = load(handle, fid, diversification.Bytes());
    if (!IsApplication(fid)) {
        FUZZ_CHECK(result == tessera::kBadApplication);
    } else if (!diversification.Bytes()) {
        FUZZ_CHECK(result == tessera::kNullArgument);
    }
    FUZZ_CHECK(diversification.Unchanged());
}

using ValueMove = int32_t(TESSERA_API*)(TesseraHandle, int32_t, int32_t, unsigned char*);
constexpr ValueMove kValueMoves[] = {CreditBalance, CreditBalance_ED, DebitBalance, DebitBalance_ED};

void MoveValue(TesseraHandle handle, fuzz::Input& in) {
    const ValueMove move = in.Pick(kValueMoves);
    const int32_t fid = in.Pick(kApplications);
    const int32_t amount = static_cast<int32_t>(in.U32());
    Given diversification = Diversification(in);
    const int32_t result = move(handle, fid, amount, diversification.Bytes());
    if (!diversification.Bytes()) FUZZ_CHECK(result == tessera::kNullArgument);
    FUZZ_CHECK(diversification.Unchanged());
}

using BalanceRead = int32_t(TESSERA_API*)(TesseraHandle, int32_t, int32_t*);
constexpr BalanceRead kBalanceReads[] = {GetBalance, GetBalance_ED};

void ReadBalance(TesseraHandle handle, fuzz::Input& in) {
    const BalanceRead read = in.Pick(kBalanceReads);
    const int32_t fid = in.Pick(kApplications);
    if (Nulls(in)(0)) {
        FUZZ_CHECK(read(handle, fid, nullptr) == tessera::kNullArgument);
        return;
    }
    Guarded balance(sizeof(int32_t));
    read(handle, fid, balance.Number());
    FUZZ_CHECK(balance.Intact());
}

void Authenticate(TesseraHandle handle, fuzz::Input& in) {
    const int32_t fid = in.Pick(kApplications);
    Given diversification = Diversification(in);
    const int32_t result = CardAuthentication(handle, fid, diversification.Bytes());
    if (!diversification.Bytes()) FUZZ_CHECK(result == tessera::kNullArgument);
    FUZZ_CHECK(diversification.Unchanged());
}

// The texts of one field-wise read: 64 bytes each, or null where the input
// asks. Whatever the result the guards hold; a success fills every text
// with one no longer than its field.
class ReadTexts {
public:
    ReadTexts(fuzz::Input& in, size_t count) {
        const Nulls nulls(in);
        buffers_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            buffers_.emplace_back(kFieldBuffer);
            texts_.push_back(nulls(static_cast<int>(i)) ? nullptr : buffers_.back().Text());
        }
    }
    char* operator[](size_t i) const { return texts_[i]; }
    template <size_t N>
    void Check(int32_t result, const size_t (&fields)[N]) {
        for (size_t i = 0; i < N; ++i) {
            FUZZ_CHECK(buffers_[i].Intact());
            if (result != tessera::kOk) continue;
            FUZZ_CHECK(texts_[i] != nullptr && buffers_[i].TextLength() <= fields[i]);
        }
    }

private:
    std::vector<Guarded> buffers_;
    std::vector<char*> texts_;
};

void ReadPublicFields(TesseraHandle handle, fuzz::Input& in) {
    ReadTexts t(in, std::size(kPublicFields));
    t.Check(ReadPublicInfoVar(handle, t[0], t[1], t[2], t[3], t[4], t[5]), kPublicFields);
}

void ReadBaseFields(TesseraHandle handle, fuzz::Input& in) {
    ReadTexts t(in, std::size(kBaseFields));
    t.Check(ReadBaseInfoVar(handle, t[0], t[1]), kBaseFields);
}

void WritePublicFields(TesseraHandle handle, fuzz::Input& in) {
    Given t[6];
    for (Given& text : t) text = FieldText(in);
    WritePublicInfoVar(handle, t[0].Text(), t[1].Text(), t[2].Text(), t[3].Text(), t[4].Text(), t[5].Text());
    for (const Given& text : t) FUZZ_CHECK(text.Unchanged());
}

void WriteBaseFields(TesseraHandle handle, fuzz::Input& in) {
    Given t[2];
    for (Given& text : t) text = FieldText(in);
    WriteBaseInfoVar(handle, t[0].Text(), t[1].Text());
    for (const Given& text : t) FUZZ_CHECK(text.Unchanged());
}

using RawAccess = int32_t(TESSERA_API*)(TesseraHandle, int32_t, int32_t, unsigned char*);
struct RawFile {
    RawAccess access;
    int32_t size;  // EF06 121 bytes, EF07 44
};
constexpr RawFile kRawReads[] = {{ReadPublicInfo, 121}, {ReadBaseInfo, 44}};
constexpr RawFile kRawWrites[] = {{WritePublicInfo, 121}, {WriteBaseInfo, 44}};

// A range with a byte outside the file (or no byte) is refused before the
// reader is called.
void CheckRawRange(const RawFile& file, int32_t offset, int32_t length, int32_t result, int callsBefore) {
    const bool inside = offset >= 0 && length >= 1 && offset < file.size && length <= file.size - offset;
    if (!inside) FUZZ_CHECK(result == tessera::kOutOfRange && cardsim_call_count(nullptr) == callsBefore);
}

// Offsets beyond 16 bits and lengths beyond one command included; a null
// buffer returns 0 at once.
void ReadRaw(TesseraHandle handle, fuzz::Input& in) {
    const RawFile& file = in.Pick(kRawReads);
    const int32_t offset = in.Int(-256, 0x10100);
    const int32_t length = in.Int(-2, 300);
    if (Nulls(in)(0)) {
        FUZZ_CHECK(file.access(handle, offset, length, nullptr) == tessera::kOk);
        return;
    }
    Guarded out(static_cast<size_t>(length > 0 ? length : 0));
    const int calls = cardsim_call_count(nullptr);
    CheckRawRange(file, offset, length, file.access(handle, offset, length, out.Bytes()), calls);
    FUZZ_CHECK(out.Intact());
}

void WriteRaw(TesseraHandle handle, fuzz::Input& in) {
    const RawFile& file = in.Pick(kRawWrites);
    const int32_t offset = in.Int(-256, 0x10100);
    const int32_t length = in.Int(-2, 300);
    if (Nulls(in)(0)) {
        FUZZ_CHECK(file.access(handle, offset, length, nullptr) == tessera::kOk);
        return;
    }
    Given data(Exactly(in, length));
    const int calls = cardsim_call_count(nullptr);
    CheckRawRange(file, offset, length, file.access(handle, offset, length, data.Bytes()), calls);
    FUZZ_CHECK(data.Unchanged());
}

void ReadCardNumber(TesseraHandle handle, fuzz::Input& in) {
    if (Nulls(in)(0)) {
        FUZZ_CHECK(GetCardNO(handle, nullptr) == tessera::kNullArgument);
        return;
    }
    Guarded text(kCardNumberText);
    const int32_t result = GetCardNO(handle, text.Text());
    FUZZ_CHECK(text.Intact());
    if (result == tessera::kOk) FUZZ_CHECK(text.Text()[kCardNumberText - 1] == '\0');
}

void ReadMultiUse(TesseraHandle handle, fuzz::Input& in) {
    Given pin = PinText(in);
    const Nulls nulls(in);
    Guarded number1(kNumberText), number2(kNumberText), count(sizeof(int32_t));
    char* const n1 = nulls(0) ? nullptr : number1.Text();
    char* const n2 = nulls(1) ? nullptr : number2.Text();
    int32_t* const c = nulls(2) ? nullptr : count.Number();
    const int32_t result = GetMuCardInfo(handle, pin.Text(), n1, n2, c);
    if (!n1 || !n2 || !c) FUZZ_CHECK(result == tessera::kNullArgument);
    FUZZ_CHECK(number1.Intact() && number2.Intact() && count.Intact() && pin.Unchanged());
    if (result == tessera::kOk) FUZZ_CHECK(number1.TextLength() < kNumberText && number2.TextLength() < kNumberText);
}

void SetUseCount(TesseraHandle handle, fuzz::Input& in) {
    Given pin = PinText(in);
    const int32_t count = in.Int(-2, 0x10001);
    const int32_t result = MuCardSetCount(handle, pin.Text(), count);
    // The counter keeps 16 bits: a larger count never reaches the card.
    const bool wellFormed = pin.Text() && std::strcmp(pin.Text(), kMultiUsePin) == 0;
    if (wellFormed && (count < 0 || count > 0xFFFF)) FUZZ_CHECK(result == tessera::kOutOfRange);
    FUZZ_CHECK(pin.Unchanged());
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

void ReadSamId(TesseraHandle handle, fuzz::Input& in) {
    const Nulls nulls(in);
    Guarded number(kNumberText), code(kCodeText);
    char* const n = nulls(0) ? nullptr : number.Text();
    char* const c = nulls(1) ? nullptr : code.Text();
    const int32_t result = GetSAMCardID(handle, n, c);
    if (!n || !c) FUZZ_CHECK(result == tessera::kNullArgument);
    FUZZ_CHECK(number.Intact() && code.Intact());
    if (result != tessera::kOk) return;
    FUZZ_CHECK(number.TextLength() < kNumberText);
    FUZZ_CHECK(code.TextLength() == 2 && IsLowerHex(code.Text()[0]) && IsLowerHex(code.Text()[1]));
}

// Step numbers: the reader steps first, then these in order.
constexpr int kReaderSteps = 20;
using Operation = void (*)(TesseraHandle, fuzz::Input&);
constexpr Operation kOperations[] = {
    UsePsam,     ChangeCards,  Personalise,      Erase,             LoadKeys,       MoveValue,
    ReadBalance, Authenticate, ReadPublicFields, WritePublicFields, ReadBaseFields, WriteBaseFields,
    ReadRaw,     WriteRaw,     ReadCardNumber,   ReadMultiUse,      SetUseCount,    ReadSamId,
};

void Step(TesseraHandle& handle, fuzz::Input& in) {
    const int step = in.Byte() % (kReaderSteps + static_cast<int>(std::size(kOperations)));
    if (step < kReaderSteps) {
        ReaderStep(handle, in, step);
    } else {
        kOperations[step - kReaderSteps](handle, in);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::FakeClock clock;
    tessera::SetClock(&clock);

    // The standard cards, a PSAM where the information files look for it,
    // the reader open and every card active.
    cardsim_reset_world();
    FUZZ_CHECK(cardsim_load_state_text("card slot 0 kind=psam\n") == 0);
    TesseraHandle handle = iDOpenPort(100, 1);
    FUZZ_CHECK(handle > 0);
    SetPSAMSlot(handle, 0);
    for (int slot : {1, 13, 0}) FUZZ_CHECK(tessera::PowerOnSlot(handle, slot, nullptr, nullptr) == 0);

    for (int i = 0; i < kMaxSteps && !in.Empty(); ++i) Step(handle, in);

    tessera::SetClock(nullptr);
    return 0;
}
