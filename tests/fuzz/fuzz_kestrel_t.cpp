// KestrelT's operations against card replies of any length and content: the
// simulated reader answers the APDUs the input scripts with the bytes the
// input gives (up to 255, all a one-byte length cell can announce), the
// others reach the simulated card; the input also picks the operations,
// application numbers, the card in the field and reader calls that fail.
// Every read buffer has exactly the size the export promises, so a write
// past it is a sanitizer report.
//
// Properties: results are 0 or 1 where the export promises it; a read that
// returns 1 leaves the caller's buffer as it was, one that returns 0 holds
// the start of the card's last reply, which ended in 90 00; ReadCardType
// gives type 1 or 2 with 0 and type 0 with 1; SetAppNo accepts 1 and 2
// only; ReadUserID without an application sends nothing.
//
// Input: a sequence of steps, each a byte that picks the step and then the
// step's own arguments.
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "cardmgmt_t/kestrel_t.h"
#include "cardmgmt_t/operations.h"
#include "sim/cardsim/cardsim_control.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kMaxSteps = 24;
constexpr const char* kFunctions[] = {
    "dc_reset", "dc_config_card", "dc_card_prohex", "dc_pro_commandlink", "dc_beep", "dc_exit", "dc_init",
};
constexpr int32_t kApplicationNumbers[] = {1, 2, 0, 3, -1, 2};

struct Session {
    KestrelTHandle handle = 0;
    bool application = false;  // SetAppNo has chosen one
};

// The last reply the card log holds, or none.
Bytes LastReply() {
    const int count = cardsim_apdu_count();
    if (count == 0) return {};
    unsigned char reply[CARDSIM_MAX_APDU];
    int length = 0;
    cardsim_apdu_entry(count - 1, nullptr, nullptr, reply, &length);
    return Bytes(reply, reply + length);
}

bool EndsInOk(const Bytes& reply) {
    return reply.size() >= 2 && reply[reply.size() - 2] == 0x90 && reply.back() == 0x00;
}

void Read(Session& s, fuzz::Input& in, int32_t(KESTRELT_API* read)(KestrelTHandle, unsigned char*), size_t size) {
    const uint8_t fill = in.Byte();
    Bytes buffer(size, fill);
    const int before = cardsim_apdu_count();
    const int32_t result = read(s.handle, buffer.data());
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 1) {
        FUZZ_CHECK(buffer == Bytes(size, fill));
        return;
    }
    FUZZ_CHECK(cardsim_apdu_count() > before);
    const Bytes reply = LastReply();
    FUZZ_CHECK(EndsInOk(reply));
    const size_t copied = reply.size() < size ? reply.size() : size;
    FUZZ_CHECK(std::memcmp(buffer.data(), reply.data(), copied) == 0);
    for (size_t i = copied; i < size; ++i) FUZZ_CHECK(buffer[i] == fill);
}

void CardType(Session& s, fuzz::Input&) {
    int32_t type = -1;
    const int32_t result = ReadCardType(s.handle, &type);
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(result == 0 ? (type == 1 || type == 2) : type == 0);
    if (result == 0) FUZZ_CHECK((type == 1) == EndsInOk(LastReply()));
}

void UserId(Session& s, fuzz::Input& in) {
    const int before = cardsim_apdu_count();
    const int calls = cardsim_call_count(nullptr);
    Read(s, in, ReadUserID, KESTRELT_USER_ID_BYTES);
    if (!s.application) {
        FUZZ_CHECK(cardsim_apdu_count() == before);
        FUZZ_CHECK(cardsim_call_count(nullptr) == calls);
    }
}

void AppNo(Session& s, fuzz::Input& in) {
    const int32_t application = in.Pick(kApplicationNumbers);
    const int32_t result = SetAppNo(0, application);
    FUZZ_CHECK(result == (application == 1 || application == 2 ? 0 : 1));
    if (result == 0) s.application = true;
}

using Operation = std::function<void(Session&, fuzz::Input&)>;

const Operation kOperations[] = {
    [](Session& s, fuzz::Input&) {
        const KestrelTHandle opened = OpenReader(0, 0);
        if (opened > 0) s.handle = opened;
    },
    [](Session& s, fuzz::Input&) { CloseReader(s.handle); },
    [](Session& s, fuzz::Input& in) { DevBeep(s.handle, in.Int(0, 300)); },
    AppNo,
    CardType,
    [](Session& s, fuzz::Input& in) { Read(s, in, ReadCardID, KESTRELT_CARD_ID_BYTES); },
    [](Session& s, fuzz::Input& in) { Read(s, in, ReadPersonName, KESTRELT_PERSON_NAME_BYTES); },
    UserId,
};

// Steps on the reader and its card, then the operations.
void Step(Session& s, fuzz::Input& in) {
    const int pick = in.Int(0, 3 + static_cast<int>(std::size(kOperations)) - 1);
    switch (pick) {
    case 0: {  // the next APDU gets these bytes; often a 90 00 at the end
        Bytes reply = in.Bytes(static_cast<size_t>(in.Int(0, 255)));
        if (in.Bool() && reply.size() >= 2) {
            reply[reply.size() - 2] = 0x90;
            reply.back() = 0x00;
        }
        cardsim_script_reply(CARDSIM_FIELD, reply.data(), static_cast<int>(reply.size()));
        return;
    }
    case 1:  // a reader call fails, or returns a positive value
        cardsim_fail_next(in.Pick(kFunctions), static_cast<int16_t>(in.U16()));
        return;
    case 2:  // another card in the field, or the card leaves it or comes back
        switch (in.Int(0, 2)) {
        case 0:
            cardsim_use_user_card(in.Int(1, 4));
            return;
        case 1:
            cardsim_remove_card(CARDSIM_FIELD);
            return;
        default:
            cardsim_insert_card(CARDSIM_FIELD);
            return;
        }
    default:
        kOperations[pick - 3](s, in);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    cardsim_reset_world();
    kestrel_t::ResetState();

    Session session;
    session.handle = OpenReader(0, 0);
    FUZZ_CHECK(session.handle > 0);

    for (int i = 0; i < kMaxSteps && !in.Empty(); ++i) Step(session, in);
    return 0;
}
