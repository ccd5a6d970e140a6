// How a bridge object opens and closes its link to a framed recorder: the
// serial cable (with the wake-up its model needs) or one of the USB driver
// libraries, and the greeting and farewell frames over it.
#include <cstring>

#include "bridge/link/frame.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"

namespace bridge {

namespace {

constexpr uint32_t kReopenPauseMs = 3000;
constexpr uint32_t kFeBurstMs = 2000;
constexpr uint8_t kFeByte = 0xFE;
constexpr int kFfTries = 3;
constexpr int kFfLength = 10;
constexpr uint8_t kFfByte = 0xFF;
constexpr int kOpenTimeout = 1000;
constexpr int kAttempts = 3;

}  // namespace

int Tgate::OpenSerialDevice() {
    links_.Select(TRANSPORT_SERIAL);
    if (links_.Serial().IsOpen()) CloseSerialDevice();

    SerialTransport& serial = links_.Serial();
    if (!serial.OpenRecorderPort()) {
        serial.ClosePort();
        clock_.Sleep(kReopenPauseMs);
        if (!serial.OpenRecorderPort()) return kResultNotOpened;
    }
    portAfterClose_ = false;
    if (GreetSerialRecorder(profile_->wakeUp) > 0) return kResultOpened;
    serial.ClosePort();
    return kResultNotOpened;
}

int Tgate::GreetSerialRecorder(WakeUp wakeUp) {
    SerialTransport& serial = links_.Serial();
    uint8_t reply[10];
    switch (wakeUp) {
        case WakeUp::FfBeforeEachTry: {
            uint8_t wake[kFfLength];
            std::memset(wake, kFfByte, sizeof wake);
            for (int attempt = 0; attempt < kFfTries; ++attempt) {
                serial.SerialWrite(wake, kFfLength);
                const int result = Exchange(kOpenFrame.data(), kShortFrameLength, reply, 9,
                                            ReplyCommand(kOpenCommand), kOpenTimeout, kAttempts);
                if (result > 0) return result;
            }
            return kResultNoReply;
        }
        case WakeUp::FeBurst: {
            // Back to back, without pause, for the whole duration.
            const uint32_t start = clock_.TickCount();
            while (clock_.TickCount() - start < kFeBurstMs) serial.SerialWrite(&kFeByte, 1);
            break;
        }
        case WakeUp::None:
            break;
    }
    return Exchange(kOpenFrame.data(), kShortFrameLength, reply, 10, ReplyCommand(kOpenCommand), kOpenTimeout,
                    kAttempts);
}

int Tgate::CloseSerialDevice() {
    uint8_t reply[9];
    const int result = Exchange(kCloseFrame.data(), kShortFrameLength, reply, 9, kOpenTimeout);
    links_.Serial().ClosePort();
    portAfterClose_ = false;
    return result;
}

void Tgate::CloseLeftoverPort() {
    if (!portAfterClose_) return;
    links_.Serial().ClosePort();
    portAfterClose_ = false;
}

int Tgate::OpenUsbDevice() {
    CloseLeftoverPort();
    CloseUsbDevice();  // ends whatever an earlier open left; its result does not matter
    // A serial session that was never closed has had its close frame now;
    // its port must not stay taken.
    links_.Serial().ClosePort();
    portAfterClose_ = false;
    links_.Select(ProbeUsbTransport());
    if (links_.Selector() == TRANSPORT_NONE) return kResultNotOpened;
    uint8_t reply[9];
    return Exchange(kOpenFrame.data(), kShortFrameLength, reply, 9, kOpenTimeout);
}

int Tgate::CloseUsbDevice() {
    uint8_t reply[9];
    const int result = Exchange(kCloseFrame.data(), kShortFrameLength, reply, 9, kOpenTimeout);
    links_.ReleaseUsbDriver();
    // Closed this way, a serial link keeps its port open (a recorder opened
    // as 3002): remember that its close frame has gone out.
    if (links_.Serial().IsOpen() && links_.Selector() == TRANSPORT_SERIAL) portAfterClose_ = true;
    return result;
}

int Tgate::ProbeUsbTransport() { return bridge::ProbeUsbTransport(devices_, links_.Usb()); }

// The frame link and the serial link's own operations, for the operations
// built on them and for tests.
int Tgate::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity, int timeout) {
    return Link().Exchange(frame, frameLength, reply, replyCapacity, ReplyCommand(frame[4]), timeout, kAttempts);
}

int Tgate::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity, int expectedCommand,
                    int timeout) {
    return Link().Exchange(frame, frameLength, reply, replyCapacity, expectedCommand, timeout, kAttempts);
}

int Tgate::Exchange(const uint8_t* frame, int frameLength, uint8_t* reply, int replyCapacity, int expectedCommand,
                    int timeout, int attempts) {
    return Link().Exchange(frame, frameLength, reply, replyCapacity, expectedCommand, timeout, attempts);
}

int Tgate::BlockRead(uint8_t* reply, int capacity, int expectedCommand) {
    return Link().BlockRead(reply, capacity, expectedCommand);
}

bool Tgate::OpenSerialPort(const std::string& name, uint32_t baud, platform::Parity parity, uint8_t dataBits,
                           platform::StopBits stopBits) {
    portAfterClose_ = false;
    return links_.Serial().OpenSerialPort(name, baud, parity, dataBits, stopBits);
}

int Tgate::SerialWrite(const uint8_t* bytes, int count) { return links_.Serial().SerialWrite(bytes, count); }

int Tgate::FindSerialPort() { return links_.Serial().FindSerialPort(); }

}  // namespace bridge
