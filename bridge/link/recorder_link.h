// The bridge object's link to a framed recorder: the serial cable (with the
// wake-up its model needs) or one of the USB driver libraries, the greeting
// and farewell frames over it, and the one frame link every frame operation
// goes through. It outlives the connections: the port and the transport
// selector stay as the last open or close left them.
#pragma once

#include "bridge/link/frame_link.h"
#include "bridge/link/wake_up.h"
#include "bridge/transport/transport_set.h"
#include "platform/clock.h"
#include "platform/device_list.h"
#include "platform/serial_port.h"

namespace bridge {

class RecorderLink {
public:
    RecorderLink(platform::SerialSystem& serial, platform::Clock& clock, UsbBinding& usb,
                 platform::DeviceList* devices)
        : clock_(clock), devices_(devices), transports_(serial, clock, usb), frames_(transports_, clock) {}

    // The frames over whichever link is selected.
    FrameLink& Frames() { return frames_; }

    // Selects the serial link, closes a port still open, opens the cable's
    // port (a second try after 3 s), wakes the recorder as `wakeUp` says and
    // greets it. 9 when it answered; -1001 otherwise, the port closed again.
    int OpenSerialDevice(WakeUp wakeUp);
    // The close frame over the current link, then the port is closed; the
    // exchange's result.
    int CloseSerialDevice();
    // Ends whatever an earlier open left, probes the USB libraries and greets
    // the recorder over the one found: 9, -1001 (none found) or -3001.
    int OpenUsbDevice();
    // The close frame over the current link, then the USB library is
    // released; the exchange's result. A serial link keeps its port open.
    int CloseUsbDevice();
    // A port that a closed 3002 session left open (its close frame went out
    // already) is closed without another one.
    void CloseLeftoverPort();
    // The object's release: the serial link is closed as CloseUsb would
    // close it, any other the USB way.
    void Release();

    int Selector() const { return transports_.Selector(); }
    bool PortOpen() { return transports_.Serial().IsOpen(); }
    void SetRequestGap(uint32_t milliseconds) { transports_.Serial().SetRequestGap(milliseconds); }
    void SetNotes(LinkNotes* notes) { frames_.SetNotes(notes); }

private:
    // Greets a serial recorder on the open port, after the wake-up it needs.
    int GreetSerialRecorder(WakeUp wakeUp);

    platform::Clock& clock_;
    platform::DeviceList* devices_;
    TransportSet transports_;
    FrameLink frames_;
    bool portAfterClose_ = false;  // the port outlived its link's close frame
};

}  // namespace bridge
