// The two USB links, through the process-wide driver binding, and the probe
// that tells which of them a recorder sits behind.
#pragma once

#include "bridge/transport/transport.h"
#include "bridge/transport/usb_binding.h"
#include "platform/device_list.h"

namespace bridge {

// A PDIUSBD12-based recorder: frames go out on pipe 3 (1000 ms), replies come
// in on pipe 2 whole (no framing needed), with the exchange's timeout passed on unchanged
// (negative ones too) or 2000 ms for a block.
class EasyUsbTransport : public Transport {
public:
    explicit EasyUsbTransport(UsbBinding& usb) : usb_(usb) {}
    int Write(const uint8_t* bytes, int count) override;
    int ReadReply(uint8_t* buffer, int capacity, int timeout, const ReplyFraming&) override;
    int ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming&) override;

private:
    UsbBinding& usb_;
};

// A CH375-based recorder, device 0: the device keeps its own timeouts, which
// exchanges set; reads and writes report their counts in a length cell, a
// whole reply a read.
class Ch375Transport : public Transport {
public:
    explicit Ch375Transport(UsbBinding& usb) : usb_(usb) {}
    int Write(const uint8_t* bytes, int count) override;
    int ReadReply(uint8_t* buffer, int capacity, int timeout, const ReplyFraming&) override;
    int ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming&) override;
    void SetTimeouts(uint32_t writeMs, uint32_t readMs) override;

private:
    UsbBinding& usb_;
};

// Which USB chip the recorder sits behind, as a transport selector: the
// first present device whose display name contains "PDIUSBD12" (and not
// ".SYS") selects EasyUSB if its library loads, else nothing; without such a
// device, CH375 device 0 is tried. TRANSPORT_NONE when the device list
// cannot be read or nothing answers. `devices` may be null (no list).
int ProbeUsbTransport(platform::DeviceList* devices, UsbBinding& usb);

}  // namespace bridge
