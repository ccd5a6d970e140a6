// A download progress bar drawn on a terminal, for the command-line tools.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "bridge/progress.h"

namespace tools {

class TerminalProgress : public bridge::ProgressDisplay {
public:
    explicit TerminalProgress(std::FILE* out) : out_(out) {}

    bool Show() override {
        shown_ = true;
        low_ = 0;
        high_ = 0;
        Draw(0);
        return true;
    }
    void SetRange(int low, int high) override {
        low_ = low;
        high_ = high;
        Draw(low);
    }
    // The bridge reports the block just read; show it as done.
    void SetPosition(int position) override { Draw(position + 1); }
    void Close() override {
        if (!shown_) return;
        std::fprintf(out_, "\r\033[K");
        std::fflush(out_);
        shown_ = false;
    }

private:
    void Draw(int done) {
        constexpr int kWidth = 40;
        const int span = high_ - low_;
        const int filled = span > 0 ? std::min(kWidth, (done - low_) * kWidth / span) : 0;
        std::fprintf(out_, "\r[%s%s] %d/%d blocks", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), done - low_, span);
        std::fflush(out_);
    }

    std::FILE* out_;
    bool shown_ = false;
    int low_ = 0;
    int high_ = 0;
};

}  // namespace tools
