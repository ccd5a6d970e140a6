// The process-wide binding to the two USB driver libraries. Every wrapper
// returns 0 (nothing written, read or opened) while no library is loaded.
// Only the wrappers the frame layer and the USB probe use are declared here.
#pragma once

#include <cstdint>

namespace bridge {

class UsbBinding {
public:
    // EasyUSB: whole frames per call; results are byte counts, 0 = failure.
    int WriteData(int pipe, const uint8_t* data, int length, int timeout);
    int ReadData(int pipe, uint8_t* buffer, int capacity, int timeout);
    // CH375: the length argument carries the count in and out.
    int Ch375WriteData(int device, const uint8_t* data, unsigned long* length);
    int Ch375ReadData(int device, uint8_t* buffer, unsigned long* length);
    void Ch375SetTimeout(int device, unsigned long writeMs, unsigned long readMs);
    // Unloads whichever library is loaded and forgets its entry points.
    void UnloadAny();
    bool Loaded() const { return false; }
};

// The one binding all bridge objects of the process share.
UsbBinding& ProcessUsbBinding();

}  // namespace bridge
