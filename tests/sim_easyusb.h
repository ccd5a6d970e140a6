// A USB binding whose EasyUSB pipes lead to the simulated recorder, on a
// fake clock: pipe 3 carries frames to it, pipe 2 returns its reply whole.
#pragma once

#include <algorithm>

#include "bridge/transport.h"
#include "bridge/usb_binding.h"
#include "platform/fake_clock.h"
#include "sim/recorder/recorder_sim.h"

namespace testing_support {

class SimEasyUsb : public bridge::UsbBinding {
public:
    SimEasyUsb(sim::RecorderSimulator& recorder, platform::FakeClock& clock) : recorder_(recorder), clock_(clock) {}

    int ProbeTransport() override { return bridge::TRANSPORT_EASYUSB; }

    int WriteData(int pipe, const uint8_t* data, int length, int) override {
        writes.push_back(pipe);
        if (pipe != 3 || length <= 0) return 0;
        clock_.Advance(static_cast<uint64_t>(length) * 100);  // a full-speed USB frame is quick
        recorder_.Receive(data, static_cast<size_t>(length), clock_.Micros());
        return length;
    }

    // Waits up to `timeout` ms (none when it is 0 or negative) for a reply
    // and hands over all of it.
    int ReadData(int pipe, uint8_t* buffer, int capacity, int timeout) override {
        reads.push_back(pipe);
        if (pipe != 2 || capacity <= 0) return 0;
        const uint64_t deadline = clock_.Micros() + static_cast<uint64_t>(std::max(timeout, 0)) * 1000;
        if (!recorder_.HasPending() || recorder_.NextDueMicros() > deadline) {
            if (deadline > clock_.Micros()) clock_.Advance(deadline - clock_.Micros());
            return 0;
        }
        int got = 0;
        while (got < capacity && recorder_.HasPending()) {
            const uint64_t due = recorder_.NextDueMicros();
            if (due > clock_.Micros()) clock_.Advance(due - clock_.Micros());
            buffer[got++] = recorder_.TakeNext();
        }
        return got;
    }

    std::vector<int> writes;  // pipes written to
    std::vector<int> reads;   // pipes read from

private:
    sim::RecorderSimulator& recorder_;
    platform::FakeClock& clock_;
};

}  // namespace testing_support
