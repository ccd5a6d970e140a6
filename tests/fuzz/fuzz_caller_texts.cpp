// The texts and numbers a page passes to the bridge's list, table and
// settings methods, on simulated recorders of every list and settings
// layout (serial and USB, virtual time), and the name cut on a character
// boundary.
//
// Input: one byte picks the model, one the method; then the method's
// numbers and texts (length-prefixed), the last text taking what is left.
//
// Properties: a call refused as not fitting (-1006) sent no frame; a name
// cut to a limit stays within it and is a prefix of the name.
#include <string>
#include <vector>

#include "bridge/ansi_text.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/sim_bench.h"

namespace {

// One recorder of each layout: site, event, guard and listener forms,
// terminal number widths, communication groups, the 1002 time list.
constexpr int kModels[] = {1101, 1102, 1103, 1104, 1107, 8004, 2001, 2002, 3002, 1001, 1002, 8002};
constexpr bool UsbModel(int model) { return model == 1001 || model == 1002 || model == 8002; }

// The calls whose texts and numbers come from the caller.
long Call(bridge::Tgate& gate, fuzz::Input& in) {
    switch (in.Int(0, 14)) {
        case 0: return gate.SetSitus(in.RestText());
        case 1: return gate.SetEvents(in.Bool() ? 3001 : 30011, in.RestText());
        case 2: return gate.SetGuard(in.RestText());
        case 3: return gate.SetDefect(in.RestText());
        case 4: {
            const std::string local = in.ShortText();
            const std::string center = in.ShortText();
            return gate.SetListenersNumber(local, center, in.RestText());
        }
        case 5: return gate.SetTermno(in.RestText());
        case 6: {
            const long y = in.Int(-5, 2200), m = in.Int(-1, 14), d = in.Int(-1, 33);
            const long h = in.Int(-1, 25), mi = in.Int(-1, 61), s = in.Int(-1, 61);
            return gate.SetDateTime(y, m, d, h, mi, s);
        }
        case 7: {
            static const long kParams[] = {0, 48, 50, 52, 6, 24};
            const long param = in.Pick(kParams);
            return gate.SetParamter(param, in.RestText());
        }
        case 8: {
            const std::string dns = in.ShortText();
            const std::string domain = in.ShortText();
            return gate.SetDomain(dns, domain, static_cast<long>(static_cast<int32_t>(in.U32())));
        }
        case 9: {
            const std::string apn = in.ShortText(), user = in.ShortText(), password = in.ShortText();
            const std::string pin1 = in.ShortText();
            return gate.SetDialParam(apn, user, password, pin1, in.RestText());
        }
        case 10: return gate.SetMsgCenterNum(in.RestText());
        case 11: return gate.SetReceiveNum(in.RestText());
        case 12: {
            const long mode = in.Int(-2, 300);
            return gate.SetModel(mode, static_cast<long>(static_cast<int32_t>(in.U32())));
        }
        case 13: gate.TestCommand(in.RestText()); return 0;
        default: return gate.ErasureEvents();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);

    // A name cut to its field: within the limit, a prefix, with and without
    // the code pages (here without: GBK's rule).
    {
        const std::string name = in.ShortText();
        const size_t limit = in.Int(0, 20);
        const std::string cut = bridge::CutAtCharacter(name, limit, nullptr);
        FUZZ_CHECK(cut.size() <= limit);
        FUZZ_CHECK(name.compare(0, cut.size(), cut) == 0);
    }

    const int model = in.Pick(kModels);
    testing_support::UsbSimBench bench(model);
    bench.serial.SetPlugged(!UsbModel(model));
    bridge::Tgate gate(bench.environment);
    if (gate.OpenUsb(model) <= 0) return 0;

    const size_t before = bench.recorder.ReceivedFrames().size();
    const long result = Call(gate, in);
    if (result == bridge::kResultOutOfRange) FUZZ_CHECK(bench.recorder.ReceivedFrames().size() == before);
    return 0;
}
