#include <windows.h>

#include <string>

#include <vector>

#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

// The registry key the serial port drivers publish their ports under.
constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// "COMn" fits in 6 bytes with its terminator up to COM99. Longer data is read
// in full with a second query so callers can see it is too long; when even
// that fails the entry gets this placeholder, which is longer than any
// "COMn" a caller accepts.
constexpr DWORD kPortDataBytes = 6;
constexpr const char* kUnreadableData = "XXXXXXX";

BYTE ParityCode(Parity parity) {
    switch (parity) {
        case Parity::None: return NOPARITY;
        case Parity::Odd: return ODDPARITY;
        case Parity::Even: return EVENPARITY;
        case Parity::Mark: return MARKPARITY;
        case Parity::Space: return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE StopBitsCode(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::One: return ONESTOPBIT;
        case StopBits::OnePointFive: return ONE5STOPBITS;
        case StopBits::Two: return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

class Win32SerialPort : public SerialPort {
public:
    explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
    ~Win32SerialPort() override { CloseHandle(handle_); }

    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    bool SetLine(const LineSettings& line) override {
        // Start from what the driver reports so flow control and the other
        // fields stay as they are.
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (!GetCommState(handle_, &dcb)) return false;
        dcb.BaudRate = line.baud;
        dcb.ByteSize = line.dataBits;
        dcb.Parity = ParityCode(line.parity);
        dcb.StopBits = StopBitsCode(line.stopBits);
        return SetCommState(handle_, &dcb) != FALSE;
    }

    bool SetQueueSizes(uint32_t inBytes, uint32_t outBytes) override {
        return SetupComm(handle_, inBytes, outBytes) != FALSE;
    }

    bool SetTimeouts(const Timeouts& t) override {
        COMMTIMEOUTS ct{};
        ct.ReadIntervalTimeout = t.readInterval;
        ct.ReadTotalTimeoutMultiplier = t.readTotalMultiplier;
        ct.ReadTotalTimeoutConstant = t.readTotalConstant;
        ct.WriteTotalTimeoutMultiplier = t.writeTotalMultiplier;
        ct.WriteTotalTimeoutConstant = t.writeTotalConstant;
        return SetCommTimeouts(handle_, &ct) != FALSE;
    }

    bool Purge() override {
        return PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT) != FALSE;
    }

    bool DiscardInput() override { return PurgeComm(handle_, PURGE_RXCLEAR) != FALSE; }
    bool DiscardOutput() override { return PurgeComm(handle_, PURGE_TXCLEAR) != FALSE; }

    int Write(const uint8_t* bytes, int count) override {
        if (bytes == nullptr || count <= 0) return 0;
        DWORD written = 0;
        if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, nullptr)) return 0;
        return static_cast<int>(written);
    }

    int Read(uint8_t* buffer, int capacity) override {
        if (buffer == nullptr || capacity <= 0) return 0;
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, static_cast<DWORD>(capacity), &got, nullptr)) return 0;
        return static_cast<int>(got);
    }

private:
    HANDLE handle_;
};

// Registry string data up to its first terminator (it may or may not carry one).
std::string StringFromRegistryData(const BYTE* data, DWORD size) {
    const char* text = reinterpret_cast<const char*>(data);
    size_t length = 0;
    while (length < size && text[length] != '\0') ++length;
    return std::string(text, length);
}

// The data of value `name`, read into a short buffer first; see kPortDataBytes.
std::string ReadPortData(HKEY key, const char* name) {
    BYTE data[kPortDataBytes] = {};
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, nullptr, data, &size) == ERROR_SUCCESS) {
        return StringFromRegistryData(data, size);
    }

    DWORD needed = 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &needed) != ERROR_SUCCESS) {
        return kUnreadableData;
    }
    std::vector<BYTE> longer(static_cast<size_t>(needed) + 1, 0);
    size = needed;
    if (RegQueryValueExA(key, name, nullptr, nullptr, longer.data(), &size) != ERROR_SUCCESS) {
        return kUnreadableData;
    }
    return StringFromRegistryData(longer.data(), size);
}

}  // namespace

std::optional<std::vector<SerialDeviceEntry>> Win32SerialSystem::ListSerialDevices() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }

    DWORD valueCount = 0;
    DWORD longestName = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount,
                         &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return std::nullopt;
    }

    std::vector<SerialDeviceEntry> entries;
    std::vector<char> name(static_cast<size_t>(longestName) + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        const LONG rc = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            // E.g. a value with a longer name appeared after the key was measured.
            SerialDeviceEntry failed;
            failed.failed = true;
            entries.push_back(failed);
            break;
        }
        SerialDeviceEntry entry;
        entry.name.assign(name.data(), nameLength);
        entry.data = ReadPortData(key, name.data());
        entries.push_back(entry);
    }
    RegCloseKey(key);
    return entries;
}

std::unique_ptr<SerialPort> Win32SerialSystem::Open(const std::string& name) {
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        char text[256] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       sizeof text, nullptr);
        std::string reason = text;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
            reason.pop_back();
        }
        Diagnose("cannot open " + name + ": " + (reason.empty() ? "error " + std::to_string(error) : reason));
        return nullptr;
    }
    return std::make_unique<Win32SerialPort>(handle);
}

}  // namespace platform
