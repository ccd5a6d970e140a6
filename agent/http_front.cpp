#include "agent/http_front.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "agent/request_head.h"
#include "agent/socket_io.h"

namespace agent {

namespace {

// The longest the gathering thread waits before it looks at the time again
// (the limits' clock need not be the system's, so its deadlines are not
// known in system time).
constexpr int kLookAgainMs = 250;
// After a refusal: what is read of the client, at most, before closing.
constexpr size_t kDrainBytes = 1024 * 1024;
constexpr uint32_t kDrainMs = 1000;
constexpr size_t kRequestsPerConnection = 100;
constexpr size_t kReadChunk = 16 * 1024;
constexpr int kAcceptsPerRound = 64;
// The queue of connections the system has taken but the front not yet accepted.
constexpr int kListenBacklog = 128;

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

// cpp-httplib's server for what it does well: reading the request line and
// the headers, routing, writing the response. It never accepts or reads a
// socket itself here; it gets one whole request at a time as a stream.
class RequestServer : public httplib::Server {
public:
    // Answers the request in `stream`; whether the connection may carry
    // another (`last`: it may not).
    bool Serve(httplib::Stream& stream, bool last) {
        bool closed = false;
        const bool written = process_request(stream, last, closed, nullptr);
        return written && !closed && !last;
    }
    net::Socket Listening() const {
        const socket_t socket = svr_sock_;
        return socket == INVALID_SOCKET ? net::kNoSocket : static_cast<net::Socket>(socket);
    }
    void CloseListening() {
        const socket_t socket = svr_sock_.exchange(INVALID_SOCKET);
        if (socket != INVALID_SOCKET) net::Close(static_cast<net::Socket>(socket));
    }
};

// One whole request to read, and the connection to write the answer to,
// within the time an answer may take from its first byte on.
class RequestStream : public httplib::Stream {
public:
    RequestStream(net::Socket socket, const std::string& request, platform::Clock& clock, uint32_t sendMs)
        : socket_(socket), request_(request), clock_(clock), sendMs_(sendMs) {}
    bool Failed() const { return failed_; }
    // When the answer's last part began to leave: a client that has read it
    // did so later. Before anything is written: now.
    uint32_t LastSent() const { return writing_ ? lastSent_ : clock_.TickCount(); }

    bool is_readable() const override { return at_ < request_.size(); }
    bool is_writable() const override { return !failed_; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        lastSent_ = clock_.TickCount();
        if (!writing_) {
            writing_ = true;
            started_ = lastSent_;
        }
        for (size_t sent = 0; sent < size && !failed_;) {
            const long n = net::Send(socket_, ptr + sent, size - sent);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            const uint32_t spent = clock_.TickCount() - started_;
            if (n == net::kFailed || spent >= sendMs_) {
                failed_ = true;
                break;
            }
            std::vector<net::Waiting> room{{socket_, true, false}};
            net::Wait(room, static_cast<int>(std::min<uint32_t>(sendMs_ - spent, kLookAgainMs)));
        }
        return failed_ ? -1 : static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return static_cast<socket_t>(socket_); }

private:
    net::Socket socket_;
    const std::string& request_;
    platform::Clock& clock_;
    uint32_t sendMs_;
    size_t at_ = 0;
    bool writing_ = false;
    uint32_t started_ = 0;
    uint32_t lastSent_ = 0;
    bool failed_ = false;
};

// The answer to a request the front refuses itself, in the agent's form.
std::string Refusal(int status, const ConnectionLimits& limits, size_t maxBodyBytes) {
    std::string code;
    std::string message;
    switch (status) {
    case 408:
        code = "too-slow";
        message = "the request took longer than " + std::to_string(limits.requestMs / 1000) + " s to arrive";
        break;
    case 411:
        code = "length-required";
        message = "a body is sent with a Content-Length, not in chunks";
        break;
    case 413:
        code = "too-large";
        message = "the request body is larger than " + std::to_string(maxBodyBytes) + " bytes";
        break;
    case 431:
        code = "headers";
        message = "the request has more than " + std::to_string(limits.maxHeaders) + " header lines or " +
                  std::to_string(limits.maxHeadBytes) + " bytes before its body";
        break;
    default:
        code = "bad-request";
        message = "the request's Content-Length is not one number";
        break;
    }
    const std::string body = "{\"error\":\"" + code + "\",\"message\":\"" + message + "\"}";
    return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Writes what fits now; the few bytes the front writes itself always fit in
// a fresh connection's buffer.
void SendNow(net::Socket socket, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const long n = net::Send(socket, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

class HttpFront::Listener {
public:
    Listener(Agent& agent, std::unique_ptr<RequestServer> server, const ConnectionLimits& limits,
             platform::Clock& clock)
        : server_(std::move(server)), limits_(limits), clock_(clock) {
        head_.maxHeaders = limits.maxHeaders;
        head_.maxHeadBytes = limits.maxHeadBytes;
        head_.maxBodyBytes = agent.Settings().maxBodyBytes;
    }
    ~Listener() { Stop(); }
    bool Ok() const { return waker_.Ok(); }

    void Start() {
        gatherer_ = std::thread([this] { Gather(); });
        for (size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { Work(); });
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        waker_.Wake();
        if (gatherer_.joinable()) gatherer_.join();
        for (std::thread& worker : workers_) worker.join();
        workers_.clear();
        ready_.clear();
        returned_.clear();
        server_->CloseListening();
    }

private:
    struct Connection {
        enum class State {
            Receiving,  // a request has begun (or the connection is new)
            Idle,       // kept alive, waiting for the next request
            Draining,   // refused: reading what still comes, then closing
        };
        explicit Connection(net::Socket s) : socket(s) {}
        ~Connection() { net::Close(socket); }
        net::Socket socket;
        State state = State::Receiving;
        uint32_t since = 0;  // when the state began
        std::string buffer;  // received and not yet served
        RequestShape shape;  // of the whole request at the start of `buffer`
        bool continued = false;
        size_t drained = 0;
        size_t served = 0;
    };
    using Owned = std::unique_ptr<Connection>;

    // How long a connection may stay in its state.
    uint32_t Allowed(const Connection& c) const {
        switch (c.state) {
        case Connection::State::Receiving:
            return limits_.requestMs;
        case Connection::State::Idle:
            return limits_.idleMs;
        default:
            return kDrainMs;
        }
    }

    void Gather() {
        std::vector<net::Waiting> waits;
        for (;;) {
            std::vector<Owned> back;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) break;
                back.swap(returned_);
                outstanding_ -= back.size();
            }
            uint32_t now = clock_.TickCount();
            for (Owned& c : back) {
                // The next request may be there already (sent at once).
                // `since`: when the worker had written the answer.
                c->state = c->buffer.empty() ? Connection::State::Idle : Connection::State::Receiving;
                if (!c->buffer.empty()) Examine(c);
                if (c) waiting_.push_back(std::move(c));
            }
            Expire(now);

            waits.clear();
            waits.push_back({waker_.ReadEnd(), false, false});
            waits.push_back({server_->Listening(), false, false});
            int timeout = kLookAgainMs;
            for (const Owned& c : waiting_) {
                waits.push_back({c->socket, false, false});
                const uint32_t age = now - c->since;
                const uint32_t allowed = Allowed(*c);
                timeout = std::min<int>(timeout, age >= allowed ? 0 : static_cast<int>(allowed - age));
            }
            if (!net::Wait(waits, timeout)) {
                clock_.Sleep(kLookAgainMs);  // not to spin on a wait that keeps failing
                continue;
            }
            now = clock_.TickCount();
            if (waits[0].ready) waker_.Drain();
            for (size_t i = 0; i < waiting_.size(); ++i) {
                if (waits[i + 2].ready) Take(waiting_[i], now);
            }
            Compact();
            if (waits[1].ready) {
                for (int n = 0; n < kAcceptsPerRound; ++n) {
                    const net::Socket socket = net::Accept(server_->Listening());
                    if (socket == net::kNoSocket) break;
                    // It may have come after `now` was read.
                    Admit(socket, clock_.TickCount());
                }
            }
        }
        waiting_.clear();
    }

    void Compact() {
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), nullptr), waiting_.end());
    }

    size_t Outstanding() {
        std::lock_guard<std::mutex> lock(mutex_);
        return outstanding_;
    }

    void Admit(net::Socket socket, uint32_t now) {
        if (waiting_.size() + Outstanding() >= limits_.maxConnections && !MakeRoom(now)) {
            net::Close(socket);  // every connection is being served
            return;
        }
        Owned c = std::make_unique<Connection>(socket);
        c->since = now;
        waiting_.push_back(std::move(c));
    }

    // Closes the connection that has waited longest: refused ones first,
    // then idle ones, then those still receiving a request.
    bool MakeRoom(uint32_t now) {
        auto rank = [](const Connection& c) {
            return c.state == Connection::State::Draining ? 0 : c.state == Connection::State::Idle ? 1 : 2;
        };
        auto victim = waiting_.end();
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (victim == waiting_.end() || rank(**it) < rank(**victim) ||
                (rank(**it) == rank(**victim) && now - (*it)->since > now - (*victim)->since)) {
                victim = it;
            }
        }
        if (victim == waiting_.end()) return false;
        waiting_.erase(victim);
        return true;
    }

    // Closes what has stayed too long in its state; a request begun and
    // not finished in time is answered 408 first.
    void Expire(uint32_t now) {
        for (Owned& c : waiting_) {
            if (now - c->since < Allowed(*c)) continue;
            if (c->state == Connection::State::Receiving && !c->buffer.empty()) {
                Refuse(*c, 408, now);
            } else {
                c.reset();
            }
        }
        Compact();
    }

    // Reads what the connection sent (it is ready) and looks at it.
    void Take(Owned& c, uint32_t now) {
        char chunk[kReadChunk];
        const long n = net::Receive(c->socket, chunk, sizeof chunk);
        if (n == net::kWouldBlock) return;
        if (n <= 0) {
            c.reset();  // ended or broken: nothing more can be answered
            return;
        }
        if (c->state == Connection::State::Draining) {
            c->drained += static_cast<size_t>(n);
            if (c->drained > kDrainBytes) c.reset();
            return;
        }
        if (c->state == Connection::State::Idle) {
            c->state = Connection::State::Receiving;
            c->since = now;
        }
        c->buffer.append(chunk, static_cast<size_t>(n));
        // Looked at again only when that can change what it is: a line may
        // have ended, the head's bound is reached, or the body is all there.
        const bool lineEnd = std::memchr(chunk, '\n', static_cast<size_t>(n)) != nullptr;
        if (c->shape.headLength ? c->buffer.size() >= c->shape.length
                                : lineEnd || c->buffer.size() >= limits_.maxHeadBytes) {
            Examine(c);
        }
    }

    // A whole request goes to the workers; a refused one is answered here.
    void Examine(Owned& c) {
        c->shape = ExamineRequest(c->buffer, head_);
        switch (c->shape.kind) {
        case RequestShape::Kind::Refused:
            Refuse(*c, c->shape.status, clock_.TickCount());
            return;
        case RequestShape::Kind::Incomplete:
            // A client that asks before sending its body is told to go on.
            if (c->shape.headLength && c->shape.expectsContinue && !c->continued) {
                SendNow(c->socket, "HTTP/1.1 100 Continue\r\n\r\n");
                c->continued = true;
            }
            return;
        case RequestShape::Kind::Whole:
            Hand(std::move(c));
            return;
        }
    }

    void Refuse(Connection& c, int status, uint32_t now) {
        SendNow(c.socket, Refusal(status, limits_, head_.maxBodyBytes));
        net::ShutdownSending(c.socket);
        c.buffer.clear();
        c.state = Connection::State::Draining;
        c.since = now;
    }

    void Hand(Owned c) {
        // The front has answered (or need not answer) an Expect line; the
        // server must not answer it again.
        if (c->shape.expectsContinue) {
            c->buffer.erase(c->shape.expectAt, c->shape.expectLength);
            c->shape.length -= c->shape.expectLength;
        }
        c->continued = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back(std::move(c));
            ++outstanding_;
        }
        work_.notify_one();
    }

    void Work() {
        for (;;) {
            Owned c;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
                if (stopping_) return;
                c = std::move(ready_.front());
                ready_.pop_front();
            }
            const std::string request = c->buffer.substr(0, c->shape.length);
            c->buffer.erase(0, c->shape.length);
            c->shape = RequestShape{};
            ++c->served;
            RequestStream stream(c->socket, request, clock_, limits_.responseMs);
            const bool again = server_->Serve(stream, c->served >= kRequestsPerConnection) && !stream.Failed();
            c->since = stream.LastSent();
            std::lock_guard<std::mutex> lock(mutex_);
            if (again && !stopping_) {
                returned_.push_back(std::move(c));
                waker_.Wake();
            } else {
                --outstanding_;
                c.reset();
            }
        }
    }

    std::unique_ptr<RequestServer> server_;
    ConnectionLimits limits_;
    HeadLimits head_;
    platform::Clock& clock_;
    net::Waker waker_;
    std::thread gatherer_;
    std::vector<std::thread> workers_;
    std::vector<Owned> waiting_;  // the gathering thread's own

    std::mutex mutex_;  // guards what follows
    std::condition_variable work_;
    std::deque<Owned> ready_;      // whole requests for the workers
    std::vector<Owned> returned_;  // answered, kept alive, back to the gathering thread
    size_t outstanding_ = 0;       // connections in `ready_`, with a worker, or in `returned_`
    bool stopping_ = false;
};

HttpFront::HttpFront(Agent& agent, const ConnectionLimits& limits, platform::Clock& clock)
    : agent_(agent), limits_(limits), clock_(clock) {}

HttpFront::~HttpFront() { Stop(); }

int HttpFront::Bind(const std::string& host, int port) {
    auto server = std::make_unique<RequestServer>();
    // One byte more than allowed, so that the agent itself answers "too large".
    server->set_payload_max_length(agent_.Settings().maxBodyBytes + 1);
    // What the answers' Keep-Alive header says.
    server->set_keep_alive_timeout(std::max<time_t>(1, limits_.idleMs / 1000));
    server->set_keep_alive_max_count(kRequestsPerConnection);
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
    if (!net::SetNonBlocking(server->Listening())) {
        server->CloseListening();
        return -1;
    }
    net::SetListenBacklog(server->Listening(), kListenBacklog);
    auto listener = std::make_unique<Listener>(agent_, std::move(server), limits_, clock_);
    if (!listener->Ok()) return -1;
    listeners_.push_back(std::move(listener));
    return bound;
}

void HttpFront::Start() {
    for (auto& listener : listeners_) listener->Start();
}

void HttpFront::Stop() {
    for (auto& listener : listeners_) listener->Stop();
}

}  // namespace agent
