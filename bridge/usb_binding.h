// The process-wide binding to the two USB driver libraries. This build binds
// no library yet: every wrapper reports that nothing moved (0) and the probe
// finds no USB recorder. The methods are virtual so that tests can put a
// simulated recorder behind the USB path.
#pragma once

#include <cstdint>

namespace bridge {

class UsbBinding {
public:
    virtual ~UsbBinding() = default;
    // Which link a USB recorder is behind: TRANSPORT_EASYUSB, TRANSPORT_CH375
    // or TRANSPORT_NONE (transport.h).
    virtual int ProbeTransport();
    // EasyUSB: whole frames per call; results are byte counts, 0 = failure.
    virtual int WriteData(int pipe, const uint8_t* data, int length, int timeout);
    virtual int ReadData(int pipe, uint8_t* buffer, int capacity, int timeout);
    // CH375: the length argument carries the count in and out.
    virtual int Ch375WriteData(int device, const uint8_t* data, unsigned long* length);
    virtual int Ch375ReadData(int device, uint8_t* buffer, unsigned long* length);
    virtual void Ch375SetTimeout(int device, unsigned long writeMs, unsigned long readMs);
    // Unloads whichever library is loaded and forgets its entry points.
    virtual void UnloadAny();
};

// The one binding all bridge objects of the process share.
UsbBinding& ProcessUsbBinding();

}  // namespace bridge
