// A SerialPort decorator that prints every write and every non-empty read in
// hex, with a direction mark and the time in ms since tracing began:
//   "  1234 ms -> D5 D5 01 00 0A 0A 00 0D 0A"
//   "  1290 ms <- D5 D5 01 00 8A 8A 00 0D 0A"
// Runs of identical one-byte writes (a wake-up burst) print as one line:
//   "     0 ms -> FE x11498 (2000 ms)"
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace platform {

// True when the bytes read since the last printed line hold a whole message
// of the protocol on the line; they then print as one line. The trace knows
// no protocol: its user gives the rule (tgate: the recorder frame's).
using WholeMessage = bool (*)(const uint8_t* bytes, size_t count);

class TracingSerialPort : public SerialPort {
public:
    TracingSerialPort(std::unique_ptr<SerialPort> inner, Clock& clock, std::FILE* out, uint32_t originMs,
                      WholeMessage wholeMessage);
    ~TracingSerialPort() override;

    bool SetLine(const LineSettings& line) override { return inner_->SetLine(line); }
    bool SetQueueSizes(uint32_t in, uint32_t out) override { return inner_->SetQueueSizes(in, out); }
    bool SetTimeouts(const Timeouts& t) override { return inner_->SetTimeouts(t); }
    bool Purge() override { return inner_->Purge(); }
    bool DiscardInput() override;
    bool DiscardOutput() override { return inner_->DiscardOutput(); }
    int Write(const uint8_t* bytes, int count) override;
    int Read(uint8_t* buffer, int capacity) override;

private:
    void FlushRun();
    void FlushRead();
    void PrintLine(uint32_t atMs, const char* mark, const uint8_t* bytes, int count);

    std::unique_ptr<SerialPort> inner_;
    Clock& clock_;
    std::FILE* out_;
    uint32_t originMs_;
    WholeMessage wholeMessage_;
    // Pending run of identical single-byte writes.
    int runByte_ = -1;
    long runCount_ = 0;
    uint32_t runStartMs_ = 0;
    uint32_t runEndMs_ = 0;
    // Bytes read since the last whole message or request, not yet printed.
    std::vector<uint8_t> pendingRead_;
    uint32_t pendingReadMs_ = 0;
};

// Wraps every port a SerialSystem opens in a TracingSerialPort.
class TracingSerialSystem : public SerialSystem {
public:
    TracingSerialSystem(SerialSystem& inner, Clock& clock, std::FILE* out, WholeMessage wholeMessage)
        : inner_(inner), clock_(clock), out_(out), originMs_(clock.TickCount()), wholeMessage_(wholeMessage) {}
    PortNaming Naming() const override { return inner_.Naming(); }
    std::string ComPortName(int number) const override { return inner_.ComPortName(number); }
    std::optional<std::vector<SerialDeviceEntry>> ListSerialDevices() override {
        return inner_.ListSerialDevices();
    }
    std::vector<PortInfo> ListPorts() override { return inner_.ListPorts(); }
    std::string NamedPort() override { return inner_.NamedPort(); }
    std::unique_ptr<SerialPort> Open(const std::string& name) override;
    std::string TakeDiagnostics() override { return inner_.TakeDiagnostics(); }
    void Diagnose(const std::string& text) override { inner_.Diagnose(text); }
    // Milliseconds since tracing began, as every trace line shows them.
    uint32_t Elapsed() { return clock_.TickCount() - originMs_; }

private:
    SerialSystem& inner_;
    Clock& clock_;
    std::FILE* out_;
    uint32_t originMs_;
    WholeMessage wholeMessage_;
};

}  // namespace platform
