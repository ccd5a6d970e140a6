// The few socket calls the HTTP front makes itself, one file per platform
// (socket_io_posix.cpp, socket_io_win32.cpp): accepting, reading and writing
// without blocking, waiting on many connections at once, and waking the
// thread that waits.
//
// Every call here returns at once except Wait. Receive and Send never raise
// SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace agent {
namespace net {

// A socket as the system numbers it (a file descriptor; a SOCKET on Windows).
using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// What Receive and Send give besides a count of bytes.
constexpr long kWouldBlock = -1;  // nothing to read yet, or no room to write
constexpr long kFailed = -2;      // the connection is broken

bool SetNonBlocking(Socket socket);
// A listening socket's queue of connections not yet accepted, where the
// system lets it be raised after listen().
void SetListenBacklog(Socket socket, int backlog);
// A connection waiting on a listening socket (made non-blocking), or
// kNoSocket when none is.
Socket Accept(Socket listener);
// Bytes read (> 0), 0 once the peer has ended sending, kWouldBlock or kFailed.
long Receive(Socket socket, char* buffer, size_t capacity);
// Bytes written (> 0), kWouldBlock or kFailed.
long Send(Socket socket, const char* bytes, size_t count);
// Ends sending (the peer reads the end of the data); receiving goes on.
void ShutdownSending(Socket socket);
void Close(Socket socket);

struct Waiting {
    Socket socket = kNoSocket;
    bool forWriting = false;  // otherwise for reading
    bool ready = false;       // set by Wait: readable (or ended, or failed), or writable
};
// Waits until one of `sockets` is ready or `timeoutMs` pass; false when the
// wait itself failed.
bool Wait(std::vector<Waiting>& sockets, int timeoutMs);

// Wakes a thread in Wait from any other thread: its read end is among the
// sockets waited on. A pipe on POSIX, a pair of loopback sockets on Windows.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool Ok() const { return read_ != kNoSocket; }
    Socket ReadEnd() const { return read_; }
    void Wake();
    // Takes the wake-ups that came (the waiting thread, once woken).
    void Drain();

private:
    Socket read_ = kNoSocket;
    Socket write_ = kNoSocket;
};

}  // namespace net
}  // namespace agent
