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

// One serial port the system knows.
struct PortInfo {
    std::string name;    // as Open takes it
    std::string driver;  // the driver serving it ("cp210x", "\Device\Silabser0")
    std::string usbId;   // "VID:PID" of the USB device behind it, when there is one
};

// How a system names the ports Open takes.
enum class PortNaming {
    ComNumbers,   // "\\.\COMn", listed by ListSerialDevices (Windows)
    DevicePaths,  // device paths such as "/dev/ttyUSB0", listed by ListPorts (POSIX)
};

// Lists the serial ports as the system knows them and opens them by name.
// Which port a device hangs on is for the caller to decide.
class SerialSystem {
public:
    virtual ~SerialSystem() = default;
    virtual PortNaming Naming() const { return PortNaming::ComNumbers; }
    // The name Open takes for COM port `number` on a ComNumbers system:
    // "\\.\COMn" by default.
    virtual std::string ComPortName(int number) const;
    // The Windows list of serial devices (SERIALCOMM), where a system has one;
    // nullopt when it cannot be read or there is none.
    virtual std::optional<std::vector<SerialDeviceEntry>> ListSerialDevices() { return std::nullopt; }
    // Every serial port present. By default the ports of ListSerialDevices,
    // as "\\.\COMn" with the value's name as the driver.
    virtual std::vector<PortInfo> ListPorts();
    // The port a person named for this program's device (a command line's
    // --port, a page's choice, a setting), as Open takes it; empty when none
    // was named. The system only carries it.
    virtual std::string NamedPort() { return {}; }
    // `name` as ListPorts or NamedPort give it; nullptr on failure.
    virtual std::unique_ptr<SerialPort> Open(const std::string& name) = 0;
    // What went wrong since the last call, in words, for people: a port that
    // would not open and why, a search that found nothing. Empty when all
    // went well; taking it clears it.
    virtual std::string TakeDiagnostics();
    // Adds `text` to them, unless they hold it already.
    virtual void Diagnose(const std::string& text);

private:
    std::string diagnostics_;
};

}  // namespace platform
