#include "bridge/transport/serial_transport.h"

namespace bridge {

namespace {

constexpr uint32_t kBaud = 57600;
constexpr uint32_t kInQueue = 4096;
constexpr uint32_t kOutQueue = 1024;
// Read interval 50 ms, 1 ms a byte plus 50 ms per read, 1 ms a byte plus 1000 ms per write.
constexpr platform::Timeouts kPortTimeouts = {50, 1, 50, 1, 1000};

constexpr int kFrameOverhead = 8;  // marks, length, checksum, CR LF
constexpr int kFrameHeader = 4;    // marks and length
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
    return port_->Write(bytes, count);
}

void SerialTransport::DiscardInput() {
    if (port_) port_->DiscardInput();
}

// The port's own read ends when `capacity` bytes came, or on its timeouts.
// Read as the header first and then exactly the rest of the frame it
// announces, it also ends the moment a whole frame is in, instead of one
// inter-byte timeout later. Anything else is read on as one read would.
int SerialTransport::ReadFrameOrTimeout(uint8_t* buffer, int capacity) {
    const int head = capacity < kFrameHeader ? capacity : kFrameHeader;
    int got = port_->Read(buffer, head);
    if (got < head || got == capacity) return got;  // the port's timeouts ended it, or it is full
    if (buffer[0] == 0) return got;                 // taken as answered whatever follows
    if (buffer[0] == 0xD5 && buffer[1] == 0xD5) {
        const int frame = kFrameOverhead + (buffer[2] | (buffer[3] << 8));
        if (frame <= capacity) {
            const int rest = port_->Read(buffer + got, frame - got);
            got += rest;
            if (got < frame) return got;  // timed out inside the frame
            if (buffer[frame - 2] == 0x0D && buffer[frame - 1] == 0x0A) return got;
        }
    }
    if (got < capacity) got += port_->Read(buffer + got, capacity - got);
    return got;
}

int SerialTransport::SerialRead(uint8_t* buffer, int window, int overhead, int capacity) {
    const uint32_t start = clock_.TickCount();
    uint32_t now = start;
    int got = 0;
    while (static_cast<int32_t>(now - start) <= window) {
        now = clock_.TickCount();
        got = port_ && capacity > 0 ? ReadFrameOrTimeout(buffer, capacity) : 0;
        lastReadEndMs_ = clock_.TickCount();
        readSinceWrite_ = true;
        if (got >= 4) {
            const int length = buffer[2] | (buffer[3] << 8);
            if (got >= overhead + length) return got;  // a whole frame
            if (got == length) return got;
        }
        // A reply that starts with 0 is taken as answered, whatever follows.
        if (got >= 1 && buffer[0] == 0) return capacity;
    }
    return got;
}

int SerialTransport::ReadReply(uint8_t* buffer, int capacity, int timeout) {
    const int window = timeout >= 0 ? timeout : kPauseWindowFactor * -timeout;
    return SerialRead(buffer, window, kFrameOverhead, capacity);
}

int SerialTransport::ReadBlock(uint8_t* buffer, int capacity) {
    return SerialRead(buffer, kBlockWindowMs, kFrameOverhead, capacity);
}

}  // namespace bridge
