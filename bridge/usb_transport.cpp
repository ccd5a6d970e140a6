// The USB link: probe for a recorder behind one of the USB driver libraries,
// greet it, and close it again.
#include "bridge/frame.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"

namespace bridge {

int Tgate::OpenUsbDevice() {
    CloseUsbDevice();  // ends whatever an earlier open left
    transport_ = ProbeUsbTransport();
    if (transport_ == TRANSPORT_NONE) return kResultNotOpened;
    uint8_t reply[9];
    return Exchange(kOpenFrame.data(), kShortFrameLength, reply, 9, 1000);
}

int Tgate::CloseUsbDevice() {
    uint8_t reply[9];
    const int result = Exchange(kCloseFrame.data(), kShortFrameLength, reply, 9, 1000);
    usb_.UnloadAny();
    return result;
}

int Tgate::ProbeUsbTransport() { return usb_.ProbeTransport(); }

}  // namespace bridge
