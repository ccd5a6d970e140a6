// The card simulator's state files (cardsim_load_state, cardtool's and the
// tests' card descriptions), as text, into a reader of their own; then
// commands through that reader to the cards the file placed, so that what
// the file set up (purse balances, per-challenge keys, the issuer PIN, a
// PSAM's export key) meets the commands that use it.
//
// Input: the file's text; optionally a line "--- apdus" and after it one
// command a line: a position (1 the field, else a contact slot code) and the
// command in hex.
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "sim/cardsim/apdu.h"
#include "sim/cardsim/reader.h"
#include "sim/cardsim/state_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr char kCommandsMarker[] = "\n--- apdus\n";
constexpr int kMaxCommands = 64;

// Powers the card: activation in the field, a reset in a contact slot.
// False when no card answers there.
bool Activate(cardsim::Reader& reader, intptr_t handle, int position) {
    if (position == cardsim::Reader::kField) {
        uint8_t answer[14] = {};
        return reader.ConfigCard(handle, 'B') == cardsim::status::kOk &&
               reader.RequestB(handle, 0, 0, 0, answer) == cardsim::status::kOk &&
               reader.Attrib(handle, answer + 1, 0) == cardsim::status::kOk;
    }
    uint8_t length = 0;
    uint8_t atr[cardsim::Reader::kAtrMax] = {};
    return reader.SetCpu(handle, static_cast<uint8_t>(position)) == cardsim::status::kOk &&
           reader.CpuReset(handle, &length, atr) == cardsim::status::kOk;
}

void SendCommands(cardsim::Reader& reader, const std::string& lines) {
    const intptr_t handle = reader.Init(100, 115200);
    FUZZ_CHECK(handle > 0);
    std::set<int> active;
    std::istringstream stream(lines);
    std::string line;
    for (int sent = 0; sent < kMaxCommands && std::getline(stream, line); ++sent) {
        const size_t blank = line.find(' ');
        cardsim::Bytes command;
        if (blank == std::string::npos || !cardsim::FromHex(line.substr(blank + 1), command)) continue;
        const int position = static_cast<int>(std::strtol(line.substr(0, blank).c_str(), nullptr, 10) & 0xFF);
        if (!active.count(position)) {
            if (!Activate(reader, handle, position)) continue;
            active.insert(position);
        }
        uint8_t reply[255] = {};  // the most the one-byte length cell counts
        uint8_t length = 0;
        int16_t status = 0;
        if (position == cardsim::Reader::kField) {
            status = reader.CommandLink(handle, static_cast<unsigned>(command.size()), command.data(), &length, reply);
        } else {
            reader.SetCpu(handle, static_cast<uint8_t>(position));
            status = reader.CpuApdu(handle, static_cast<unsigned>(command.size()), command.data(), &length, reply);
        }
        // A card always answers with SW1 SW2 at least (any two bytes: the
        // file sets some of them, such as the status of an empty card).
        if (status == cardsim::status::kOk) FUZZ_CHECK(length >= 2);
    }
    reader.Trace();  // masks PINs and keys in whatever was sent
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t marker = input.find(kCommandsMarker);
    const std::string text = input.substr(0, marker);
    cardsim::Reader reader;
    const cardsim::LoadResult result = cardsim::LoadState(reader, text);
    // A refusal names the line and says why.
    if (!result.ok) FUZZ_CHECK(result.line >= 1 && !result.message.empty());
    if (result.ok && marker != std::string::npos) {
        SendCommands(reader, input.substr(marker + sizeof kCommandsMarker - 1));
    }
    return 0;
}
