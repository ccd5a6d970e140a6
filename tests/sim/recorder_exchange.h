// The simulated recorder in-process, as its tests talk to it on virtual
// time: woken as the bridge wakes it, a frame in, every reply byte out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/recorder/recorder_sim.h"

namespace testing_support {

// 2002/2003 wake on 0xFE for a second, 3002 on ten 0xFF; the rest are awake.
// Returns the time after waking (0 for a recorder that was awake).
inline uint64_t Wake(sim::RecorderSimulator& recorder) {
    if (!sim::RecorderSimulator::NeedsWakeUp(recorder.Model())) return 0;
    const uint8_t fe = 0xFE;
    const std::vector<uint8_t> ff(10, 0xFF);
    recorder.Receive(&fe, 1, 0);
    recorder.Receive(&fe, 1, 1000000);
    recorder.Receive(ff.data(), ff.size(), 1000000);
    EXPECT_TRUE(recorder.Awake());
    return 1000000;
}

// Sends one frame arriving at `atMicros` and takes every reply byte queued.
inline std::vector<uint8_t> Ask(sim::RecorderSimulator& recorder, const std::vector<uint8_t>& frame,
                                uint64_t atMicros) {
    recorder.Receive(frame.data(), frame.size(), atMicros);
    std::vector<uint8_t> reply;
    while (recorder.HasPending()) reply.push_back(recorder.TakeNext());
    return reply;
}

}  // namespace testing_support
