// The agent behind its HTTP server on a real loopback socket: what a browser
// or another program on the machine meets. Waits are on the socket and on
// the simulated lines, each with a timeout; nothing sleeps.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "tests/agent_fixture.h"
#include "tools/agent/agent.h"
#include "tools/agent/http_front.h"

namespace {

using nlohmann::json;

const std::string kRecords = std::string(YKT_SOURCE_DIR) + "/sim/recorder/samples/1101.hex";
const std::string kPage = "http://127.0.0.1:8000";

class AgentSocketTest : public ::testing::Test {
protected:
    AgentSocketTest()
        : meet_(2),
          worlds_(agent_test::WatchedSimulators(1101, kRecords, openPorts_, &meet_)),
          agent_(Settings(), *worlds_, platform::SystemClock()),
          front_(agent_) {
        port_ = front_.Bind("127.0.0.1", 0);
        agent_.SetPort(port_);
        front_.Start();
    }
    static agent::AgentSettings Settings() {
        agent::AgentSettings settings;
        settings.allowedOrigins = {kPage};
        return settings;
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

}  // namespace
