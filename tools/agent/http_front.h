// The agent on the loopback interface: cpp-httplib servers on 127.0.0.1 and
// ::1 that hand every request to Agent::Handle.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/agent/agent.h"

namespace httplib {
class Server;
}

namespace agent {

class HttpFront {
public:
    explicit HttpFront(Agent& agent);
    ~HttpFront();  // stops and joins

    // Binds `host` ("127.0.0.1" or "::1") on `port` (0: any free one); the
    // port bound, or -1.
    int Bind(const std::string& host, int port);
    // Serves every bound address on a thread of its own.
    void Start();
    void Stop();

private:
    Agent& agent_;
    std::vector<std::unique_ptr<httplib::Server>> servers_;
    std::vector<std::thread> threads_;
};

}  // namespace agent
