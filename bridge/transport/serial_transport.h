// The serial link: most recorders hang on a USB-serial cable whose driver
// makes a COM port. The port is found by the cable's driver
// (port_discovery.h), opened at a fixed line setting, and read with a loop
// that ends as soon as a whole reply has arrived; where a reply ends the
// caller's ReplyFraming says (the frame link's: a recorder frame).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/transport/port_discovery.h"
#include "bridge/transport/transport.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace bridge {

class SerialTransport : public Transport {
public:
    SerialTransport(platform::SerialSystem& system, platform::Clock& clock) : system_(system), clock_(clock) {}

    // The port number of the recorder's cable, looked up anew every time
    // (FindRecorderPort: the registry's list on Windows).
    int FindSerialPort();

    // Opens and configures the port, `name` as PortToOpen takes it (the other
    // line fields stay as the port reports them; the results of the set calls
    // are not checked).
    bool OpenSerialPort(const std::string& name, uint32_t baud, platform::Parity parity, uint8_t dataBits,
                        platform::StopBits stopBits);
    // Opens the recorder's port as FindRecorderPort names it ("\\.\COMn" on
    // Windows) at 57600 8N1 with the recorders' queues and timeouts.
    bool OpenRecorderPort();
    bool IsOpen() const { return port_ != nullptr; }
    void ClosePort() { port_.reset(); }

    // One synchronous write; the number of bytes written (0 on failure or
    // without an open port).
    int SerialWrite(const uint8_t* bytes, int count);

    // Reads until a whole reply has come or `window` ms (signed) have passed.
    // Every read fills `buffer` from its first byte: it asks for the reply's
    // header, then for the rest of the reply the header announces, and ends
    // the moment those bytes are in and end as a reply ends; otherwise (no
    // reply's header, a header that lied, a reply longer than `capacity`) it
    // reads on to `capacity` until the port's timeouts end it. Returns:
    // - g, once the g bytes of a read are complete (framing.IsComplete);
    // - `capacity`, once a read counts as answered (framing.IsAnswered);
    // - otherwise the count of the last read when the window ends.
    int SerialRead(uint8_t* buffer, int window, int capacity, const ReplyFraming& framing);

    // Transport: an exchange reads for `timeout` ms, or 30 times the pause
    // when it is negative; a block gets 1000 ms.
    int Write(const uint8_t* bytes, int count) override { return SerialWrite(bytes, count); }
    int ReadReply(uint8_t* buffer, int capacity, int timeout, const ReplyFraming& framing) override;
    int ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming& framing) override;
    void DiscardInput() override;

    // The least time between the end of a read and the next request, for a
    // recorder that needs the pause a port's inter-byte timeout used to give
    // (0: none).
    void SetRequestGap(uint32_t milliseconds) override { requestGapMs_ = milliseconds; }
    uint32_t RequestGap() const override { return requestGapMs_; }
    int32_t LastRequestAfterReplyMs() const override { return lastRequestAfterReplyMs_; }

private:
    // One read of up to `capacity` bytes that stops at the end of a reply.
    int ReadReplyOrTimeout(uint8_t* buffer, int capacity, const ReplyFraming& framing);

    platform::SerialSystem& system_;
    platform::Clock& clock_;
    std::unique_ptr<platform::SerialPort> port_;  // the port handle, or none
    uint32_t requestGapMs_ = 0;
    uint32_t lastReadEndMs_ = 0;
    bool readSinceWrite_ = false;
    uint32_t lastReplyEndMs_ = 0;  // the end of the last read that brought bytes
    bool replySinceWrite_ = false;
    int32_t lastRequestAfterReplyMs_ = -1;
};

}  // namespace bridge
