#include "bridge/transport/serial_transport.h"

namespace bridge {

namespace {

constexpr uint32_t kBaud = 57600;
constexpr uint32_t kInQueue = 4096;
constexpr uint32_t kOutQueue = 1024;
// Read interval 50 ms, 1 ms a byte plus 50 ms per read, 1 ms a byte plus 1000 ms per write.
constexpr platform::Timeouts kPortTimeouts = {50, 1, 50, 1, 1000};

constexpr int kBlockWindowMs = 1000;
constexpr int kPauseWindowFactor = 30;

}  // namespace

int SerialTransport::FindSerialPort() { return FindRecorderPort(system_).number; }

bool SerialTransport::OpenSerialPort(const std::string& name, uint32_t baud, platform::Parity parity,
                                     uint8_t dataBits, platform::StopBits stopBits) {
    const std::optional<std::string> path = PortToOpen(system_, name);
    port_ = path ? system_.Open(*path) : nullptr;
    if (!port_) return false;
    platform::LineSettings line;
    line.baud = baud;
    line.dataBits = dataBits;
    line.parity = parity;
    line.stopBits = stopBits;
    port_->SetLine(line);
    port_->SetQueueSizes(kInQueue, kOutQueue);
    port_->SetTimeouts(kPortTimeouts);
    return true;
}

bool SerialTransport::OpenRecorderPort() {
    return OpenSerialPort(FindRecorderPort(system_).name, kBaud, platform::Parity::None, 8, platform::StopBits::One);
}

int SerialTransport::SerialWrite(const uint8_t* bytes, int count) {
    if (!port_) return 0;
    if (requestGapMs_ != 0 && readSinceWrite_) {
        const uint32_t since = clock_.TickCount() - lastReadEndMs_;
        if (since < requestGapMs_) clock_.Sleep(requestGapMs_ - since);
    }
    readSinceWrite_ = false;
    lastRequestAfterReplyMs_ = replySinceWrite_ ? static_cast<int32_t>(clock_.TickCount() - lastReplyEndMs_) : -1;
    replySinceWrite_ = false;
    return port_->Write(bytes, count);
}

void SerialTransport::DiscardInput() {
    if (port_) port_->DiscardInput();
}

// The port's own read ends when `capacity` bytes came, or on its timeouts.
// Read as the header first and then exactly the rest of the reply it
// announces, it also ends the moment a whole reply is in, instead of one
// inter-byte timeout later. Anything else is read on as one read would.
int SerialTransport::ReadReplyOrTimeout(uint8_t* buffer, int capacity, const ReplyFraming& framing) {
    const int header = framing.HeaderLength();
    const int head = capacity < header ? capacity : header;
    int got = port_->Read(buffer, head);
    if (got < head || got == capacity) return got;         // the port's timeouts ended it, or it is full
    if (framing.IsAnswered(buffer, got)) return got;      // taken as answered whatever follows
    const int length = framing.LengthFromHeader(buffer);  // 0: no reply's header
    if (length > 0 && length <= capacity) {
        got += port_->Read(buffer + got, length - got);
        if (got < length) return got;  // timed out inside the reply
        if (framing.EndsReply(buffer, length)) return got;
    }
    if (got < capacity) got += port_->Read(buffer + got, capacity - got);
    return got;
}

int SerialTransport::SerialRead(uint8_t* buffer, int window, int capacity, const ReplyFraming& framing) {
    const uint32_t start = clock_.TickCount();
    uint32_t now = start;
    int got = 0;
    while (static_cast<int32_t>(now - start) <= window) {
        now = clock_.TickCount();
        got = port_ && capacity > 0 ? ReadReplyOrTimeout(buffer, capacity, framing) : 0;
        lastReadEndMs_ = clock_.TickCount();
        readSinceWrite_ = true;
        if (got > 0) {
            lastReplyEndMs_ = lastReadEndMs_;
            replySinceWrite_ = true;
        }
        if (got > 0 && framing.IsComplete(buffer, got)) return got;
        // A reply taken as answered, whatever follows.
        if (got > 0 && framing.IsAnswered(buffer, got)) return capacity;
    }
    return got;
}

int SerialTransport::ReadReply(uint8_t* buffer, int capacity, int timeout, const ReplyFraming& framing) {
    const int window = timeout >= 0 ? timeout : kPauseWindowFactor * -timeout;
    return SerialRead(buffer, window, capacity, framing);
}

int SerialTransport::ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming& framing) {
    return SerialRead(buffer, kBlockWindowMs, capacity, framing);
}

}  // namespace bridge
