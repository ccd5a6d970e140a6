// Times the record decoders the way a download uses them: each block
// decoded through the model's profile row and appended to one growing text,
// and measures the memory that text and the decoding take.
//
//   bench_decode [--model 1101] [--blocks 100000] [--repeats 5] [--memory-only]
//
// Blocks are full (the model's block read length) and come from a pool of
// 1000 different ones, so the input stays small and the memory figure is
// the decoding's own. Rows:
//   decode speed: records decoded per second (median of the repeats),
//            against at least 1 000 000;
//   decode memory: growth of the peak resident set over the first pass,
//            against 3 x the text produced (a growing string briefly holds
//            its old and its new buffer), i.e. linear in the download.
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bridge/decode/decoders.h"
#include "bridge/link/frame.h"
#include "bridge/model/model_profile.h"
#include "platform/clock.h"
#include "sim/recorder/recorder_sim.h"

namespace {

constexpr int kBlockOverhead = 11;  // header, index and trailer of a block frame
constexpr size_t kPool = 1000;
constexpr double kRecordsGoal = 1e6;
constexpr double kMemoryFactor = 3;

// A whole block frame as the bridge reads it: the command, the block's
// 16-bit index, the records.
std::vector<uint8_t> BlockFrame(uint8_t command, int index, const std::vector<uint8_t>& area) {
    std::vector<uint8_t> payload = {static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>((index >> 8) & 0xFF)};
    payload.insert(payload.end(), area.begin(), area.end());
    return bridge::BuildFrame(command, payload);
}

std::string Mb(double bytes) { return bench::Format("%.1f MB", bytes / 1e6); }

}  // namespace

int main(int argc, char** argv) {
    long model = 1101, blocks = 100000, repeats = 5;
    bool memoryOnly = false;
    if (!bench::ParseOptions(argc, argv,
                             {{"--model", &model},
                              {"--blocks", &blocks},
                              {"--repeats", &repeats},
                              {"--memory-only", nullptr, &memoryOnly}}) ||
        blocks < 1 || repeats < 1) {
        std::fprintf(stderr, "usage: bench_decode [--model 1101] [--blocks N] [--repeats N] [--memory-only]\n");
        return 2;
    }
    // The row OpenUsb(model) would leave the bridge on.
    const int opened = static_cast<int>(model);
    const int current = bridge::OpeningProfile(opened).currentModel;
    const bridge::DownloadRow& row =
        bridge::ProfileFor(current == bridge::kAnyModel ? opened : current, opened).download;
    const int recordSize = sim::ProfileFor(opened).recordSize;
    const int area = row.blockReadLength - kBlockOverhead;
    const long recordsPerBlock = area / recordSize;

    std::vector<std::vector<uint8_t>> pool;
    for (size_t i = 0; i < kPool; ++i) {
        const std::vector<uint8_t> records = bench::RecordArea(opened, area, recordSize, static_cast<long>(i));
        pool.push_back(BlockFrame(row.blockReplyCommand, static_cast<int>(i), records));
    }
    bridge::DecodeContext context;
    context.openedModel = opened;
    context.now = platform::SystemClock().Now();

    std::vector<double> seconds;
    long long peakGrowth = 0;
    long long peakAfterFirst = 0;  // later passes run on a heap the first one shaped
    size_t textBytes = 0;
    long lines = 0;
    for (long pass = 0; pass < (memoryOnly ? 1 : repeats); ++pass) {
        const long long peakBefore = bench::PeakRssBytes();
        std::string text;
        const double t0 = bench::NowSeconds();
        for (long j = 0; j < blocks; ++j) {
            const std::vector<uint8_t>& block = pool[static_cast<size_t>(j) % kPool];
            row.decoder(block.data(), static_cast<int>(block.size()), context, text);
        }
        seconds.push_back(bench::NowSeconds() - t0);
        if (pass == 0) {
            peakAfterFirst = bench::PeakRssBytes();
            peakGrowth = peakAfterFirst - peakBefore;
            textBytes = text.size();
            for (char c : text) lines += c == '\n' ? 1 : 0;
        }
    }

    if (lines == 0) {
        std::fprintf(stderr, "bench_decode: no record of model %ld gave a line; nothing was measured\n", model);
        return 1;
    }
    const long records = blocks * recordsPerBlock;
    const double rate = static_cast<double>(records) / bench::Median(seconds);
    const double memoryBound = kMemoryFactor * static_cast<double>(textBytes);
    std::fprintf(stderr,
                 "model %ld (%s), %ld blocks of %d bytes, %ld records, %ld lines, %s of text\n"
                 "  passes: median %.3f s, best %.3f s; first pass: peak RSS %s, growth %s (%.0f bytes a block)\n",
                 model, row.decoderName, blocks, row.blockReadLength, records, lines,
                 Mb(static_cast<double>(textBytes)).c_str(), bench::Median(seconds),
                 *std::min_element(seconds.begin(), seconds.end()), Mb(static_cast<double>(peakAfterFirst)).c_str(),
                 Mb(static_cast<double>(peakGrowth)).c_str(),
                 static_cast<double>(peakGrowth) / static_cast<double>(blocks));
    if (lines < records) std::fprintf(stderr, "  note: %ld records gave no line\n", records - lines);

    const std::string what = std::to_string(model) + ", " + std::to_string(blocks) + " blocks";
    if (!memoryOnly) {
        bench::Row("decode speed, " + what, bench::Format("%.2f M records/s", rate / 1e6), ">= 1 M records/s",
                   rate / kRecordsGoal, rate >= kRecordsGoal ? "PASS" : "FAIL");
    }
    bench::Row("decode memory, " + what,
               "+" + Mb(static_cast<double>(peakGrowth)) + " (peak " + Mb(static_cast<double>(peakAfterFirst)) + ")",
               "<= 3 x text (" + Mb(static_cast<double>(textBytes)) + ")",
               static_cast<double>(peakGrowth) / memoryBound,
               static_cast<double>(peakGrowth) <= memoryBound ? "PASS" : "FAIL");
    return 0;
}
