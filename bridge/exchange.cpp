// Exchange and BlockRead: the only ways the record, list and settings
// operations talk to a framed recorder, over whichever transport is selected.
#include <cstdlib>
#include <cstring>

#include "bridge/frame.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"

namespace bridge {

namespace {
constexpr int kEasyUsbWritePipe = 3;
constexpr int kEasyUsbReadPipe = 2;
constexpr int kEasyUsbWriteTimeout = 1000;
constexpr int kBlockReadEasyUsbTimeout = 2000;
constexpr int kBlockReadSerialWindow = 1000;
constexpr int kCh375Device = 0;
// Number of tries for each Exchange overload that takes no attempts argument, and for each stage
// of BlockRead.
constexpr int kAttempts = 3;
}  // namespace

// Returns the count the transport reports as written; an unknown transport gives 0, which callers
// take as a failed write.
int Tgate::WriteOverTransport(const uint8_t* bytes, int count) {
    switch (transport_) {
        case TRANSPORT_EASYUSB:
            return usb_.WriteData(kEasyUsbWritePipe, bytes, count, kEasyUsbWriteTimeout);
        case TRANSPORT_CH375: {
            unsigned long length = static_cast<unsigned long>(count);
            usb_.Ch375WriteData(kCh375Device, bytes, &length);
            return static_cast<int>(length);
        }
        case TRANSPORT_SERIAL:
            return SerialWrite(bytes, count);
        default:
            return 0;
    }
}

int Tgate::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                    int timeout) {
    // Expects the reply command that ReplyCommand derives from the frame's command byte at index
    // 4.
    return Exchange(frame, frameLength, reply, replyCapacity, ReplyCommand(frame[4]), timeout,
                    kAttempts);
}

int Tgate::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                    int expectedCommand, int timeout) {
    return Exchange(frame, frameLength, reply, replyCapacity, expectedCommand, timeout, kAttempts);
}

int Tgate::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity,
                    int expectedCommand, int timeout, int attempts) {
    // Both CH375 timeouts take the magnitude, and they are set back to 1000 only after a checked
    // reply, so a failed exchange leaves them at this value.
    const unsigned long magnitude = static_cast<unsigned long>(std::labs(timeout));
    if (transport_ == TRANSPORT_CH375) usb_.Ch375SetTimeout(kCh375Device, magnitude, magnitude);

    for (int attempt = 0; attempt < attempts; ++attempt) {
        // A failed write skips the read and uses up one attempt.
        if (WriteOverTransport(frame, frameLength) == 0) continue;

        // A negative timeout is a pause the recorder needs before it answers.
        if (timeout == 0) {
            clock_.Sleep(100);
        } else if (timeout < 0) {
            clock_.Sleep(static_cast<uint32_t>(magnitude));
        }

        // Clears the buffer on each attempt so nothing from an earlier try is taken for this
        // reply.
        std::memset(reply, 0, static_cast<size_t>(replyCapacity > 0 ? replyCapacity : 0));
        int count = 0;
        switch (transport_) {
            case TRANSPORT_SERIAL: {
                // Example: a timeout of -50 sleeps 50 first and then gives the serial read a
                // window of 30 * 50 = 1500; EasyUSB gets the timeout unchanged, even when it is
                // negative.
                const int window = timeout >= 0 ? timeout : 30 * static_cast<int>(magnitude);
                count = SerialRead(reply, window, kFrameOverhead, replyCapacity);
                break;
            }
            case TRANSPORT_CH375: {
                unsigned long length = static_cast<unsigned long>(replyCapacity);
                usb_.Ch375ReadData(kCh375Device, reply, &length);
                count = static_cast<int>(length);
                break;
            }
            case TRANSPORT_EASYUSB:
                count = usb_.ReadData(kEasyUsbReadPipe, reply, replyCapacity, timeout);
                break;
            default:
                break;
        }

        // A reply is taken only when its frame checks and its command byte equals the low eight
        // bits of expectedCommand; the short-reply case below returns replyCapacity, not the
        // count.
        if (count > 0 && CheckFrame(reply, count) &&
            reply[4] == static_cast<uint8_t>(expectedCommand & 0xFF)) {
            if (transport_ == TRANSPORT_CH375) usb_.Ch375SetTimeout(kCh375Device, 1000, 1000);
            return count;
        }
        // Some recorders answer with 9 bytes starting with 0; that counts as
        // answered, unchecked.
        if (count == kShortFrameLength && reply[0] == 0) return replyCapacity;
    }
    // Every attempt failed.
    return kResultNoReply;
}

// Sends the acknowledgement frame, retrying the write up to three times, then reads one block;
// after each read that misses it sends the repeat frame and reads again, for three reads in all.
int Tgate::BlockRead(uint8_t* reply, int capacity, int expectedCommand) {
    bool written = false;
    for (int i = 0; i < kAttempts && !written; ++i) {
        written = WriteOverTransport(kAcknowledgeFrame.data(), kShortFrameLength) != 0;
    }
    if (!written) return kResultNoReply;
    // Capacity 0 sends just the final acknowledgement of an upload.
    if (capacity <= 0) return capacity;

    for (int read = 0; read < kAttempts; ++read) {
        std::memset(reply, 0, static_cast<size_t>(capacity));
        int count = 0;
        switch (transport_) {
            case TRANSPORT_EASYUSB:
                count = usb_.ReadData(kEasyUsbReadPipe, reply, capacity, kBlockReadEasyUsbTimeout);
                break;
            case TRANSPORT_CH375: {
                unsigned long length = static_cast<unsigned long>(capacity);
                usb_.Ch375ReadData(kCh375Device, reply, &length);
                count = static_cast<int>(length);
                break;
            }
            case TRANSPORT_SERIAL:
                count = SerialRead(reply, kBlockReadSerialWindow, kFrameOverhead, capacity);
                break;
            default:
                break;
        }
        // Blocks are taken by their command byte alone; their checksum is not checked.
        if (count > 0 && capacity > 4 && reply[4] == static_cast<uint8_t>(expectedCommand & 0xFF)) {
            return count;
        }
        // The write result of the repeat frame is not checked.
        WriteOverTransport(kRepeatFrame.data(), kShortFrameLength);
    }
    return kResultNoReply;
}

}  // namespace bridge
