#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <limits>

#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

constexpr uint32_t kMaxTimeout = 0xFFFFFFFFu;

int64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// poll() timeout for `micros` still to wait, rounded up so the caller never
// wakes before its deadline.
int PollMillis(int64_t micros) {
    if (micros <= 0) return 0;
    const int64_t ms = (micros + 999) / 1000;
    return static_cast<int>(std::min<int64_t>(ms, 1 << 30));
}

// `multiplier` * n + `constant` milliseconds as microseconds, saturated far
// beyond any real wait so the deadline arithmetic cannot overflow.
int64_t TotalMicros(uint32_t multiplier, int n, uint32_t constant) {
    const uint64_t ms = static_cast<uint64_t>(multiplier) * static_cast<uint64_t>(n) + constant;
    constexpr uint64_t kCapMs = uint64_t{1} << 40;
    return static_cast<int64_t>(std::min(ms, kCapMs) * 1000);
}

bool BaudConstant(uint32_t baud, speed_t* out) {
    struct Rate {
        uint32_t baud;
        speed_t constant;
    };
    static const Rate kRates[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},
        {150, B150},       {200, B200},       {300, B300},       {600, B600},
        {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B921600
        {921600, B921600},
#endif
    };
    for (const Rate& r : kRates) {
        if (r.baud == baud) {
            *out = r.constant;
            return true;
        }
    }
    return false;
}

class PosixSerialPort : public SerialPort {
public:
    explicit PosixSerialPort(int fd) : fd_(fd) {}

    ~PosixSerialPort() override {
        // The exclusive mode outlives this descriptor when another one keeps
        // the tty open (a simulator holding its pty), so it is given back.
        ioctl(fd_, TIOCNXCL);
        close(fd_);
    }

    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    bool SetLine(const LineSettings& line) override {
        termios tio{};
        if (tcgetattr(fd_, &tio) != 0) return false;

        speed_t speed = B0;
        if (!BaudConstant(line.baud, &speed)) return false;
        if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;

        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
        switch (line.dataBits) {
            case 5: tio.c_cflag |= CS5; break;
            case 6: tio.c_cflag |= CS6; break;
            case 7: tio.c_cflag |= CS7; break;
            case 8: tio.c_cflag |= CS8; break;
            default: return false;
        }

        tcflag_t parityBits = PARENB | PARODD;
#ifdef CMSPAR
        parityBits |= CMSPAR;
#endif
        tio.c_cflag &= ~parityBits;
        switch (line.parity) {
            case Parity::None: break;
            case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
            case Parity::Even: tio.c_cflag |= PARENB; break;
#ifdef CMSPAR
            // Sticky parity: with CMSPAR, PARODD selects a constant 1 (mark) bit.
            case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
            case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
#else
            case Parity::Mark:
            case Parity::Space: return false;
#endif
        }

        // The UART sends 1.5 stop bits for "two" when the character has 5 data bits,
        // which is the only size where 1.5 is meaningful.
        if (line.stopBits == StopBits::One) {
            tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        } else {
            tio.c_cflag |= CSTOPB;
        }

        tio.c_cflag |= CLOCAL | CREAD;
        return tcsetattr(fd_, TCSANOW, &tio) == 0;
    }

    bool SetQueueSizes(uint32_t inBytes, uint32_t outBytes) override {
        // The tty layer sizes its own buffers; remember the request only.
        inQueue_ = inBytes;
        outQueue_ = outBytes;
        return true;
    }

    bool SetTimeouts(const Timeouts& timeouts) override {
        timeouts_ = timeouts;
        return true;
    }

    bool Purge() override { return tcflush(fd_, TCIOFLUSH) == 0; }
    bool DiscardInput() override { return tcflush(fd_, TCIFLUSH) == 0; }
    bool DiscardOutput() override { return tcflush(fd_, TCOFLUSH) == 0; }

    int Write(const uint8_t* bytes, int count) override {
        if (bytes == nullptr || count <= 0) return 0;
        const int64_t start = MonotonicMicros();
        const bool limited = timeouts_.writeTotalMultiplier != 0 || timeouts_.writeTotalConstant != 0;
        const int64_t deadline =
            start + TotalMicros(timeouts_.writeTotalMultiplier, count, timeouts_.writeTotalConstant);

        int written = 0;
        while (written < count) {
            const ssize_t n = write(fd_, bytes + written, static_cast<size_t>(count - written));
            if (n > 0) {
                written += static_cast<int>(n);
                continue;
            }
            if (n == 0) return 0;  // a tty that accepts nothing without EAGAIN is broken
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;

            // Output queue full: wait for room, within the write deadline.
            int waitMs = -1;
            if (limited) {
                const int64_t left = deadline - MonotonicMicros();
                if (left <= 0) return written;
                waitMs = PollMillis(left);
            }
            pollfd pfd{fd_, POLLOUT, 0};
            const int rc = poll(&pfd, 1, waitMs);
            if (rc < 0) {
                if (errno == EINTR) continue;
                return 0;
            }
            if (rc > 0 && (pfd.revents & POLLOUT) == 0 &&
                (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                return 0;
            }
        }
        return written;
    }

    int Read(uint8_t* buffer, int capacity) override {
        if (buffer == nullptr || capacity <= 0) return 0;
        const Timeouts& t = timeouts_;
        const int64_t start = MonotonicMicros();

        // Two combinations that Windows treats specially, kept so callers
        // written for it behave the same here:
        // interval = max, totals 0: return at once with whatever is queued;
        // interval = max, multiplier = max, 0 < constant < max: return as soon
        // as anything is queued, or empty after `constant` ms.
        const bool maxInterval = t.readInterval == kMaxTimeout;
        const bool returnImmediately =
            maxInterval && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
        const bool returnOnAny = maxInterval && t.readTotalMultiplier == kMaxTimeout &&
                                 t.readTotalConstant != 0 && t.readTotalConstant != kMaxTimeout;

        const bool totalLimited = t.readTotalMultiplier != 0 || t.readTotalConstant != 0;
        const int64_t totalDeadline =
            start + (returnOnAny ? TotalMicros(0, 0, t.readTotalConstant)
                                 : TotalMicros(t.readTotalMultiplier, capacity, t.readTotalConstant));
        const bool intervalLimited = t.readInterval != 0 && !maxInterval;
        const int64_t intervalMicros = 1000 * static_cast<int64_t>(t.readInterval);

        int got = 0;
        int64_t lastByteAt = start;
        for (;;) {
            const ssize_t n = read(fd_, buffer + got, static_cast<size_t>(capacity - got));
            if (n > 0) {
                got += static_cast<int>(n);
                lastByteAt = MonotonicMicros();
                if (got == capacity || returnOnAny) return got;
                continue;  // drain what is queued before waiting
            }
            // With VMIN = 1 an empty queue gives EAGAIN, so 0 means the line hung up.
            if (n == 0) return got;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return got;  // e.g. EIO once the peer is gone
            if (returnImmediately) return got;

            // Wait for more input until the nearer of the two deadlines.
            const bool intervalRunning = intervalLimited && got > 0;
            int pollMs = -1;  // no limit
            if (totalLimited || intervalRunning) {
                const int64_t now = MonotonicMicros();
                int64_t left = std::numeric_limits<int64_t>::max();
                if (totalLimited) left = totalDeadline - now;
                if (intervalRunning) left = std::min(left, lastByteAt + intervalMicros - now);
                if (left <= 0) return got;
                pollMs = PollMillis(left);
            }

            pollfd pfd{fd_, POLLIN, 0};
            const int rc = poll(&pfd, 1, pollMs);
            if (rc < 0) {
                if (errno == EINTR) continue;
                return got;
            }
            // Hangup or error without data: reading would fail again at once,
            // so stop here rather than spin.
            if (rc > 0 && (pfd.revents & POLLIN) == 0) return got;
        }
    }

private:
    int fd_;
    Timeouts timeouts_;
    uint32_t inQueue_ = 0;
    uint32_t outQueue_ = 0;
};

}  // namespace

std::unique_ptr<SerialPort> OpenPosixSerialPort(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return nullptr;
    }

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        if (error != nullptr) *error = "not a terminal";
        close(fd);
        return nullptr;
    }
    // Keep other processes off the line while we own it; not fatal if refused.
    ioctl(fd, TIOCEXCL);

    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
#ifdef CRTSCTS
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    // VMIN 1 with O_NONBLOCK: an empty queue reads as EAGAIN, a hangup as 0.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        if (error != nullptr) *error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<PosixSerialPort>(fd);
}

}  // namespace platform
