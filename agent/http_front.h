// The agent on the loopback interface: listeners on 127.0.0.1 and ::1 that
// hand every request to Agent::Handle.
//
// Each listener has one thread that accepts connections and gathers their
// requests, waiting on all of them at once, and a pool of workers that get
// only whole requests: cpp-httplib parses them, the agent answers, the
// worker writes the answer. A client that sends slowly, or not at all, costs
// a buffer and a socket, never a worker, and it is bounded:
// - a head (request line and header lines) of at most maxHeaders lines and
//   maxHeadBytes bytes, else 431 as soon as that shows; a body of at most
//   the agent's bound (413 before it comes); no chunked bodies (411);
// - a request has requestMs from its first byte (or from the connection's
//   accepting) until its last, else 408; a kept-alive connection waits
//   idleMs for its next request, an answer may take responseMs to leave;
// - a listener keeps maxConnections connections at most: a new one makes
//   room by closing the one that has waited longest for its request (the
//   idle ones first); a client sending whole requests is always answered.
// After a refusal the front stops sending and reads what the client still
// sends, for a moment, so that the client reads the answer, not a reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "platform/clock.h"

namespace agent {

struct ConnectionLimits {
    // Browsers send some 20 header lines, cookies included rarely 8 KiB:
    // 100 lines and 32 KiB leave room for any of them.
    size_t maxHeaders = 100;
    size_t maxHeadBytes = 32 * 1024;
    // A browser on the same machine sends a request in milliseconds; 10 s
    // leaves room for a machine under load, and a client sending a byte
    // every few seconds is cut off.
    uint32_t requestMs = 10000;
    uint32_t idleMs = 5000;
    uint32_t responseMs = 10000;
    // Per listener. At most some 96 KiB each (a head and a body): 12 MiB.
    size_t maxConnections = 128;
    // Workers per listener: every session's long call and the progress
    // polls beside it.
    size_t workers = 24;
};

class HttpFront {
public:
    // The limits' times run on `clock`.
    explicit HttpFront(Agent& agent, const ConnectionLimits& limits = ConnectionLimits{},
                       platform::Clock& clock = platform::SystemClock());
    ~HttpFront();  // stops and joins

    // Binds `host` ("127.0.0.1" or "::1") on `port` (0: any free one); the
    // port bound, or -1.
    int Bind(const std::string& host, int port);
    // Serves every bound address on threads of its own.
    void Start();
    void Stop();

private:
    class Listener;
    Agent& agent_;
    ConnectionLimits limits_;
    platform::Clock& clock_;
    std::vector<std::unique_ptr<Listener>> listeners_;
};

}  // namespace agent
