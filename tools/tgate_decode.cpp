#include "tools/tgate_decode.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/decode/decoders.h"
#include "bridge/link/frame.h"
#include "bridge/model/model_profile.h"
#include "platform/clock.h"
#include "sim/recorder/record_file.h"

namespace tools {

namespace {

bool ParseModel(const char* text, int* model) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 99999999) return false;
    *model = static_cast<int>(value);
    return true;
}

// What is wrong with `frame` as a recorder frame, one sentence each.
std::vector<std::string> FrameProblems(const std::vector<uint8_t>& frame) {
    std::vector<std::string> problems;
    const size_t n = frame.size();
    char text[160];
    const size_t overhead = bridge::kFrameOverhead;
    if (n < overhead) {
        std::snprintf(text, sizeof text, "the frame is %zu bytes, shorter than the %zu bytes of a frame without payload",
                      n, overhead);
        problems.push_back(text);
        return problems;
    }
    if (!bridge::MayBeginFrame(frame.data(), 2)) problems.push_back("it does not begin with D5 D5");
    const size_t length = static_cast<size_t>(bridge::FrameLengthField(frame.data()));
    if (length + overhead != n) {
        std::snprintf(text, sizeof text,
                      "its length field says %zu bytes of command and payload, a %zu-byte frame; %zu bytes were given",
                      length, length + overhead, n);
        problems.push_back(text);
    }
    const int count = static_cast<int>(n);
    if (!bridge::EndsLikeFrame(frame.data(), count)) problems.push_back("it does not end with 0D 0A");
    // The sum the bytes make, as the frame code would append it.
    std::vector<uint8_t> finished = frame;
    bridge::FinishFrame(finished.data(), count - bridge::kFrameTrailerLength);
    const unsigned sum = finished[n - 4] | (finished[n - 3] << 8);
    const unsigned stated = frame[n - 4] | (frame[n - 3] << 8);
    if (sum != stated) {
        std::snprintf(text, sizeof text, "its checksum is %02X %02X, the bytes from offset 4 add up to %02X %02X",
                      stated & 0xFF, stated >> 8, sum & 0xFF, sum >> 8);
        problems.push_back(text);
    }
    return problems;
}

}  // namespace

void PrintDecodeUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tgate decode --model CURRENT [--opened OPENED] HEX...\n"
                 "Prints the lines of one record block as the download gives them for a recorder of\n"
                 "model CURRENT opened as OPENED (default: CURRENT).\n"
                 "  HEX  the whole block as read, from D5 D5 to 0D 0A, two hex digits a byte, with or\n"
                 "       without blanks, e.g. \"D5 D5 0E 00 93 00 00 5A 3C 0A 1E 00 05 14 12 30 09 C4 79 02 0D 0A\"\n"
                 "The frame is checked first; what is wrong with it goes to stderr (exit status 1),\n"
                 "and the block is decoded all the same, as the download would.\n");
}

int Decode(int argc, char** argv) {
    int current = 0;
    int opened = 0;
    std::vector<uint8_t> block;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintDecodeUsage(stdout);
            return 0;
        }
        if (arg == "--model" || arg == "--opened") {
            int* model = arg == "--model" ? &current : &opened;
            if (i + 1 >= argc || !ParseModel(argv[i + 1], model)) {
                std::fprintf(stderr, "tgate decode: %s needs a model code such as 1101%s%s\n", arg.c_str(),
                             i + 1 < argc ? ", not " : "", i + 1 < argc ? argv[i + 1] : "");
                return 2;
            }
            ++i;
            continue;
        }
        std::istringstream tokens(arg);
        std::string token;
        while (tokens >> token) {
            const auto bytes = sim::ParseHex(token);
            if (!bytes) {
                std::fprintf(stderr, "tgate decode: \"%s\" is not hex (two hex digits a byte; give the whole frame)\n",
                             token.c_str());
                return 2;
            }
            block.insert(block.end(), bytes->begin(), bytes->end());
        }
    }
    if (current <= 0) {
        std::fprintf(stderr, "tgate decode: --model CURRENT is needed\n");
        PrintDecodeUsage(stderr);
        return 2;
    }
    if (block.empty()) {
        std::fprintf(stderr, "tgate decode: no block given\n");
        PrintDecodeUsage(stderr);
        return 2;
    }
    if (opened == 0) opened = current;

    const std::vector<std::string> problems = FrameProblems(block);
    for (const std::string& problem : problems) std::fprintf(stderr, "tgate decode: %s\n", problem.c_str());

    const bridge::DownloadRow& row = bridge::ProfileFor(current, opened).download;
    bridge::DecodeContext context;
    context.openedModel = opened;
    context.now = platform::SystemClock().Now();
    std::string lines;
    row.decoder(block.data(), static_cast<int>(block.size()), context, lines);
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return problems.empty() ? 0 : 1;
}

}  // namespace tools
