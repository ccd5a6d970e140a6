#include "sim/recorder/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace sim {

PtyRecorderServer::PtyRecorderServer(RecorderSimulator& recorder) : recorder_(recorder) {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0) return;
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname(fd) == nullptr) {
        close(fd);
        return;
    }
    path_ = ptsname(fd);
    // Raw from the start: no echo, no line editing, whoever opens it later.
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    keepOpen_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    master_ = fd;
}

PtyRecorderServer::~PtyRecorderServer() {
    if (keepOpen_ >= 0) close(keepOpen_);
    if (master_ >= 0) close(master_);
}

uint64_t PtyRecorderServer::NowMicros() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void PtyRecorderServer::ReadInput() {
    uint8_t in[4096];
    const ssize_t n = read(master_, in, sizeof in);
    if (n > 0) recorder_.Receive(in, static_cast<size_t>(n), NowMicros());
}

void PtyRecorderServer::WriteDue() {
    std::vector<uint8_t> out;
    const uint64_t now = NowMicros();
    while (recorder_.HasPending() && recorder_.NextDueMicros() <= now) {
        out.push_back(recorder_.TakeNext());
    }
    if (out.empty() || recorder_.Faults().dropped) return;
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t w = write(master_, out.data() + done, out.size() - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
}

void PtyRecorderServer::Run(const std::atomic<bool>& stop) {
    if (master_ < 0) return;
    if (recorder_.LinePaced()) return RunPaced(stop);
    while (!stop.load()) {
        // Wake for input, for the next reply byte that falls due, or every
        // 20 ms to look at `stop`.
        int waitMs = 20;
        if (recorder_.HasPending()) {
            const uint64_t now = NowMicros();
            const uint64_t due = recorder_.NextDueMicros();
            waitMs = due <= now ? 0 : static_cast<int>(std::min<uint64_t>((due - now + 999) / 1000, 20));
        }
        pollfd p{master_, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready > 0 && (p.revents & POLLIN)) ReadInput();
        WriteDue();
    }
}

void PtyRecorderServer::RunPaced(const std::atomic<bool>& stop) {
    // Byte times are 174 us at 57600 baud: the default 50 us timer slack of
    // this thread would be a third of one, so it is cut to the minimum.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    constexpr uint64_t kStopCheckMicros = 20000;
    while (!stop.load()) {
        // Sleep until input comes or the next reply byte is due, to the
        // microsecond (ppoll, unlike poll, takes a finer timeout than 1 ms).
        uint64_t waitMicros = kStopCheckMicros;
        if (recorder_.HasPending()) {
            const uint64_t now = NowMicros();
            const uint64_t due = recorder_.NextDueMicros();
            waitMicros = due <= now ? 0 : std::min(due - now, kStopCheckMicros);
        }
        const timespec timeout{0, static_cast<long>(waitMicros * 1000)};
        pollfd p{master_, POLLIN, 0};
        const int ready = ppoll(&p, 1, &timeout, nullptr);
        if (ready > 0 && (p.revents & POLLIN)) ReadInput();
        WriteDue();
    }
}

}  // namespace sim
