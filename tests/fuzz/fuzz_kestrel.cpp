// Kestrel's operations against card and SAM replies of any length and
// content: the simulated reader answers the APDUs the input scripts with the
// bytes the input gives (the others reach the simulated cards), and the
// input picks the operations, their arguments (channels, application
// numbers, kinds, modes, amounts, list counts, record bytes), the card in the
// field and reader calls that fail. Every buffer has exactly the size the
// export promises, so a read or write past it is a sanitizer report.
//
// Properties: 0/1 operations give 0 or 1; a card state is 1 to 9, and 9
// only with a failure; a record read never hands out a record of another
// card class; a configuration card's mode is 0, 1 or 2; key loading leaves
// the PSAM slot at 13.
//
// Input: a sequence of steps, each a byte that picks the step and then the
// step's own arguments.
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "cardcore/reader_session.h"
#include "cardcore/tessera.h"
#include "cardmgmt/kestrel.h"
#include "cardmgmt/state.h"
#include "platform/fake_clock.h"
#include "sim/cardsim/cardsim_control.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kMaxSteps = 24;
// The card, the PSAM, the key-loading SAM.
constexpr int kSlots[] = {CARDSIM_FIELD, 13, 14, CARDSIM_FIELD};
constexpr const char* kFunctions[] = {
    "dc_reset",   "dc_config_card",     "dc_request_b", "dc_attrib", "dc_setcpu",
    "dc_cpureset", "dc_pro_commandlink", "dc_cpuapdu",   "dc_beep",   "dc_exit",
};
constexpr int32_t kChannels[] = {1, 13, 14, 2, 0, 1};
constexpr int32_t kApplicationNumbers[] = {1, 2, 0, 3, 1};
constexpr int32_t kFids[] = {0xADF1, 0xADF2, 0xDF03, 0x1ADF1, 0xADF3};
constexpr int32_t kKinds[] = {11, 11, 10, 12, 1, 2};
constexpr int32_t kModes[] = {0, 1, 2, 2, 3, -1};
constexpr int32_t kSpareKinds[] = {1, 2, 3, 0, 4};
constexpr int32_t kAmounts[] = {100, -50, 0, INT32_MIN, INT32_MAX, -1};
// The longest list block the configuration card's file holds (count 1016).
constexpr int kListBuffer = 4087;

void Check01(int32_t result) { FUZZ_CHECK(result == 0 || result == 1); }

// A record of another card class is refused and zeroed, never handed out.
void CheckMarker(const Bytes& record) { FUZZ_CHECK(record[0] == '1' || record[0] == 0); }

void CheckPsamSlot(KestrelHandle handle) {
    unsigned char slot = 0;
    GetPSAMSlot(handle, &slot);
    FUZZ_CHECK(slot == 13);
}

// Exactly `size` bytes, from the input as far as it goes.
Bytes Record(fuzz::Input& in, size_t size) {
    Bytes record = in.Bytes(size);
    record.resize(size, 0x00);
    return record;
}

struct Session {
    KestrelHandle handle = 0;
};

using Operation = std::function<void(Session&, fuzz::Input&)>;

void Open(Session& s, fuzz::Input& in) {
    static constexpr int32_t kFlags[] = {1, 1, 0, 2};
    const int32_t flag = in.Pick(kFlags);
    Bytes barback = Record(in, 3);
    const KestrelHandle opened = OpenReader(0, flag, in.Bool() ? barback.data() : nullptr, in.Int(0, 2));
    if (opened != 0) s.handle = opened;
}

void RunApdu(Session& s, fuzz::Input& in) {
    const int32_t channel = in.Pick(kChannels);
    Bytes command = Record(in, static_cast<size_t>(in.Int(4, 40)));
    Bytes response(300);  // room for any reply the reader hands back
    int32_t length = 0;
    Check01(RunAPDU(s.handle, channel, command.data(), static_cast<int32_t>(command.size()), response.data(),
                    &length));
}

void PowerOn(Session& s, fuzz::Input&) {
    Bytes cardUser(7), appUser(7), state(1);
    const int32_t result = CardPowerOn(s.handle, cardUser.data(), appUser.data(), state.data());
    Check01(result);
    FUZZ_CHECK(state[0] >= 1 && state[0] <= 9);
    FUZZ_CHECK(state[0] != 9 || result == 1);
    FUZZ_CHECK(result == 0 || state[0] == 1 || state[0] == 2 || state[0] == 9);
}

// A read of one of the checked records, then its marker.
template <int32_t (*Read)(KestrelHandle, unsigned char*)>
void CheckedRead(Session& s, size_t size) {
    Bytes record(size, 0x00);
    Check01(Read(s.handle, record.data()));
    CheckMarker(record);
}

template <int32_t (*Op)(KestrelHandle, unsigned char*)>
void Plain(Session& s, size_t size, fuzz::Input& in) {
    Bytes record = Record(in, size);
    Check01(Op(s.handle, record.data()));
}

void ConfigureInfoRead(Session& s, fuzz::Input&) {
    Bytes list(kListBuffer);
    int32_t kind = -1, mode = -1;
    const int32_t result = ReadConfigureInfo(s.handle, list.data(), &kind, &mode);
    if (result == 0 && kind == 11) FUZZ_CHECK(mode >= 0 && mode <= 2);
}

// The record a caller gives for a count: the count bytes and the list, or
// only the count bytes when the count is past what a card holds.
void ConfigureInfoWrite(Session& s, fuzz::Input& in) {
    const int count = in.Int(0, 1100);
    const size_t size = count <= 1016 ? static_cast<size_t>(4 * count + count / 50 + 3) : 2;
    Bytes record = Record(in, size);
    record[0] = static_cast<uint8_t>(count >> 8);
    record[1] = static_cast<uint8_t>(count);
    Check01(WriteConfigureInfo(s.handle, record.data(), in.Pick(kKinds), in.Pick(kModes)));
}

const Operation kOperations[] = {
    Open,
    [](Session& s, fuzz::Input&) { Check01(CloseReader(s.handle)); },
    [](Session& s, fuzz::Input&) { Check01(CardPowerOn_NoCheck(s.handle)); },
    RunApdu,
    [](Session&, fuzz::Input& in) { Check01(SetAppNo(0, in.Pick(kApplicationNumbers))); },
    PowerOn,
    [](Session&, fuzz::Input& in) { Bytes id = Record(in, 7); Check01(SetUserID(0, id.data())); },
    [](Session&, fuzz::Input& in) {
        Bytes id = Record(in, 7);
        Check01(SetConfigureCardID(0, id.data(), in.Pick(kKinds)));
    },
    [](Session& s, fuzz::Input&) { Check01(EraseCard(s.handle)); },
    [](Session& s, fuzz::Input&) { Check01(BasedFile(s.handle)); },
    [](Session& s, fuzz::Input& in) {
        Check01(InstallKey(s.handle, in.Pick(kFids)));
        CheckPsamSlot(s.handle);
    },
    [](Session& s, fuzz::Input& in) { Check01(InitKey(s.handle, in.Pick(kFids))); },
    [](Session& s, fuzz::Input&) { Check01(TestCardBasedFile(s.handle)); },
    [](Session& s, fuzz::Input&) { CheckedRead<ReadBasicInfo>(s, 72); },
    [](Session& s, fuzz::Input&) { CheckedRead<ReadOwnerInfo>(s, 224); },
    [](Session& s, fuzz::Input& in) { Plain<WriteBasicInfo>(s, 72, in); },
    [](Session& s, fuzz::Input& in) { Plain<WriteOwnerInfo>(s, 224, in); },
    [](Session& s, fuzz::Input&) { Bytes id(7); Check01(ReadUserID(s.handle, id.data())); },
    [](Session& s, fuzz::Input&) { Bytes id(3); Check01(ReadBarbackID(s.handle, id.data())); },
    [](Session& s, fuzz::Input& in) { Plain<ReadOwnerBasicInfo>(s, 121, in); },
    [](Session& s, fuzz::Input& in) { Plain<ReadCardID>(s, 18, in); },
    [](Session& s, fuzz::Input& in) { Plain<ReadPhotoInfo>(s, 5120, in); },
    [](Session& s, fuzz::Input& in) { Plain<WritePhotoInfo>(s, 5120, in); },
    [](Session& s, fuzz::Input& in) { Bytes r(64); Check01(ReadSpareInfo(s.handle, r.data(), in.Pick(kSpareKinds))); },
    [](Session& s, fuzz::Input& in) {
        Bytes r = Record(in, 64);
        Check01(WriteSpareInfo(s.handle, r.data(), in.Pick(kSpareKinds)));
    },
    [](Session& s, fuzz::Input& in) { Bytes r(23); Check01(ReadTradeInfo(s.handle, r.data(), in.Int(0, 12))); },
    [](Session& s, fuzz::Input& in) {
        int32_t balance = 0;
        Check01(in.Bool() ? ReadAccntBalance(s.handle, &balance) : ReadAccntBalance_ED(s.handle, &balance));
    },
    [](Session& s, fuzz::Input& in) {
        const int32_t amount = in.Bool() ? in.Pick(kAmounts) : static_cast<int32_t>(in.U32());
        Check01(in.Bool() ? UpdateAccntBalance(s.handle, amount) : UpdateAccntBalance_ED(s.handle, amount));
    },
    [](Session& s, fuzz::Input&) { Check01(ConfigureCardErase(s.handle)); },
    [](Session& s, fuzz::Input& in) { Check01(ConfigureCardBasedFile(s.handle, in.Pick(kKinds))); },
    [](Session& s, fuzz::Input& in) {
        Check01(ConfigureCardInstallKey(s.handle, in.Pick(kFids)));
        CheckPsamSlot(s.handle);
    },
    [](Session& s, fuzz::Input& in) { Check01(ConfigureCardInitKey(s.handle, in.Pick(kFids))); },
    [](Session& s, fuzz::Input&) {
        Bytes id(7);
        int32_t kind = -1;
        ReadConfigureCardID(s.handle, id.data(), &kind);  // GetCardType's result as it comes
    },
    [](Session& s, fuzz::Input& in) {
        Bytes id = Record(in, 7);
        Check01(WriteConfigureCardID(s.handle, id.data(), in.Pick(kKinds)));
    },
    ConfigureInfoRead,
    ConfigureInfoWrite,
    [](Session& s, fuzz::Input& in) { DevBeep(s.handle, in.Int(0, 200)); },
    [](Session& s, fuzz::Input&) {
        int32_t type = 0;
        ReadCardType(s.handle, &type);
    },
};

// Steps on the reader and its cards, then the operations.
void Step(Session& s, fuzz::Input& in) {
    const int pick = in.Int(0, 3 + static_cast<int>(std::size(kOperations)) - 1);
    switch (pick) {
    case 0: {  // the next APDU to a slot gets these bytes
        const int slot = in.Pick(kSlots);
        const Bytes reply = in.Bytes(static_cast<size_t>(in.Int(0, 40)));
        cardsim_script_reply(slot, reply.data(), static_cast<int>(reply.size()));
        return;
    }
    case 1:  // a reader call fails
        cardsim_fail_next(in.Pick(kFunctions), in.Int(1, 0xFFFF));
        return;
    case 2:  // another card in the field, or the card leaves it
        if (in.Bool()) {
            cardsim_use_user_card(in.Int(1, 4));
        } else {
            cardsim_remove_card(CARDSIM_FIELD);
        }
        return;
    default:
        kOperations[pick - 3](s, in);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::FakeClock clock;
    tessera::SetClock(&clock);
    cardsim_reset_world();
    kestrel::ResetState();

    // A management program's start: the reader open, the PSAM checked, the card active.
    Session session;
    unsigned char barback[3] = {'0', '0', '0'};
    session.handle = OpenReader(0, 1, barback, 1);
    FUZZ_CHECK(session.handle > 0);

    for (int i = 0; i < kMaxSteps && !in.Empty(); ++i) Step(session, in);

    tessera::SetClock(nullptr);
    return 0;
}
