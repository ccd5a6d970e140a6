/*
 * Routes every transport call to the link the selector names, and releases USB drivers according
 * to it.
 */
#include "bridge/transport/transport_set.h"

namespace bridge {

Transport& TransportSet::Current() {
    switch (selector_) {
        case TRANSPORT_EASYUSB:
            return easyUsb_;
        case TRANSPORT_CH375:
            return ch375_;
        case TRANSPORT_SERIAL:
            return serial_;
        // Any other selector, TRANSPORT_NONE included, gets the no-op link, whose writes and reads
        // return 0.
        default:
            return none_;
    }
}

void TransportSet::ReleaseUsbDriver() {
    switch (selector_) {
        case TRANSPORT_EASYUSB:
            usb_.UnloadEasyUsb();
            break;
        case TRANSPORT_CH375:
            usb_.CloseCh375Device();
            break;
        default:
            usb_.UnloadAny();
            break;
    }
}

}  // namespace bridge
