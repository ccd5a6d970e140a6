#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "agent/socket_io.h"

namespace agent {
namespace net {

namespace {

int Fd(Socket socket) { return static_cast<int>(socket); }

bool Transient() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

bool SetNonBlocking(Socket socket) {
    const int flags = fcntl(Fd(socket), F_GETFL, 0);
    return flags >= 0 && fcntl(Fd(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

// Linux takes a second listen() on a listening socket as a new backlog.
void SetListenBacklog(Socket socket, int backlog) { ::listen(Fd(socket), backlog); }

Socket Accept(Socket listener) {
    for (;;) {
        const int fd = ::accept(Fd(listener), nullptr, nullptr);
        if (fd >= 0) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            // An answer goes out as its head and its body; without this the
            // body waits for the client's delayed acknowledgement (40 ms).
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (SetNonBlocking(fd)) return fd;
            ::close(fd);
            continue;
        }
        // ECONNABORTED: that one is gone, another may wait behind it.
        if (errno == ECONNABORTED || errno == EINTR) continue;
        return kNoSocket;
    }
}

long Receive(Socket socket, char* buffer, size_t capacity) {
    const ssize_t n = ::recv(Fd(socket), buffer, capacity, 0);
    if (n >= 0) return static_cast<long>(n);
    return Transient() ? kWouldBlock : kFailed;
}

long Send(Socket socket, const char* bytes, size_t count) {
    const ssize_t n = ::send(Fd(socket), bytes, count, MSG_NOSIGNAL);
    if (n > 0) return static_cast<long>(n);
    return n < 0 && Transient() ? kWouldBlock : kFailed;
}

void ShutdownSending(Socket socket) { ::shutdown(Fd(socket), SHUT_WR); }

void Close(Socket socket) {
    if (socket != kNoSocket) ::close(Fd(socket));
}

bool Wait(std::vector<Waiting>& sockets, int timeoutMs) {
    std::vector<pollfd> polled(sockets.size());
    for (size_t i = 0; i < sockets.size(); ++i) {
        polled[i].fd = Fd(sockets[i].socket);
        polled[i].events = sockets[i].forWriting ? POLLOUT : POLLIN;
    }
    const int n = ::poll(polled.data(), polled.size(), timeoutMs);
    if (n < 0) return errno == EINTR;
    for (size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = polled[i].revents != 0;
    return true;
}

Waker::Waker() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    for (const int fd : ends) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        SetNonBlocking(fd);
    }
    read_ = ends[0];
    write_ = ends[1];
}

Waker::~Waker() {
    Close(read_);
    Close(write_);
}

void Waker::Wake() {
    const char byte = 1;
    // A full pipe wakes the reader as well.
    (void)!::write(Fd(write_), &byte, 1);
}

void Waker::Drain() {
    char bytes[64];
    while (::read(Fd(read_), bytes, sizeof bytes) > 0) {
    }
}

}  // namespace net
}  // namespace agent
