// The serial link: finding the recorder's port, opening it at the fixed line
// setting, waking the recorder where its model needs it, and raw reads and
// writes with the frame-aware read loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/frame.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"

namespace bridge {

namespace {

// Driver device names of the recorders' USB-serial cables, checked in this
// order (case-sensitive substring match).
constexpr const char* kRecognisedDrivers[] = {"\\Device\\cyg_ser", "\\Device\\slabser",
                                              "\\Device\\Silabse"};

// The port name is read into a 6-byte buffer: "COM99" and its NUL at most.
constexpr size_t kPortDataBuffer = 6;

constexpr uint32_t kBaud = 57600;
constexpr uint32_t kInQueue = 4096;
constexpr uint32_t kOutQueue = 1024;
constexpr platform::Timeouts kPortTimeouts = {50, 1, 50, 1, 1000};

constexpr uint32_t kReopenPauseMs = 3000;
constexpr uint32_t kWake2002Ms = 2000;
constexpr uint8_t kWake2002Byte = 0xFE;
constexpr int kWake3002Tries = 3;
constexpr int kWake3002Length = 10;
constexpr uint8_t kWake3002Byte = 0xFF;
constexpr int kOpenTimeout = 1000;
constexpr int kOpenAttempts = 3;

bool IsRecognisedDriver(const std::string& name) {
    for (const char* driver : kRecognisedDrivers) {
        if (name.find(driver) != std::string::npos) return true;
    }
    return false;
}

std::string PortName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", number);
    return name;
}

}  // namespace

int FindSerialPortIn(const std::optional<std::vector<platform::SerialDeviceEntry>>& entries) {
    if (!entries) return 0;
    for (const platform::SerialDeviceEntry& entry : *entries) {
        if (entry.failed) return 0;
        if (!IsRecognisedDriver(entry.name)) continue;
        if (entry.data.size() + 1 > kPortDataBuffer) return 0;  // beyond COM99
        // The digits after "COM".
        return entry.data.size() > 3 ? std::atoi(entry.data.c_str() + 3) : 0;
    }
    return 0;
}

int Tgate::FindSerialPort() { return FindSerialPortIn(serial_.ListSerialDevices()); }

bool Tgate::OpenSerialPort(const std::string& name, uint32_t baud, platform::Parity parity,
                           uint8_t dataBits, platform::StopBits stopBits) {
    port_ = serial_.Open(name);
    if (!port_) return false;
    platform::LineSettings line;
    line.baud = baud;
    line.dataBits = dataBits;
    line.parity = parity;
    line.stopBits = stopBits;
    port_->SetLine(line);
    port_->SetQueueSizes(kInQueue, kOutQueue);
    port_->SetTimeouts(kPortTimeouts);
    return true;
}

int Tgate::OpenSerialDevice() {
    transport_ = TRANSPORT_SERIAL;
    if (port_) CloseSerialDevice();

    const auto open = [this] {
        return OpenSerialPort(PortName(FindSerialPort()), kBaud, platform::Parity::None, 8,
                              platform::StopBits::One);
    };
    if (!open()) {
        ClosePort();
        clock_.Sleep(kReopenPauseMs);
        if (!open()) return kResultNotOpened;
    }

    uint8_t reply[10];
    if (currentModel_ == 3002) {
        // This model wakes on ten 0xFF bytes before each greeting.
        uint8_t wake[kWake3002Length];
        std::memset(wake, kWake3002Byte, sizeof wake);
        for (int attempt = 0; attempt < kWake3002Tries; ++attempt) {
            SerialWrite(wake, kWake3002Length);
            if (Exchange(kOpenFrame.data(), kShortFrameLength, reply, 9, ReplyCommand(kOpenCommand),
                         kOpenTimeout, kOpenAttempts) > 0) {
                return kResultOpened;
            }
        }
        ClosePort();
        return kResultNotOpened;
    }

    if (currentModel_ == 2002) {
        // This model wakes on a 2 s burst of back-to-back 0xFE bytes.
        const uint32_t start = clock_.TickCount();
        while (clock_.TickCount() - start < kWake2002Ms) SerialWrite(&kWake2002Byte, 1);
    }

    if (Exchange(kOpenFrame.data(), kShortFrameLength, reply, 10, ReplyCommand(kOpenCommand),
                 kOpenTimeout, kOpenAttempts) > 0) {
        return kResultOpened;
    }
    ClosePort();
    return kResultNotOpened;
}

int Tgate::CloseSerialDevice() {
    uint8_t reply[9];
    const int result = Exchange(kCloseFrame.data(), kShortFrameLength, reply, 9, kOpenTimeout);
    ClosePort();
    return result;
}

int Tgate::SerialWrite(const uint8_t* bytes, int count) {
    if (!port_) return 0;
    return port_->Write(bytes, count);
}

int Tgate::SerialRead(uint8_t* buffer, int window, int overhead, int capacity) {
    const uint32_t start = clock_.TickCount();
    uint32_t now = start;
    int got = 0;
    while (static_cast<int32_t>(now - start) <= window) {
        now = clock_.TickCount();
        got = port_ ? port_->Read(buffer, capacity) : 0;
        if (got >= 4) {
            const int length = buffer[2] | (buffer[3] << 8);
            if (got >= overhead + length) return got;  // a whole frame
            if (got == length) return got;
        }
        // A reply that starts with 0 is taken as answered, whatever follows.
        if (got >= 1 && buffer[0] == 0) return capacity;
    }
    return got;
}

}  // namespace bridge
