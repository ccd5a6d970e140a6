// Shared by the benchmark programs: the real clock, line times, peak memory
// and the table rows scripts/bench.sh collects.
//
// Every program writes its rows to stdout, one per line, five fields
// separated by tabs: figure, measured, bound or goal, ratio, verdict. Details
// go to stderr.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Seconds `bytes` take on a serial line at `baud`: start bit, 8 data bits,
// stop bit.
inline double LineSeconds(int bytes, int baud = 57600) { return bytes * 10.0 / baud; }

// Peak resident set of this process so far, in bytes: VmHWM from
// /proc/self/status, or getrusage's maximum where that is missing.
inline long long PeakRssBytes() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long long kb = -1;
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atoll(line + 6);
        }
        std::fclose(f);
        if (kb >= 0) return kb * 1024;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

inline std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value below which `fraction` of `values` lie (nearest rank).
inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
    rank = std::min(std::max<size_t>(rank, 1), values.size());
    return values[rank - 1];
}

// The record area of one block of `model`, `area` bytes in records of
// `recordSize`. Every byte lies in 1..9: a valid second, minute, hour, day,
// month, year, BCD digit and identifier byte alike, so no decoder skips a
// record; layouts that only print records of a few types get those type
// letters first, in turn. `seed` varies the bytes.
inline std::vector<uint8_t> RecordArea(int model, int area, int recordSize, long seed) {
    struct TypeLetters {
        int model;
        const char* letters;
    };
    static const TypeLetters kTypeLetters[] = {{3001, "DEFI"}, {3002, "DEFI"}, {8004, "ABCDE"}};
    const char* letters = nullptr;
    for (const TypeLetters& t : kTypeLetters) {
        if (t.model == model) letters = t.letters;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(area, 0)));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(1 + (seed * 7 + static_cast<long>(i) * 3) % 9);
        const size_t record = i / static_cast<size_t>(recordSize);
        if (letters != nullptr && i % static_cast<size_t>(recordSize) == 0) {
            bytes[i] = static_cast<uint8_t>(letters[(static_cast<size_t>(seed) + record) % std::strlen(letters)]);
        }
    }
    return bytes;
}

// One row of the table. `ratio` < 0 prints "-".
inline void Row(const std::string& figure, const std::string& measured, const std::string& bound, double ratio,
                const std::string& verdict) {
    std::printf("%s\t%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), bound.c_str(),
                ratio < 0 ? "-" : Format("%.2f", ratio).c_str(), verdict.c_str());
    std::fflush(stdout);
}

// A command-line option: "--name N" sets `number`, "--name" alone sets `flag`.
struct Option {
    const char* name;
    long* number = nullptr;
    bool* flag = nullptr;
};

// False, with a message, on an unknown option or a malformed number.
inline bool ParseOptions(int argc, char** argv, const std::vector<Option>& options) {
    for (int i = 1; i < argc; ++i) {
        const Option* match = nullptr;
        for (const Option& option : options) {
            if (std::strcmp(argv[i], option.name) == 0) match = &option;
        }
        if (match != nullptr && match->flag != nullptr) {
            *match->flag = true;
            continue;
        }
        if (match == nullptr || i + 1 >= argc) {
            std::fprintf(stderr, "%s: unknown or incomplete option %s\n", argv[0], argv[i]);
            return false;
        }
        char* end = nullptr;
        *match->number = std::strtol(argv[++i], &end, 10);
        if (end == argv[i] || *end != '\0') {
            std::fprintf(stderr, "%s: %s needs a number\n", argv[0], match->name);
            return false;
        }
    }
    return true;
}

}  // namespace bench
