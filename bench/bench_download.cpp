// Times OpenUsb and a download through the bridge's real serial code, on the
// real clock, against a simulated recorder served line-paced on a pty (as a
// 57600 baud line would carry it), and compares them with the line time of
// the frames involved.
//
//   bench_download [--model 1101] [--blocks 1000] [--short] [--opens 5] [--needs-pause]
//
// Full blocks are as long as the model's block read length (51 bytes for
// 1101); --short blocks carry one record fewer (41 bytes for 1101), so the
// frame ends before the read length. Rows:
//   OpenUsb: median time against the line time of the open frame and its
//            reply plus 10 ms;
//   download per block: from the block count's arrival to the last block
//            decoded, divided by the blocks, against 1.10 x the line time of
//            one acknowledge frame plus one block.
// --needs-pause serves a recorder that ignores a request sent less than
// 50 ms after its last reply: the bridge finds that out once (one read
// window, at the block count after OpenUsb) and then paces every request;
// rows: the block count against one read window plus its paced retry, and
// the download per block against 1.10 x (the line time + 50 ms).
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/paced_recorder.h"
#include "bridge/family/families.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"
#include "platform/locale_info.h"
#include "platform/posix/posix_platform.h"
#include "sim/recorder/recorder_sim.h"

namespace {

constexpr int kShortFrame = 9;       // open frame, its reply, the acknowledge frame
constexpr int kBlockOverhead = 11;   // a block's header, index and trailer
constexpr double kBlockGoal = 1.10;  // times the line time
constexpr double kOpenSlackSeconds = 0.010;
constexpr double kPauseSeconds = 0.050;       // what a recorder that needs a pause needs
constexpr double kReadWindowSeconds = 1.000;  // what an unanswered request costs once

// Notes when the download starts its blocks and when each one is decoded.
class BlockClock : public bridge::ProgressDisplay {
public:
    bool Show() override { return true; }
    void SetRange(int, int) override { start = bench::NowSeconds(); }
    void SetPosition(int) override { done.push_back(bench::NowSeconds()); }
    void Close() override {}

    double start = 0;
    std::vector<double> done;
};

std::string Ms(double seconds) { return bench::Format("%.2f ms", seconds * 1000); }

}  // namespace

int main(int argc, char** argv) {
    long model = 1101, blocks = 1000, opens = 5;
    bool shortBlocks = false;
    bool needsPause = false;
    if (!bench::ParseOptions(
            argc, argv,
            {{"--model", &model}, {"--blocks", &blocks}, {"--opens", &opens}, {"--short", nullptr, &shortBlocks},
             {"--needs-pause", nullptr, &needsPause}}) ||
        blocks < 1 || blocks > 65535 || opens < 1) {
        std::fprintf(stderr, "usage: bench_download [--model 1101] [--blocks 1..65535] [--short] [--opens N] "
                             "[--needs-pause]\n");
        return 2;
    }
    const bridge::ModelProfile& profile = bridge::OpeningProfile(static_cast<int>(model));
    if (!bridge::SpeaksFrames(profile) || profile.opening != bridge::Opening::SerialDevice ||
        profile.wakeUp != bridge::WakeUp::None) {
        std::fprintf(stderr, "bench_download: model %ld is not a serial recorder without wake-up\n", model);
        return 2;
    }
    const int readLength = profile.download.blockReadLength;
    const int recordSize = sim::ProfileFor(static_cast<int>(model)).recordSize;
    const int area = readLength - kBlockOverhead - (shortBlocks ? recordSize : 0);
    const int blockLength = area + kBlockOverhead;
    if (area < recordSize) {
        std::fprintf(stderr, "bench_download: model %ld has no room for a short block\n", model);
        return 2;
    }

    sim::RecorderSimulator recorder(static_cast<int>(model));
    recorder.SetLinePaced(true);
    std::vector<std::vector<uint8_t>> records;
    for (long i = 0; i < blocks; ++i)
        records.push_back(bench::RecordArea(static_cast<int>(model), area, recordSize, i));
    recorder.SetBlocks(std::move(records));
    if (needsPause && !sim::ApplyFault(recorder.Faults(), "needspause")) {
        std::fprintf(stderr, "bench_download: the simulator has no needspause fault\n");
        return 2;
    }

    bench::PacedRecorder pty(recorder);
    if (!pty.Ok()) {
        std::fprintf(stderr, "bench_download: cannot create a pseudo-terminal\n");
        return 1;
    }
    platform::PosixSerialSystem serial(pty.Path());
    platform::FixedLocale locale(0x0804);
    BlockClock blockClock;
    bridge::BridgeEnvironment environment;
    environment.clock = &platform::SystemClock();
    environment.serial = &serial;
    environment.locale = &locale;
    environment.downloadMonitor = &blockClock;
    bridge::Tgate gate(environment);

    // Every open but the last is closed again (CloseUsb pauses 100 ms first).
    std::vector<double> openTimes;
    for (long k = 0; k < opens; ++k) {
        const double t0 = bench::NowSeconds();
        const long opened = gate.OpenUsb(model);
        openTimes.push_back(bench::NowSeconds() - t0);
        if (opened != bridge::kResultOpened) {
            std::fprintf(stderr, "bench_download: OpenUsb(%ld) gave %ld\n", model, opened);
            return 1;
        }
        if (k + 1 < opens) gate.CloseUsb();
    }

    const double t0 = bench::NowSeconds();
    const std::string text = gate.GetRecords();
    const double total = bench::NowSeconds() - t0;
    gate.CloseUsb();

    long lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    if (blockClock.done.size() != static_cast<size_t>(blocks) || lines == 0) {
        std::fprintf(stderr, "bench_download: the download failed (%zu of %ld blocks, %ld lines: \"%.40s\")\n",
                     blockClock.done.size(), blocks, lines, text.c_str());
        return 1;
    }

    // Each block's own time, from the previous block's end.
    std::vector<double> perBlock;
    double previous = blockClock.start;
    for (double at : blockClock.done) {
        perBlock.push_back(at - previous);
        previous = at;
    }
    const double meanBlock = (blockClock.done.back() - blockClock.start) / static_cast<double>(blocks);
    const double blockBound = bench::LineSeconds(kShortFrame + blockLength);
    const double openMedian = bench::Median(openTimes);
    const double openLine = bench::LineSeconds(2 * kShortFrame);
    const double openBound = openLine + kOpenSlackSeconds;

    std::fprintf(stderr,
                 "model %ld, %ld %s blocks of %d bytes (read length %d), %ld lines, GetRecords %.3f s\n"
                 "  per block: mean %s, median %s, 99th percentile %s, max %s; line time %s\n"
                 "  OpenUsb (%ld opens): median %s, max %s; line time %s\n",
                 model, blocks, shortBlocks ? "short" : "full", blockLength, readLength, lines, total,
                 Ms(meanBlock).c_str(), Ms(bench::Median(perBlock)).c_str(),
                 Ms(bench::Percentile(perBlock, 0.99)).c_str(),
                 Ms(*std::max_element(perBlock.begin(), perBlock.end())).c_str(), Ms(blockBound).c_str(), opens,
                 Ms(openMedian).c_str(), Ms(*std::max_element(openTimes.begin(), openTimes.end())).c_str(),
                 Ms(openLine).c_str());

    if (needsPause) {
        // Found once, at the block count: one read window, the pause, the retry.
        const double found = blockClock.start - t0;
        const double foundBound = kReadWindowSeconds + kPauseSeconds + blockBound;
        bench::Row("pause found, " + std::to_string(model) + " (count request)", Ms(found),
                   "<= " + Ms(kReadWindowSeconds) + " window + 50 ms + line", found / foundBound,
                   found <= foundBound * kBlockGoal ? "PASS" : "FAIL");
        const double pacedBound = blockBound + kPauseSeconds;
        const double pacedRatio = meanBlock / pacedBound;
        bench::Row("download per block, " + std::to_string(model) + " paced (" + std::to_string(blockLength) + " B)",
                   Ms(meanBlock), "<= 1.10 x (" + Ms(blockBound) + " line + 50 ms)", pacedRatio,
                   pacedRatio <= kBlockGoal ? "PASS" : "FAIL");
        return 0;
    }
    const double blockRatio = meanBlock / blockBound;
    bench::Row("download per block, " + std::to_string(model) + (shortBlocks ? " short (" : " full (") +
                   std::to_string(blockLength) + " B)",
               Ms(meanBlock), "<= 1.10 x " + Ms(blockBound) + " line", blockRatio,
               blockRatio <= kBlockGoal ? "PASS" : "FAIL");
    bench::Row("OpenUsb " + std::to_string(model) + " (serial)", Ms(openMedian), "<= " + Ms(openLine) + " line + 10 ms",
               openMedian / openBound, openMedian <= openBound ? "PASS" : "FAIL");
    return 0;
}
