// Serves a RecorderSimulator on a new pseudo-terminal in real time, so that
// any program that opens the pty's path talks to a simulated recorder.
#pragma once

#include <atomic>
#include <string>

#include "sim/recorder/recorder_sim.h"

namespace sim {

class PtyRecorderServer {
public:
    explicit PtyRecorderServer(RecorderSimulator& recorder);
    ~PtyRecorderServer();
    PtyRecorderServer(const PtyRecorderServer&) = delete;
    PtyRecorderServer& operator=(const PtyRecorderServer&) = delete;

    bool Ok() const { return master_ >= 0; }
    const std::string& Path() const { return path_; }  // e.g. "/dev/pts/5"

    // Moves bytes between the pty and the simulator until `stop` is set.
    // With the recorder line-paced (RecorderSimulator::SetLinePaced), every
    // reply byte is written on its own at its due time, to within the
    // scheduler's wake-up latency; otherwise to within a millisecond, all
    // bytes due by then in one write.
    void Run(const std::atomic<bool>& stop);

private:
    uint64_t NowMicros() const;
    void RunPaced(const std::atomic<bool>& stop);
    void ReadInput();
    // Takes every reply byte due by now and writes them in one go.
    void WriteDue();

    RecorderSimulator& recorder_;
    int master_ = -1;
    int keepOpen_ = -1;  // our own slave descriptor: the pty survives clients closing it
    std::string path_;
};

}  // namespace sim
