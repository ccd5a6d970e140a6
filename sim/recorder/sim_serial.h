// The recorder simulator behind the SerialPort interface, on virtual time:
// every write costs its transmission time on a FakeClock, and every read
// waits (in virtual time) exactly as the port's timeouts say.
#pragma once

#include <memory>

#include "platform/fake_clock.h"
#include "platform/serial_port.h"
#include "sim/recorder/recorder_sim.h"

namespace sim {

class SimSerialPort : public platform::SerialPort {
public:
    SimSerialPort(RecorderSimulator& recorder, platform::FakeClock& clock)
        : recorder_(recorder), clock_(clock) {}
    // Also copies every setting into `*line` and `*timeouts` (which must
    // outlive the port), so tests can see how the port was configured.
    SimSerialPort(RecorderSimulator& recorder, platform::FakeClock& clock,
                  platform::LineSettings* line, platform::Timeouts* timeouts)
        : recorder_(recorder), clock_(clock), lineCopy_(line), timeoutsCopy_(timeouts) {}

    bool SetLine(const platform::LineSettings& line) override;
    bool SetQueueSizes(uint32_t, uint32_t) override { return true; }
    bool SetTimeouts(const platform::Timeouts& timeouts) override;
    bool Purge() override;
    bool DiscardInput() override;
    int Write(const uint8_t* bytes, int count) override;
    int Read(uint8_t* buffer, int capacity) override;

private:
    RecorderSimulator& recorder_;
    platform::FakeClock& clock_;
    platform::LineSettings* lineCopy_ = nullptr;
    platform::Timeouts* timeoutsCopy_ = nullptr;
    platform::Timeouts timeouts_;
};

// A machine with one recorder cable plugged in: the serial device list holds
// a built-in port and the recorder's USB-serial port ("COM3", whose driver
// is a recorder cable's); opening "\\.\COM3" (or "sim:COM3") reaches the
// simulator. With `plugged` false only the built-in port is listed.
class SimSerialSystem : public platform::SerialSystem {
public:
    static constexpr int kRecorderPort = 3;
    static constexpr const char* kRecorderPortName = "sim:COM3";
    // The simulated ports are "sim:COMn".
    std::string ComPortName(int number) const override { return "sim:COM" + std::to_string(number); }

    SimSerialSystem(RecorderSimulator& recorder, platform::FakeClock& clock)
        : recorder_(recorder), clock_(clock) {}

    std::optional<std::vector<platform::SerialDeviceEntry>> ListSerialDevices() override;
    std::unique_ptr<platform::SerialPort> Open(const std::string& name) override;
    std::vector<platform::PortInfo> ListPorts() override;

    void SetPlugged(bool plugged) { plugged_ = plugged; }
    int OpenCount() const { return openCount_; }
    // Settings of the last port opened.
    const platform::LineSettings& LastLine() const { return lastLine_; }
    const platform::Timeouts& LastTimeouts() const { return lastTimeouts_; }

private:
    RecorderSimulator& recorder_;
    platform::FakeClock& clock_;
    bool plugged_ = true;
    int openCount_ = 0;
    platform::LineSettings lastLine_;
    platform::Timeouts lastTimeouts_;
};

}  // namespace sim
