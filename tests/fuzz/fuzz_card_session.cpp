// Tessera's reader session against card replies of any length and content:
// the simulated reader answers the APDUs the input scripts with the bytes the
// input gives, and the input also picks the operations that read them, their
// arguments, and reader calls that fail. Pauses go to a fake clock.
//
// Input: a sequence of steps, each a byte that picks the step and then the
// step's own arguments (see Step below).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cardcore/info_file.h"
#include "cardcore/secure.h"
#include "cardcore/session.h"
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

void Step(TesseraHandle& handle, fuzz::Input& in) {
    switch (in.Byte() % 20) {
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
    for (int slot : {1, 13, 0}) FUZZ_CHECK(tessera::PowerOnSlot(handle, slot, nullptr, nullptr) == 0);

    for (int i = 0; i < kMaxSteps && !in.Empty(); ++i) Step(handle, in);

    tessera::SetClock(nullptr);
    return 0;
}
