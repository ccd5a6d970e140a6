// A serial port whose replies a test scripts read by read, and which logs
// every write with the virtual time it happened at and what each port opened
// on the script was set to.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_clock.h"
#include "platform/serial_port.h"

namespace testing_support {

// What one port was set to, every call in the order made.
struct PortSetup {
    std::vector<platform::LineSettings> lines;
    std::vector<std::pair<uint32_t, uint32_t>> queueSizes;  // in, out
    std::vector<platform::Timeouts> timeouts;
    // A Set* call came after the port had been read or written.
    bool setAfterTalking = false;
};

struct PortScript {
    // One entry per Read call; an empty entry (or an empty queue) means the
    // read times out and returns 0.
    std::deque<std::vector<uint8_t>> reads;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint32_t> writeTimesMs;
    int readCalls = 0;
    int discards = 0;
    bool failWrites = false;
    platform::Timeouts timeouts;  // the last set on any port: what reads wait
    std::vector<PortSetup> ports;  // one per port made on this script, in order
};

class ScriptedPort : public platform::SerialPort {
public:
    ScriptedPort(PortScript& script, platform::FakeClock& clock)
        : script_(script), clock_(clock), setup_(script.ports.size()) {
        script_.ports.emplace_back();
    }
    bool SetLine(const platform::LineSettings& line) override {
        Setup().lines.push_back(line);
        return true;
    }
    bool SetQueueSizes(uint32_t inBytes, uint32_t outBytes) override {
        Setup().queueSizes.emplace_back(inBytes, outBytes);
        return true;
    }
    bool SetTimeouts(const platform::Timeouts& t) override {
        Setup().timeouts.push_back(t);
        script_.timeouts = t;
        return true;
    }
    bool Purge() override { return true; }
    int Write(const uint8_t* bytes, int count) override {
        talked_ = true;
        if (script_.failWrites) return 0;
        script_.writes.emplace_back(bytes, bytes + count);
        gapNext_ = false;  // what the recorder sends next answers this write
        script_.writeTimesMs.push_back(clock_.Millis());
        return count;
    }
    // Each entry of the script is a burst of bytes that arrive together. A
    // read takes up to `capacity` bytes of the current burst; what does not
    // fit stays for the next read, and a read that empties its burst before
    // its capacity waits out the read interval (the gap before the next one).
    int Read(uint8_t* buffer, int capacity) override {
        ++script_.readCalls;
        talked_ = true;
        if (capacity <= 0) return 0;
        // A read that begins where a burst ended meets the gap after it:
        // nothing comes within its timeout, and the next burst waits.
        const bool gap = gapNext_;
        gapNext_ = false;
        if (gap || script_.reads.empty() || script_.reads.front().empty()) {
            if (!gap && !script_.reads.empty()) script_.reads.pop_front();
            // Nothing came: the call lasts its whole total timeout.
            const platform::Timeouts& t = script_.timeouts;
            clock_.Advance((uint64_t{t.readTotalMultiplier} * capacity + t.readTotalConstant) * 1000);
            return 0;
        }
        std::vector<uint8_t>& burst = script_.reads.front();
        const int n = std::min<int>(capacity, static_cast<int>(burst.size()));
        std::copy(burst.begin(), burst.begin() + n, buffer);
        burst.erase(burst.begin(), burst.begin() + n);
        partlyRead_ = !burst.empty();
        if (burst.empty()) {
            script_.reads.pop_front();
            if (n < capacity) {
                clock_.Advance(uint64_t{script_.timeouts.readInterval} * 1000);
            } else {
                gapNext_ = true;
            }
        }
        return n;
    }
    // Drops the rest of a burst that a read has begun (bytes that arrived);
    // bursts not yet begun are still to come.
    bool DiscardInput() override {
        ++script_.discards;
        if (partlyRead_ && !script_.reads.empty()) script_.reads.pop_front();
        partlyRead_ = false;
        return true;
    }

private:
    // By index: the script's list grows as more ports are made on it.
    PortSetup& Setup() {
        PortSetup& setup = script_.ports[setup_];
        if (talked_) setup.setAfterTalking = true;
        return setup;
    }

    PortScript& script_;
    platform::FakeClock& clock_;
    size_t setup_;
    bool talked_ = false;
    bool partlyRead_ = false;
    bool gapNext_ = false;
};

// Lists one recorder port, COM5, and opens it as a ScriptedPort.
class ScriptedSerialSystem : public platform::SerialSystem {
public:
    ScriptedSerialSystem(PortScript& script, platform::FakeClock& clock) : script_(script), clock_(clock) {}
    std::optional<std::vector<platform::SerialDeviceEntry>> ListSerialDevices() override {
        return std::vector<platform::SerialDeviceEntry>{{"\\Device\\Silabser0", "COM5", false}};
    }
    std::unique_ptr<platform::SerialPort> Open(const std::string& name) override {
        opened.push_back(name);
        if (name != "\\\\.\\COM5") return nullptr;
        return std::make_unique<ScriptedPort>(script_, clock_);
    }
    std::vector<std::string> opened;

private:
    PortScript& script_;
    platform::FakeClock& clock_;
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace testing_support
