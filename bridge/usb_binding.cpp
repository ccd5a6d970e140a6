#include "bridge/usb_binding.h"

#include "bridge/transport.h"

namespace bridge {

// No USB driver library is bound yet: every call reports that nothing moved,
// which the frame layer turns into -3001, and the probe finds nothing.
int UsbBinding::ProbeTransport() { return TRANSPORT_NONE; }
int UsbBinding::WriteData(int, const uint8_t*, int, int) { return 0; }
int UsbBinding::ReadData(int, uint8_t*, int, int) { return 0; }
int UsbBinding::Ch375WriteData(int, const uint8_t*, unsigned long* length) {
    *length = 0;
    return 0;
}
int UsbBinding::Ch375ReadData(int, uint8_t*, unsigned long* length) {
    *length = 0;
    return 0;
}
void UsbBinding::Ch375SetTimeout(int, unsigned long, unsigned long) {}
void UsbBinding::UnloadAny() {}

UsbBinding& ProcessUsbBinding() {
    static UsbBinding binding;
    return binding;
}

}  // namespace bridge
