#include "bridge/transport/usb_transports.h"

#include <algorithm>
#include <string>

namespace bridge {

namespace {

constexpr int kWritePipe = 3;
constexpr int kReadPipe = 2;
constexpr int kWriteTimeoutMs = 1000;
constexpr int kBlockTimeoutMs = 2000;
constexpr uint32_t kCh375Device = 0;

// Bytes moved through a CH375 length cell: in the count offered, out the count moved.
template <typename Call>
int ThroughLengthCell(int offered, Call call) {
    uint32_t length = static_cast<uint32_t>(std::max(offered, 0));
    call(&length);
    return static_cast<int>(length);
}

bool IsEasyUsbDevice(const platform::PresentDevice& device) {
    const std::string name = platform::DisplayName(device);
    if (name.find("PDIUSBD12") == std::string::npos) return false;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return upper.find(".SYS") == std::string::npos;  // the driver file itself is not the recorder
}

}  // namespace

int EasyUsbTransport::Write(const uint8_t* bytes, int count) {
    return usb_.WriteData(kWritePipe, bytes, count, kWriteTimeoutMs);
}

int EasyUsbTransport::ReadReply(uint8_t* buffer, int capacity, int timeout, const ReplyFraming&) {
    return usb_.ReadData(kReadPipe, buffer, capacity, timeout);
}

int EasyUsbTransport::ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming&) {
    return usb_.ReadData(kReadPipe, buffer, capacity, kBlockTimeoutMs);
}

int Ch375Transport::Write(const uint8_t* bytes, int count) {
    return ThroughLengthCell(count, [&](uint32_t* length) { usb_.Ch375WriteData(kCh375Device, bytes, length); });
}

int Ch375Transport::ReadReply(uint8_t* buffer, int capacity, int, const ReplyFraming&) {
    return ThroughLengthCell(capacity, [&](uint32_t* length) { usb_.Ch375ReadData(kCh375Device, buffer, length); });
}

int Ch375Transport::ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming& framing) {
    return ReadReply(buffer, capacity, 0, framing);
}

void Ch375Transport::SetTimeouts(uint32_t writeMs, uint32_t readMs) {
    usb_.Ch375SetTimeout(kCh375Device, writeMs, readMs);
}

int ProbeUsbTransport(platform::DeviceList* devices, UsbBinding& usb) {
    const auto present = devices != nullptr ? devices->PresentDevices() : std::nullopt;
    if (!present) return TRANSPORT_NONE;
    for (const platform::PresentDevice& device : *present) {
        if (!IsEasyUsbDevice(device)) continue;
        // Only the first such device counts; no fall-back to CH375 when
        // the EasyUSB library is missing.
        return usb.LoadEasyUsb() ? TRANSPORT_EASYUSB : TRANSPORT_NONE;
    }
    const intptr_t handle = usb.OpenCh375Device();
    if (handle != 0 && handle != -1) return TRANSPORT_CH375;
    usb.CloseCh375Device();
    return TRANSPORT_NONE;
}

}  // namespace bridge
