// The links of one bridge object and the selector that picks one of them.
// The set is itself a transport: whatever goes through it goes over the link
// the selector picks, so the frame link above is made once and follows every
// change of link. Nothing outside this class turns the selector into a link.
#pragma once

#include "bridge/transport/serial_transport.h"
#include "bridge/transport/transport.h"
#include "bridge/transport/usb_binding.h"
#include "bridge/transport/usb_transports.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace bridge {

class TransportSet : public Transport {
public:
    TransportSet(platform::SerialSystem& serial, platform::Clock& clock, UsbBinding& usb)
        : serial_(serial, clock), easyUsb_(usb), ch375_(usb), usb_(usb) {}

    int Selector() const { return selector_; }
    void Select(int selector) { selector_ = selector; }
    Transport& Current();
    SerialTransport& Serial() { return serial_; }
    UsbBinding& Usb() { return usb_; }

    // Ends the USB side as the selector says: EasyUSB is unloaded, the CH375
    // device closed (and its library unloaded); with any other selector
    // whichever library is loaded is unloaded.
    void ReleaseUsbDriver();

    // Transport: the selected link's.
    int Write(const uint8_t* bytes, int count) override { return Current().Write(bytes, count); }
    int ReadReply(uint8_t* buffer, int capacity, int timeout, const ReplyFraming& framing) override {
        return Current().ReadReply(buffer, capacity, timeout, framing);
    }
    int ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming& framing) override {
        return Current().ReadBlock(buffer, capacity, framing);
    }
    void SetTimeouts(uint32_t writeMs, uint32_t readMs) override { Current().SetTimeouts(writeMs, readMs); }
    void DiscardInput() override { Current().DiscardInput(); }
    uint32_t RequestGap() const override { return serial_.RequestGap(); }
    void SetRequestGap(uint32_t milliseconds) override { serial_.SetRequestGap(milliseconds); }
    int32_t LastRequestAfterReplyMs() const override {
        return selector_ == TRANSPORT_SERIAL ? serial_.LastRequestAfterReplyMs() : -1;
    }

private:
    SerialTransport serial_;
    EasyUsbTransport easyUsb_;
    Ch375Transport ch375_;
    NoTransport none_;
    UsbBinding& usb_;
    int selector_ = TRANSPORT_NONE;
};

}  // namespace bridge
