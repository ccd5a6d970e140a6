// A serial port with the semantics the recorder links rely on, modelled on
// the Windows communications API so both backends behave alike:
// line settings, driver queue sizes, read/write timeouts with an interval,
// a per-byte and a constant part, purge and close (on destruction).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

struct LineSettings {
    uint32_t baud = 9600;
    uint8_t dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
};

// Read rules, as Windows applies them to one read call of n bytes:
// - the call ends when n bytes arrived;
// - or when readTotalMultiplier * n + readTotalConstant ms passed since the call began
//   (no total limit when both are 0);
// - or, once a byte arrived, when readInterval ms pass without another byte
//   (no interval limit when it is 0).
// As on Windows, readInterval = 0xFFFFFFFF with both totals 0 returns at once
// with whatever is queued, and with multiplier 0xFFFFFFFF and a constant
// between 0 and 0xFFFFFFFF returns as soon as anything is queued.
// A write of n bytes gives up after writeTotalMultiplier * n + writeTotalConstant ms.
struct Timeouts {
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;  // closes the port

    // The Set* results mirror the system calls; callers may ignore them.
    virtual bool SetLine(const LineSettings& line) = 0;
    virtual bool SetQueueSizes(uint32_t inBytes, uint32_t outBytes) = 0;
    virtual bool SetTimeouts(const Timeouts& timeouts) = 0;
    virtual bool Purge() = 0;  // drops unread input and unsent output
    // Drops input that has arrived and not been read (the receive side only).
    virtual bool DiscardInput() = 0;
    // Drops output not sent yet (the transmit side only); a port that queues
    // nothing of its own has nothing to drop.
    virtual bool DiscardOutput() { return true; }

    // Returns the number of bytes written or read; 0 on failure or timeout.
    virtual int Write(const uint8_t* bytes, int count) = 0;
    virtual int Read(uint8_t* buffer, int capacity) = 0;
};

// One value of the system's list of serial devices: on Windows the values of
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (driver device name -> "COMn").
struct SerialDeviceEntry {
    std::string name;  // e.g. "\Device\Silabser0"
    std::string data;  // e.g. "COM7"
    // Set on a final entry when the system failed while listing (other than
    // "no more items"); name and data are empty then.
    bool failed = false;
};

// The COM port number of the first recognised recorder cable driver in a
// list of serial devices (driver device name -> "COMn"), or 0: the names
// "\Device\cyg_ser", "\Device\slabser", "\Device\Silabse" are looked
// for in this order of entries (case-sensitive substring); data longer than
// "COM99" gives 0, as does a list that cannot be read or a failed entry.
int RecorderPortNumberIn(const std::optional<std::vector<SerialDeviceEntry>>& entries);

// The port the recorder hangs on, as the system names it.
struct RecorderPort {
    int number = 0;    // the number the bridge reports: the COM port number; 0 when none was found
    std::string name;  // what Open takes: "\\.\COM7", "/dev/ttyUSB0"
};

// One serial port the system knows, for people choosing a port.
struct PortInfo {
    std::string name;    // as Open takes it
    std::string driver;  // the driver serving it ("cp210x", "\Device\Silabser0")
    std::string usbId;   // "VID:PID" of the USB device behind it, when there is one
};

// Opens ports by name, finds the recorder's port and lists the ports present.
class SerialSystem {
public:
    virtual ~SerialSystem() = default;
    // The Windows list of serial devices (SERIALCOMM), where a system has one;
    // nullopt when it cannot be read or there is none.
    virtual std::optional<std::vector<SerialDeviceEntry>> ListSerialDevices() { return std::nullopt; }
    // The port to open for the recorder. By default: the number of
    // RecorderPortNumberIn(ListSerialDevices()) and its name "\\.\COMn",
    // formed also for 0 (which does not open).
    virtual RecorderPort FindRecorderPort();
    // `name` as FindRecorderPort or ListPorts give it; nullptr on failure.
    virtual std::unique_ptr<SerialPort> Open(const std::string& name) = 0;
    // Every serial port present. By default the ports of ListSerialDevices.
    virtual std::vector<PortInfo> ListPorts();
    // What went wrong since the last call, in words, for people: a port that
    // would not open and why, a search that found nothing. Empty when all
    // went well; taking it clears it.
    virtual std::string TakeDiagnostics() { return {}; }
};

}  // namespace platform
