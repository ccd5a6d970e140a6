/*
 * Implements the socket helpers on Winsock. Handles travel as Socket integers, with INVALID_SOCKET
 * mapped to kNoSocket. Accepted connections get TCP_NODELAY and non-blocking mode. Receive and
 * Send clamp counts to the int Winsock takes and map would-block errors to kWouldBlock, and Wait
 * runs WSAPoll over the given sockets. The Waker is a loopback TCP pair whose reading end is
 * polled beside the connections and drained after a wake.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "agent/socket_io.h"

namespace agent {
namespace net {

namespace {

SOCKET Handle(Socket socket) { return static_cast<SOCKET>(socket); }

// Gives callers one "no socket" value on both platforms.
Socket FromHandle(SOCKET handle) { return handle == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(handle); }

bool Transient() {
    const int error = WSAGetLastError();
    // An interrupted call is reported as kWouldBlock, so the caller simply tries again later.
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

// Winsock takes an int length; larger counts are cut to the cap, so one call moves at most that
// much and callers loop for the rest.
int Count(size_t count) { return count > 0x10000000 ? 0x10000000 : static_cast<int>(count); }

}  // namespace

bool SetNonBlocking(Socket socket) {
    u_long on = 1;
    // FIONBIO with a nonzero value makes the socket non-blocking.
    return ioctlsocket(Handle(socket), FIONBIO, &on) == 0;
}

// Windows keeps the first backlog; the accepting thread takes connections
// as they come, so a short queue is enough there.
void SetListenBacklog(Socket, int) {}

Socket Accept(Socket listener) {
    for (;;) {
        const SOCKET handle = ::accept(Handle(listener), nullptr, nullptr);
        if (handle == INVALID_SOCKET) {
            // A connection reset before it was accepted is skipped, and the next one in the queue
            // is tried.
            if (WSAGetLastError() == WSAECONNRESET) continue;
            return kNoSocket;
        }
        // An answer goes out as its head and its body; without this the
        // body waits for the client's delayed acknowledgement.
        const BOOL on = TRUE;
        ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        // A connection that cannot be made non-blocking is closed, and accepting goes on.
        if (SetNonBlocking(FromHandle(handle))) return FromHandle(handle);
        ::closesocket(handle);
    }
}

long Receive(Socket socket, char* buffer, size_t capacity) {
    const int n = ::recv(Handle(socket), buffer, Count(capacity), 0);
    // 0 means the peer has ended sending.
    if (n >= 0) return n;
    return Transient() ? kWouldBlock : kFailed;
}

long Send(Socket socket, const char* bytes, size_t count) {
    const int n = ::send(Handle(socket), bytes, Count(count), 0);
    // A send that writes nothing counts as a broken connection.
    if (n > 0) return n;
    return n < 0 && Transient() ? kWouldBlock : kFailed;
}

void ShutdownSending(Socket socket) { ::shutdown(Handle(socket), SD_SEND); }

void Close(Socket socket) {
    if (socket != kNoSocket) ::closesocket(Handle(socket));
}

bool Wait(std::vector<Waiting>& sockets, int timeoutMs) {
    std::vector<WSAPOLLFD> polled(sockets.size());
    for (size_t i = 0; i < sockets.size(); ++i) {
        polled[i].fd = Handle(sockets[i].socket);
        // Normal data only: readable for receiving, writable for sending.
        polled[i].events = sockets[i].forWriting ? POLLWRNORM : POLLRDNORM;
        polled[i].revents = 0;
    }
    const int n = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMs);
    // Any WSAPoll error, interrupted or not, is reported as a failed wait.
    if (n == SOCKET_ERROR) return false;
    for (size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = polled[i].revents != 0;
    return true;
}

// A loopback connection to itself: WSAPoll waits on sockets only.
Waker::Waker() {
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed address leaves the port at 0, so the system picks one and getsockname reads it
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    SOCKET writer = INVALID_SOCKET;
    SOCKET reader = INVALID_SOCKET;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ::listen(listener, 1) == 0) {
        writer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (writer != INVALID_SOCKET &&
            ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // connect has already completed against the listener's queue of one, so this accept
            // returns at once.
            reader = ::accept(listener, nullptr, nullptr);
        }
    }
    ::closesocket(listener);
    // On any failure both ends stay kNoSocket, and Ok() reports false.
    if (reader == INVALID_SOCKET) {
        if (writer != INVALID_SOCKET) ::closesocket(writer);
        return;
    }
    SetNonBlocking(FromHandle(reader));
    // Both ends are non-blocking, so Wake never stalls and Drain stops when nothing is left.
    SetNonBlocking(FromHandle(writer));
    read_ = FromHandle(reader);
    write_ = FromHandle(writer);
}

Waker::~Waker() {
    Close(read_);
    Close(write_);
}

void Waker::Wake() {
    const char byte = 1;
    ::send(Handle(write_), &byte, 1, 0);
}

void Waker::Drain() {
    char bytes[64];
    // Reads until recv reports would-block or an error, so several wake-ups collapse into one.
    while (::recv(Handle(read_), bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace net
}  // namespace agent
