#include "tools/agent/http_front.h"

#include <algorithm>
#include <cctype>

#include <httplib.h>

namespace agent {

namespace {

// Enough for every session's long call and the progress polls beside it.
constexpr size_t kServerThreads = 24;

HttpRequest FromHttplib(const httplib::Request& in) {
    HttpRequest out;
    out.method = in.method;
    out.path = in.path;
    out.body = in.body;
    for (const auto& header : in.headers) {
        std::string name = header.first;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        out.headers.emplace(name, header.second);  // the first of a repeated header counts
    }
    return out;
}

}  // namespace

HttpFront::HttpFront(Agent& agent) : agent_(agent) {}

HttpFront::~HttpFront() { Stop(); }

int HttpFront::Bind(const std::string& host, int port) {
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // One byte more than allowed, so that the agent itself answers "too large".
    server->set_payload_max_length(agent_.Settings().maxBodyBytes + 1);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        const HttpResponse answer = agent_.Handle(FromHttplib(request));
        response.status = answer.status;
        std::string type = "application/json";
        for (const auto& header : answer.headers) {
            if (header.first == "Content-Type") {
                type = header.second;
            } else {
                response.set_header(header.first.c_str(), header.second);
            }
        }
        response.set_content(answer.body, type.c_str());
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    const int bound = port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound < 0) return -1;
    servers_.push_back(std::move(server));
    return bound;
}

void HttpFront::Start() {
    for (auto& server : servers_) {
        httplib::Server* s = server.get();
        threads_.emplace_back([s] { s->listen_after_bind(); });
    }
}

void HttpFront::Stop() {
    for (auto& server : servers_) server->stop();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

}  // namespace agent
