// The agent behind its HTTP server on a real loopback socket: what a browser
// or another program on the machine meets. Waits are on the socket and on
// the simulated lines, each with a timeout; nothing sleeps. The front's
// time limits run on a fake clock the tests advance.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "agent/agent.h"
#include "agent/http_front.h"
#include "platform/clock.h"
#include "platform/fake_clock.h"
#include "tests/agent/agent_fixture.h"

namespace {

using nlohmann::json;

const std::string kRecords = std::string(YKT_SOURCE_DIR) + "/sim/recorder/samples/1101.hex";
const std::string kPage = "http://127.0.0.1:8000";

// An agent that lets kPage call it, and no other page.
agent::AgentSettings PageSettings() {
    agent::AgentSettings settings;
    settings.allowedOrigins = {kPage};
    return settings;
}

class AgentSocketTest : public ::testing::Test {
protected:
    AgentSocketTest()
        : meet_(2),
          worlds_(agent_test::WatchedSimulators(1101, kRecords, openPorts_, &meet_)),
          agent_(PageSettings(), *worlds_, platform::SystemClock()),
          front_(agent_) {
        port_ = front_.Bind("127.0.0.1", 0);
        agent_.SetPort(port_);
        front_.Start();
    }
    httplib::Client Client() {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(20, 0);
        client.set_connection_timeout(5, 0);
        return client;
    }
    static httplib::Headers Page() { return {{"Origin", kPage}}; }
    std::string Open() {
        auto response = Client().Post("/v1/sessions", Page(), "{}", "application/json");
        EXPECT_TRUE(response && response->status == 200);
        return response ? json::parse(response->body).value("session", "") : "";
    }
    json CallOn(const std::string& session, const json& call) {
        auto response = Client().Post(("/v1/sessions/" + session + "/calls").c_str(), Page(), call.dump(),
                                      "application/json");
        EXPECT_TRUE(response && response->status == 200) << (response ? response->body : "no answer");
        return response ? json::parse(response->body)["result"] : json();
    }

    std::atomic<int> openPorts_{0};
    agent_test::Rendezvous meet_;
    std::unique_ptr<agent::SimWorldFactory> worlds_;
    agent::Agent agent_;
    agent::HttpFront front_;
    int port_ = -1;
};

TEST_F(AgentSocketTest, RefusesOverTheSocket) {
    ASSERT_GT(port_, 0);
    httplib::Client client = Client();
    // DNS rebinding: a page of attacker.example whose name now points here.
    auto rebound = client.Get("/v1/ping", {{"Host", "attacker.example:" + std::to_string(port_)}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);

    auto foreign = client.Post("/v1/sessions", {{"Origin", "https://evil.example"}}, "{}", "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
    auto preflight = client.Options("/v1/sessions", {{"Origin", "https://evil.example"},
                                                     {"Access-Control-Request-Method", "POST"},
                                                     {"Access-Control-Request-Private-Network", "true"}});
    ASSERT_TRUE(preflight);
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Private-Network"));

    const std::string huge = "{\"method\":\"SetSitus\",\"args\":[\"" + std::string(200000, 'x') + "\"]}";
    auto oversized = client.Post("/v1/sessions", Page(), huge, "application/json");
    ASSERT_TRUE(oversized);
    EXPECT_EQ(oversized->status, 413);

    const std::string session = Open();
    auto unknown = client.Post(("/v1/sessions/" + session + "/calls").c_str(), Page(),
                               R"({"method":"ConvertName","args":["x"]})", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(json::parse(unknown->body)["error"], "unknown-method");
    EXPECT_EQ(unknown->get_header_value("Access-Control-Allow-Origin"), kPage);
    EXPECT_EQ(agent_.SessionCount(), 1u);
}

TEST_F(AgentSocketTest, TwoSessionsDownloadInParallel) {
    ASSERT_GT(port_, 0);
    const std::string first = Open();
    const std::string second = Open();
    EXPECT_EQ(CallOn(first, {{"method", "OpenUsb"}, {"args", {1101}}}), 9);
    EXPECT_EQ(CallOn(second, {{"method", "OpenUsb"}, {"args", {1101}}}), 9);
    // From here each recorder's first read waits until the other's download
    // has begun too: two downloads run at once, or the meeting times out.
    meet_.Arm();
    json records[2];
    std::thread other([&] { records[1] = CallOn(second, {{"method", "GetRecords"}}); });
    records[0] = CallOn(first, {{"method", "GetRecords"}});
    other.join();
    EXPECT_TRUE(meet_.Met());
    EXPECT_EQ(records[0], records[1]);
    EXPECT_NE(records[0].get<std::string>().find("CAFEBABE,2024-05-20 10:00:00"), std::string::npos);
    EXPECT_EQ(openPorts_, 2);
}

// A loopback connection of the test's own, byte by byte under its control.
class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval timeout{5, 0};  // the longest any read here waits
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    // False once the agent has closed the connection.
    bool Send(const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // One response: its head and as many body bytes as its Content-Length
    // says; "" when the connection closes or nothing comes in time.
    std::string ReadResponse() {
        size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill()) return "";
        }
        size_t length = 0;
        const size_t field = Lower(buffer_.substr(0, headEnd)).find("\r\ncontent-length:");
        if (field != std::string::npos) length = std::stoul(buffer_.substr(field + 17, 20));
        while (buffer_.size() < headEnd + 4 + length) {
            if (!Fill()) return "";
        }
        const std::string response = buffer_.substr(0, headEnd + 4 + length);
        buffer_.erase(0, response.size());
        return response;
    }
    // Whether the agent closes the connection (after any answer it gives)
    // before the read timeout.
    bool ClosedByAgent() {
        while (Fill()) {
        }
        return closed_;
    }

private:
    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    bool Fill() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
            return true;
        }
        closed_ = n == 0 || errno == ECONNRESET;
        return false;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string buffer_;
};

std::string StatusOf(const std::string& response) { return response.substr(0, response.find("\r\n")); }

// Time for the HTTP front alone: advanced by the test, read by the front's
// thread.
class SharedFakeClock : public platform::Clock {
public:
    uint32_t TickCount() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return fake_.TickCount();
    }
    int64_t WallSeconds() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return fake_.WallSeconds();
    }
    platform::LocalTime Now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return fake_.Now();
    }
    void Sleep(uint32_t milliseconds) override {
        std::lock_guard<std::mutex> lock(mutex_);
        fake_.Sleep(milliseconds);
    }
    void AdvanceMs(uint32_t milliseconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        fake_.Advance(milliseconds * 1000ull);
    }

private:
    std::mutex mutex_;
    platform::FakeClock fake_{0};
};

// An agent behind a front with the limits and the clock a test chooses.
class LimitedAgent {
public:
    LimitedAgent(const agent::ConnectionLimits& limits, platform::Clock& clock)
        : worlds_(1101, sim::RecordFile{}),
          agent_(PageSettings(), worlds_, platform::SystemClock()),
          front_(agent_, limits, clock) {
        port_ = front_.Bind("127.0.0.1", 0);
        agent_.SetPort(port_);
        front_.Start();
    }
    int Port() const { return port_; }
    std::string Ping() const {
        return "GET /v1/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    }

private:
    agent::SimWorldFactory worlds_;
    agent::Agent agent_;
    agent::HttpFront front_;
    int port_ = -1;
};

// Head limits: at most 100 header lines and 32 KiB before the body; more is
// refused with 431 as soon as it is seen, before the rest is read.
TEST_F(AgentSocketTest, HeadsOverTheLimitsAreRefused) {
    ASSERT_GT(port_, 0);
    const std::string start = "GET /v1/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    auto lines = [](size_t count, size_t valueBytes) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += "X-" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
        }
        return text;
    };
    const struct {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"100 header lines", start + lines(99, 1) + "\r\n", "HTTP/1.1 200 OK"},
        {"101 header lines", start + lines(100, 1) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a head just under 32 KiB", start + lines(4, 8000) + "\r\n", "HTTP/1.1 200 OK"},
        {"a head over 32 KiB", start + lines(5, 8000) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a head over 32 KiB without its end", start + std::string(40000, 'x'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"1,000,000 header lines", start + lines(1000000, 1) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& c : cases) {
        RawConnection connection(port_);
        ASSERT_TRUE(connection.Connected());
        // The agent answers while the flood is still being sent.
        std::thread flood([&connection, &c] { connection.Send(c.request); });
        EXPECT_EQ(StatusOf(connection.ReadResponse()), c.status) << c.what;
        flood.join();
    }
    // The agent is unharmed.
    auto ping = Client().Get("/v1/ping");
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 200);
}

// Waiting for slow clients costs no thread: with 100 connections sending
// their requests a byte at a time, another client is answered at once.
TEST_F(AgentSocketTest, SlowClientsDoNotShutOutOthers) {
    ASSERT_GT(port_, 0);
    const std::string ping = "GET /v1/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> slow;
    size_t sent = 0;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(slow.back()->Connected());
    }
    for (int round = 0; round < 3; ++round) {
        for (auto& connection : slow) ASSERT_TRUE(connection->Send(ping.substr(sent, 1)));
        ++sent;
        const auto started = std::chrono::steady_clock::now();
        httplib::Client client = Client();
        auto answer = client.Post("/v1/sessions", Page(), "{}", "application/json");
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(answer) << "round " << round;
        EXPECT_EQ(answer->status, 200);
        EXPECT_LT(took, std::chrono::seconds(1)) << "round " << round;
        auto closed = client.Delete(("/v1/sessions/" + json::parse(answer->body).value("session", "")).c_str(), Page());
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->status, 200);
    }
    // The slow ones are served too once their requests are whole.
    for (auto& connection : slow) ASSERT_TRUE(connection->Send(ping.substr(sent)));
    for (auto& connection : slow) EXPECT_EQ(StatusOf(connection->ReadResponse()), "HTTP/1.1 200 OK");
}

// A request has 10 s (here on the front's own fake clock) from its first
// byte to its last; a kept-alive connection may wait 5 s for its next one.
TEST(AgentConnections, RequestsMustArriveInTime) {
    SharedFakeClock clock;
    agent::ConnectionLimits limits;
    LimitedAgent served(limits, clock);
    ASSERT_GT(served.Port(), 0);
    const std::string ping = served.Ping();

    RawConnection slow(served.Port());
    ASSERT_TRUE(slow.Send(ping.substr(0, 10)));
    RawConnection kept(served.Port());
    ASSERT_TRUE(kept.Send(ping));  // accepted after `slow`, so `slow` is in
    EXPECT_EQ(StatusOf(kept.ReadResponse()), "HTTP/1.1 200 OK");

    clock.AdvanceMs(limits.requestMs - 4000);
    RawConnection onTime(served.Port());
    ASSERT_TRUE(onTime.Send(ping.substr(0, 10)));
    RawConnection witness(served.Port());
    ASSERT_TRUE(witness.Send(ping));
    EXPECT_EQ(StatusOf(witness.ReadResponse()), "HTTP/1.1 200 OK");

    clock.AdvanceMs(4001);
    // `slow` took 10.001 s: answered 408 and closed; `kept` waited 10.001 s
    // for its next request: closed.
    EXPECT_EQ(StatusOf(slow.ReadResponse()), "HTTP/1.1 408 Request Timeout");
    EXPECT_TRUE(slow.ClosedByAgent());
    EXPECT_TRUE(kept.ClosedByAgent());
    // `onTime` has taken 4.001 s so far: still served.
    ASSERT_TRUE(onTime.Send(ping.substr(10)));
    EXPECT_EQ(StatusOf(onTime.ReadResponse()), "HTTP/1.1 200 OK");
    // `witness` has waited 4.001 s for its next request: still open.
    ASSERT_TRUE(witness.Send(ping));
    EXPECT_EQ(StatusOf(witness.ReadResponse()), "HTTP/1.1 200 OK");
    clock.AdvanceMs(limits.idleMs + 1);
    EXPECT_TRUE(witness.ClosedByAgent());
}

// Beyond its budget a listener makes room for a new connection by closing
// the one that has waited longest for its request.
TEST(AgentConnections, TheLongestWaitingConnectionMakesRoom) {
    SharedFakeClock clock;
    agent::ConnectionLimits limits;
    limits.maxConnections = 8;
    LimitedAgent served(limits, clock);
    ASSERT_GT(served.Port(), 0);
    const std::string ping = served.Ping();
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 12; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(served.Port()));
        ASSERT_TRUE(waiting.back()->Send(ping.substr(0, 5)));
        clock.AdvanceMs(10);
    }
    RawConnection fresh(served.Port());
    ASSERT_TRUE(fresh.Send(ping));
    EXPECT_EQ(StatusOf(fresh.ReadResponse()), "HTTP/1.1 200 OK");
    // 13 came to a budget of 8: the first five made room.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(waiting[i]->ClosedByAgent()) << i;
    for (int i = 5; i < 12; ++i) {
        ASSERT_TRUE(waiting[i]->Send(ping.substr(5))) << i;
        EXPECT_EQ(StatusOf(waiting[i]->ReadResponse()), "HTTP/1.1 200 OK") << i;
    }
}

// What HTTP/1.1 clients do besides: ask before sending a body, send several
// requests at once on one connection, send a body in chunks.
TEST_F(AgentSocketTest, ClientsAskingFirstOrSendingSeveralRequestsAreServed) {
    ASSERT_GT(port_, 0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    const std::string ping = "GET /v1/ping HTTP/1.1\r\n" + host + "\r\n";

    RawConnection asking(port_);
    ASSERT_TRUE(asking.Send("POST /v1/sessions HTTP/1.1\r\n" + host +
                            "Content-Type: application/json\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n"));
    EXPECT_EQ(asking.ReadResponse(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(asking.Send("{}" + ping));
    EXPECT_EQ(StatusOf(asking.ReadResponse()), "HTTP/1.1 200 OK");  // the session, and no second 100
    EXPECT_EQ(StatusOf(asking.ReadResponse()), "HTTP/1.1 200 OK");  // the ping

    RawConnection pipelined(port_);
    ASSERT_TRUE(pipelined.Send(ping + ping + ping));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(pipelined.ReadResponse().find("\"agent\":\"ykt-agent\""), std::string::npos) << i;
    }

    RawConnection chunked(port_);
    ASSERT_TRUE(chunked.Send("POST /v1/sessions HTTP/1.1\r\n" + host +
                             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "2\r\n{}\r\n0\r\n\r\n"));
    EXPECT_EQ(StatusOf(chunked.ReadResponse()), "HTTP/1.1 411 Length Required");
    EXPECT_TRUE(chunked.ClosedByAgent());
    EXPECT_EQ(agent_.SessionCount(), 1u);
}

}  // namespace
