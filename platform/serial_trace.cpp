#include "platform/serial_trace.h"

#include <string>

#include "platform/hex_text.h"

namespace platform {

TracingSerialPort::TracingSerialPort(std::unique_ptr<SerialPort> inner, Clock& clock, std::FILE* out,
                                     uint32_t originMs, WholeMessage wholeMessage)
    : inner_(std::move(inner)), clock_(clock), out_(out), originMs_(originMs), wholeMessage_(wholeMessage) {}

TracingSerialPort::~TracingSerialPort() {
    FlushRun();
    FlushRead();
}

bool TracingSerialPort::DiscardInput() {
    FlushRead();
    return inner_->DiscardInput();
}

int TracingSerialPort::Write(const uint8_t* bytes, int count) {
    FlushRead();
    const int written = inner_->Write(bytes, count);
    // On a FakeClock this poll costs one small step; negligible beside the
    // transmission time the write itself takes.
    const uint32_t now = clock_.TickCount() - originMs_;
    if (count == 1 && written == 1) {
        if (runByte_ == bytes[0]) {
            ++runCount_;
            runEndMs_ = now;
            return written;
        }
        FlushRun();
        runByte_ = bytes[0];
        runCount_ = 1;
        runStartMs_ = runEndMs_ = now;
        return written;
    }
    FlushRun();
    if (written > 0) {
        PrintLine(now, "->", bytes, written);
    } else {
        std::fprintf(out_, "%6u ms -> write of %d bytes failed\n", now, count);
    }
    return written;
}

// A reply may come in over several read calls (a frame's header, then its
// rest); they print as one line once the message is whole, or when the next
// request goes out.
int TracingSerialPort::Read(uint8_t* buffer, int capacity) {
    FlushRun();
    const int got = inner_->Read(buffer, capacity);
    if (got <= 0) {
        FlushRead();
        return got;
    }
    pendingRead_.insert(pendingRead_.end(), buffer, buffer + got);
    pendingReadMs_ = clock_.TickCount() - originMs_;
    if (wholeMessage_ != nullptr && wholeMessage_(pendingRead_.data(), pendingRead_.size())) FlushRead();
    return got;
}

void TracingSerialPort::FlushRead() {
    if (pendingRead_.empty()) return;
    PrintLine(pendingReadMs_, "<-", pendingRead_.data(), static_cast<int>(pendingRead_.size()));
    pendingRead_.clear();
}

void TracingSerialPort::FlushRun() {
    if (runCount_ == 0) return;
    if (runCount_ == 1) {
        const uint8_t b = static_cast<uint8_t>(runByte_);
        PrintLine(runStartMs_, "->", &b, 1);
    } else {
        std::fprintf(out_, "%6u ms -> %02X x%ld (%u ms)\n", runStartMs_, runByte_, runCount_,
                     runEndMs_ - runStartMs_);
    }
    std::fflush(out_);
    runCount_ = 0;
    runByte_ = -1;
}

void TracingSerialPort::PrintLine(uint32_t atMs, const char* mark, const uint8_t* bytes, int count) {
    const std::string hex = hex::Encode(bytes, static_cast<size_t>(count), true);
    std::fprintf(out_, "%6u ms %s %s\n", atMs, mark, hex.c_str());
    std::fflush(out_);
}

std::unique_ptr<SerialPort> TracingSerialSystem::Open(const std::string& name) {
    auto port = inner_.Open(name);
    if (!port) {
        std::fprintf(out_, "%6u ms    open %s failed\n", Elapsed(), name.c_str());
        return nullptr;
    }
    std::fprintf(out_, "%6u ms    open %s\n", Elapsed(), name.c_str());
    return std::make_unique<TracingSerialPort>(std::move(port), clock_, out_, originMs_, wholeMessage_);
}

}  // namespace platform
