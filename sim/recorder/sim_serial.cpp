/*
 * Simulates a serial port in front of a RecorderSimulator, on a FakeClock shared with the
 * simulator. A write moves the clock on by the bytes' transmission time before the recorder gets
 * them. A read takes queued bytes that fall due before the deadline the port's timeouts give,
 * moving the clock to each byte or to that deadline. SimSerialSystem lists the built-in port, plus
 * the recorder port when plugged, and opens only the recorder port; each open clears the settings
 * it records, so LastLine and LastTimeouts describe the newest port.
 */
#include "sim/recorder/sim_serial.h"

namespace sim {

bool SimSerialPort::SetLine(const platform::LineSettings& line) {
    // Only the copy is kept; the simulated line behaves the same whatever the settings.
    if (lineCopy_) *lineCopy_ = line;
    return true;
}

bool SimSerialPort::SetTimeouts(const platform::Timeouts& timeouts) {
    timeouts_ = timeouts;
    if (timeoutsCopy_) *timeoutsCopy_ = timeouts;
    return true;
}

bool SimSerialPort::Purge() {
    // Drops every queued byte, due or not, unlike DiscardInput.
    recorder_.DropPending();
    return true;
}

bool SimSerialPort::DiscardInput() {
    // What has arrived by now is dropped; bytes still on the line are not.
    while (recorder_.HasPending() && recorder_.NextDueMicros() <= clock_.Micros()) recorder_.TakeNext();
    return true;
}

int SimSerialPort::Write(const uint8_t* bytes, int count) {
    // A dropped link swallows the write without moving the clock or reaching the recorder.
    if (recorder_.Faults().dropped || count <= 0) return 0;
    clock_.Advance(static_cast<uint64_t>(count) * recorder_.ByteMicros());
    recorder_.Receive(bytes, static_cast<size_t>(count), clock_.Micros());
    return count;
}

int SimSerialPort::Read(uint8_t* buffer, int capacity) {
    if (capacity <= 0) return 0;
    const uint64_t start = clock_.Micros();
    // In ms: e.g. multiplier 2, capacity 10 and constant 50 give 70, so totalEnd is start + 70000
    // µs; 0 means no total limit.
    const uint64_t totalMs =
        static_cast<uint64_t>(timeouts_.readTotalMultiplier) * static_cast<uint64_t>(capacity) +
        timeouts_.readTotalConstant;
    // Without any timeout a real read would block; here it returns what is due.
    const bool noLimits = totalMs == 0 && timeouts_.readInterval == 0;
    const uint64_t totalEnd = totalMs ? start + totalMs * 1000 : UINT64_MAX;
    const uint64_t interval = static_cast<uint64_t>(timeouts_.readInterval) * 1000;

    int got = 0;
    uint64_t lastByteAt = 0;
    for (;;) {
        uint64_t deadline = totalEnd;
        // The interval limit starts after the first byte, tightening the deadline only when
        // lastByteAt plus the interval comes first.
        if (got > 0 && interval && lastByteAt + interval < deadline) deadline = lastByteAt + interval;
        if (noLimits) deadline = clock_.Micros();
        const bool byteInTime = !recorder_.Faults().dropped && recorder_.HasPending() &&
                                recorder_.NextDueMicros() <= deadline;
        if (!byteInTime) {
            // A timeout leaves the clock at the deadline, as a real wait would; an unlimited
            // deadline leaves it unmoved.
            if (deadline != UINT64_MAX && deadline > clock_.Micros()) {
                clock_.Advance(deadline - clock_.Micros());
            }
            return got;
        }
        const uint64_t due = recorder_.NextDueMicros();
        if (due > clock_.Micros()) clock_.Advance(due - clock_.Micros());
        buffer[got++] = recorder_.TakeNext();
        lastByteAt = clock_.Micros();
        if (got == capacity) return got;
    }
}

std::optional<std::vector<platform::SerialDeviceEntry>> SimSerialSystem::ListSerialDevices() {
    std::vector<platform::SerialDeviceEntry> entries = {{"\\Device\\Serial0", "COM1", false}};
    if (plugged_) {
        entries.push_back({"\\Device\\Silabser0", "COM" + std::to_string(kRecorderPort), false});
    }
    return entries;
}

std::vector<platform::PortInfo> SimSerialSystem::ListPorts() {
    std::vector<platform::PortInfo> ports = {{"sim:COM1", "built-in serial port", ""}};
    if (plugged_) ports.push_back({kRecorderPortName, "simulated recorder cable", ""});
    return ports;
}

std::unique_ptr<platform::SerialPort> SimSerialSystem::Open(const std::string& name) {
    const bool recorderPort = name == kRecorderPortName || name == "\\\\.\\COM" + std::to_string(kRecorderPort);
    if (!plugged_ || !recorderPort) return nullptr;
    ++openCount_;
    lastLine_ = {};
    lastTimeouts_ = {};
    return std::make_unique<SimSerialPort>(recorder_, clock_, &lastLine_, &lastTimeouts_);
}

}  // namespace sim
