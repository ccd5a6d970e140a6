// The simulated recorder on a pty, served by a thread of its own: the
// benchmarks that time real serial I/O open its path as the recorder's port.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "sim/recorder/pty_server.h"
#include "sim/recorder/recorder_sim.h"

namespace bench {

class PacedRecorder {
public:
    explicit PacedRecorder(sim::RecorderSimulator& recorder) : server_(recorder) {
        if (server_.Ok()) thread_ = std::thread([this] { server_.Run(stop_); });
    }
    ~PacedRecorder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    PacedRecorder(const PacedRecorder&) = delete;
    PacedRecorder& operator=(const PacedRecorder&) = delete;

    bool Ok() const { return server_.Ok(); }
    const std::string& Path() const { return server_.Path(); }

private:
    sim::PtyRecorderServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace bench
