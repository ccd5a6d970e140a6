// Times Tessera's APDU round trip in-process: ExecuteCmd over the reader
// library of this build (the simulated reader with its user card and PSAM),
// so the figure is the card library's own overhead per APDU plus the
// simulator's, with no reader or card time in it.
//
//   bench_apdu [--apdus 100000]
//
// Rows (no goal; for comparison between builds): time per ExecuteCmd of
// GET CHALLENGE to the user card and to the PSAM.
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "cardcore/dcrf32.h"
#include "cardcore/reader_session.h"
#include "cardcore/tessera.h"
#include "sim/cardsim/cardsim_control.h"

namespace {

constexpr int kPsamSlot = 13;
constexpr long kBatch = 1000;  // APDUs between clearing the simulator's logs

// Seconds per APDU over `apdus` calls of ExecuteCmd(slot, command); the
// simulator's logs are cleared between batches, outside the timing.
bool TimeApdus(TesseraHandle handle, int slot, const char* command, long apdus, double* perApdu) {
    char reply[2 * 800 + 1];
    double total = 0;
    for (long done = 0; done < apdus;) {
        cardsim_clear_logs();
        const long batch = std::min(kBatch, apdus - done);
        const double t0 = bench::NowSeconds();
        for (long i = 0; i < batch; ++i) {
            uint32_t replyLength = 0;
            const int32_t result = ExecuteCmd(handle, slot, command, 0, reply, &replyLength);
            if (result != 0) {
                std::fprintf(stderr, "bench_apdu: ExecuteCmd(%d, %s) gave %d\n", slot, command, result);
                return false;
            }
        }
        total += bench::NowSeconds() - t0;
        done += batch;
    }
    *perApdu = total / static_cast<double>(apdus);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long apdus = 100000;
    if (!bench::ParseOptions(argc, argv, {{"--apdus", &apdus}}) || apdus < 1) {
        std::fprintf(stderr, "usage: bench_apdu [--apdus N]\n");
        return 2;
    }
    cardsim_reset_world();
    const int32_t handle = iDOpenPort(100, 1);
    if (handle <= 0 || tessera::PowerOnSlot(handle, tessera::kUserCard, nullptr, nullptr) != 0 ||
        tessera::PowerOnSlot(handle, kPsamSlot, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "bench_apdu: the simulated reader, card or PSAM did not come up\n");
        return 1;
    }
    struct Case {
        const char* name;
        int slot;
        const char* command;
    };
    const Case cases[] = {
        {"APDU round trip, GET CHALLENGE to the card", tessera::kUserCard, "0084000008"},
        {"APDU round trip, GET CHALLENGE to the PSAM", kPsamSlot, "0084000008"},
    };
    for (const Case& c : cases) {
        double perApdu = 0;
        if (!TimeApdus(handle, c.slot, c.command, apdus, &perApdu)) return 1;
        std::fprintf(stderr, "%s: %.2f us per ExecuteCmd over %ld\n", c.name, perApdu * 1e6, apdus);
        bench::Row(c.name, bench::Format("%.2f us", perApdu * 1e6), "(no goal)", -1, "-");
    }
    iDClosePort(handle);
    return 0;
}
