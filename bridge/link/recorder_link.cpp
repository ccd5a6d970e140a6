/*
 * Opens and closes the recorder connection, over the serial port or a probed USB library, with
 * open and close frames sent through the shared frame link. Every open or close clears the frame
 * link's owed replies, since once the link behind changes nothing sent earlier can answer.
 * portAfterClose_ marks a serial port left open after CloseUsbDevice has already sent its close
 * frame. CloseLeftoverPort, OpenUsbDevice and Release then close that port without sending a
 * second close frame.
 */
#include "bridge/link/recorder_link.h"

#include <cstring>

#include "bridge/link/frame.h"
#include "bridge/result_codes.h"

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

int RecorderLink::OpenSerialDevice(WakeUp wakeUp) {
    transports_.Select(TRANSPORT_SERIAL);
    // A port left open is closed through CloseSerialDevice, so its recorder gets a close frame
    // before the port is opened again.
    if (transports_.Serial().IsOpen()) CloseSerialDevice();

    SerialTransport& serial = transports_.Serial();
    if (!serial.OpenRecorderPort()) {
        // Only one retry is made: the port is closed and the link pauses 3000 ms before the second
        // open, and a second failure returns before any greeting.
        serial.ClosePort();
        clock_.Sleep(kReopenPauseMs);
        if (!serial.OpenRecorderPort()) return kResultNotOpened;
    }
    portAfterClose_ = false;
    frames_.ForgetOwed();  // a new port: nothing sent before can answer
    if (GreetSerialRecorder(wakeUp) > 0) return kResultOpened;
    // The greeting failed, so the port is closed without a close frame and its unanswered requests
    // are forgotten, letting the next open start clean.
    serial.ClosePort();
    frames_.ForgetOwed();
    return kResultNotOpened;
}

int RecorderLink::GreetSerialRecorder(WakeUp wakeUp) {
    SerialTransport& serial = transports_.Serial();
    uint8_t reply[10];
    switch (wakeUp) {
        case WakeUp::FfBeforeEachTry: {
            uint8_t wake[kFfLength];
            std::memset(wake, kFfByte, sizeof wake);
            // Up to 3 rounds of 3 exchange attempts each, so at most 9 open frames go out; the
            // 0xFF bytes are written straight to the port, not through the frame link, so they owe
            // no reply.
            for (int attempt = 0; attempt < kFfTries; ++attempt) {
                serial.SerialWrite(wake, kFfLength);
                const int result = frames_.Exchange(kOpenFrame.data(), kShortFrameLength, reply, 9,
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
    return frames_.Exchange(kOpenFrame.data(), kShortFrameLength, reply, 10, ReplyCommand(kOpenCommand),
                            kOpenTimeout, kAttempts);
}

int RecorderLink::CloseSerialDevice() {
    uint8_t reply[9];
    const int result = frames_.Exchange(kCloseFrame.data(), kShortFrameLength, reply, 9,
                                        ReplyCommand(kCloseCommand), kOpenTimeout, kAttempts);
    transports_.Serial().ClosePort();
    portAfterClose_ = false;
    frames_.ForgetOwed();
    return result;
}

void RecorderLink::CloseLeftoverPort() {
    if (!portAfterClose_) return;
    transports_.Serial().ClosePort();
    portAfterClose_ = false;
}

int RecorderLink::OpenUsbDevice() {
    CloseLeftoverPort();
    CloseUsbDevice();  // ends whatever an earlier open left; its result does not matter
    // A serial session that was never closed has had its close frame now;
    // its port must not stay taken.
    transports_.Serial().ClosePort();
    portAfterClose_ = false;
    // The probe may find no library and leave TRANSPORT_NONE selected; the check below then
    // returns kResultNotOpened without sending any frame.
    transports_.Select(ProbeUsbTransport(devices_, transports_.Usb()));
    frames_.ForgetOwed();
    if (transports_.Selector() == TRANSPORT_NONE) return kResultNotOpened;
    uint8_t reply[9];
    return frames_.Exchange(kOpenFrame.data(), kShortFrameLength, reply, 9, ReplyCommand(kOpenCommand),
                            kOpenTimeout, kAttempts);
}

int RecorderLink::CloseUsbDevice() {
    uint8_t reply[9];
    const int result = frames_.Exchange(kCloseFrame.data(), kShortFrameLength, reply, 9,
                                        ReplyCommand(kCloseCommand), kOpenTimeout, kAttempts);
    transports_.ReleaseUsbDriver();
    frames_.ForgetOwed();
    // Closed this way, a serial link keeps its port open (a recorder opened
    // as 3002): remember that its close frame has gone out.
    if (transports_.Serial().IsOpen() && transports_.Selector() == TRANSPORT_SERIAL) portAfterClose_ = true;
    return result;
}

void RecorderLink::Release() {
    // A serial session whose close frame already went out only has its port closed; one never
    // closed gets the full close; any other link is closed the USB way.
    if (transports_.Selector() == TRANSPORT_SERIAL) {
        if (portAfterClose_) {
            CloseLeftoverPort();
        } else {
            CloseSerialDevice();
        }
    } else {
        CloseUsbDevice();
    }
}

}  // namespace bridge
