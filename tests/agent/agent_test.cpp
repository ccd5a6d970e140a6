// The local agent's request handling, called in-process: the refusals, the
// CORS answers, the JSON mapping of arguments, sessions over simulated
// recorders, progress, idle closing on a fake clock.
#include <atomic>
#include <clocale>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/agent.h"
#include "agent/request_head.h"
#include "agent/world.h"
#include "bridge/family/families.h"
#include "bridge/model/model_profile.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "tests/agent/agent_fixture.h"
#include "tests/support/posix_fixtures.h"

namespace {

using agent::HttpRequest;
using agent::HttpResponse;
using nlohmann::json;

const std::string kRecords = std::string(YKT_SOURCE_DIR) + "/sim/recorder/samples/1101.hex";
const std::string kPage = "https://patrol.example.org";
const std::string kOtherPage = "https://other.example.org";
// The agent is configured to listen on this port, and Request puts it in the Host header, so a
// Host naming any other port (80 in the refusal cases) is refused with "host".
constexpr int kPort = 18730;

// Each test gets a new agent over simulated recorders of model 1101 that count their open ports in
// openPorts_, and a fake clock that only moves when a test advances it.
class AgentTest : public ::testing::Test {
protected:
    // clock_ and openPorts_ are declared before worlds_, so they already exist when
    // WatchedSimulators and the agent are handed references to them.
    AgentTest() : worlds_(agent_test::WatchedSimulators(1101, kRecords, openPorts_)) { Make(Settings()); }

    // These are the defaults every fixture test starts from: one allowed origin and a 60000 ms
    // idle bound. Tests that need more origins or a session cap copy this and pass the copy to
    // Make.
    static agent::AgentSettings Settings() {
        agent::AgentSettings settings;
        settings.port = kPort;
        settings.allowedOrigins = {kPage};
        settings.idleMs = 60000;
        return settings;
    }
    // The old agent is destroyed before the replacement is built, so two agents never exist at
    // once over the same factory and clock.
    void Make(const agent::AgentSettings& settings) {
        agent_.reset();
        agent_ = std::make_unique<agent::Agent>(settings, *worlds_, clock_);
    }
    // Builds a request that passes every check: a loopback Host carrying kPort, the allowed
    // Origin, and, for POST only, a JSON content type. Each test changes one thing from this to
    // reach a single refusal.
    static HttpRequest Request(const std::string& method, const std::string& path, const std::string& body = "") {
        HttpRequest request;
        request.method = method;
        request.path = path;
        request.body = body;
        request.headers["host"] = "127.0.0.1:" + std::to_string(kPort);
        request.headers["origin"] = kPage;
        if (method == "POST") request.headers["content-type"] = "application/json";
        return request;
    }
    // Opens a session with empty options and returns its id. If the answer has no "session"
    // member, an empty string is returned.
    std::string Open() {
        const HttpResponse response = agent_->Handle(Request("POST", "/v1/sessions", "{}"));
        EXPECT_EQ(response.status, 200) << response.body;
        return json::parse(response.body).value("session", "");
    }
    HttpResponse Call(const std::string& session, const json& call) {
        return agent_->Handle(Request("POST", "/v1/sessions/" + session + "/calls", call.dump()));
    }
    // Fails the test unless the call answers 200, then returns only the "result" member, leaving
    // "failed" unchecked.
    json Result(const std::string& session, const json& call) {
        const HttpResponse response = Call(session, call);
        EXPECT_EQ(response.status, 200) << response.body;
        return json::parse(response.body)["result"];
    }

    platform::FakeClock clock_;
    // Goes up as the simulators open a recorder and down as they release it, so tests can check
    // that idle closing and DELETE free the port.
    std::atomic<int> openPorts_{0};
    std::unique_ptr<agent::SimWorldFactory> worlds_;
    // Declared last, so it is destroyed first, before worlds_ and clock_, which it holds by
    // reference.
    std::unique_ptr<agent::Agent> agent_;
};

// Each case: a change to a good request, and what the agent must answer.
struct Refusal {
    const char* what;
    // A plain function pointer; the captureless lambdas in the table convert to it.
    void (*change)(HttpRequest&);
    int status;
    const char* error;  // "" for a success
    // Whether Access-Control-Allow-Origin echoes kPage. Host and Origin refusals and requests
    // without an Origin get no grant. Refusals made after those checks still carry it, so the page
    // can read the error.
    bool corsGranted;
};

// Every case posts to /v1/sessions. The content-type cases show that only application/json is
// accepted, matched without regard to case, with parameters allowed and a charset only when it is
// UTF-8.
TEST_F(AgentTest, RefusesForeignHostsOriginsAndBadBodies) {
    const Refusal cases[] = {
        {"the good request", [](HttpRequest&) {}, 200, "", true},
        {"localhost is the loopback too", [](HttpRequest& r) { r.headers["host"] = "LocalHost:18730"; }, 200, "", true},
        {"[::1] is the loopback too", [](HttpRequest& r) { r.headers["host"] = "[::1]:18730"; }, 200, "", true},
        {"a rebound name", [](HttpRequest& r) { r.headers["host"] = "attacker.example:18730"; }, 403, "host", false},
        {"another port", [](HttpRequest& r) { r.headers["host"] = "127.0.0.1:80"; }, 403, "host", false},
        {"no Host header", [](HttpRequest& r) { r.headers.erase("host"); }, 403, "host", false},
        {"an origin not allowed", [](HttpRequest& r) { r.headers["origin"] = "https://evil.example"; }, 403, "origin",
         false},
        {"an allowed origin's other port",
         [](HttpRequest& r) { r.headers["origin"] = "https://patrol.example.org:8443"; }, 403, "origin", false},
        {"the opaque origin", [](HttpRequest& r) { r.headers["origin"] = "null"; }, 403, "origin", false},
        {"no Origin (not a browser)", [](HttpRequest& r) { r.headers.erase("origin"); }, 200, "", false},
        {"a body over the bound", [](HttpRequest& r) { r.body = "{\"x\":\"" + std::string(70000, 'a') + "\"}"; },
         413, "too-large", true},
        {"not JSON", [](HttpRequest& r) { r.headers["content-type"] = "text/plain"; }, 415, "content-type", true},
        {"a longer type that starts alike", [](HttpRequest& r) { r.headers["content-type"] = "application/jsonx"; },
         415, "content-type", true},
        {"a JSON suffix type", [](HttpRequest& r) { r.headers["content-type"] = "application/json-patch+json"; }, 415,
         "content-type", true},
        {"JSON in another character set",
         [](HttpRequest& r) { r.headers["content-type"] = "application/json; charset=iso-8859-1"; }, 415,
         "content-type", true},
        {"JSON after another type", [](HttpRequest& r) { r.headers["content-type"] = "text/plain, application/json"; },
         415, "content-type", true},
        {"JSON in UTF-8", [](HttpRequest& r) { r.headers["content-type"] = "Application/JSON;Charset=\"UTF-8\""; },
         200, "", true},
        {"JSON with a parameter", [](HttpRequest& r) { r.headers["content-type"] = " application/json ; v=1"; }, 200,
         "", true},
        {"broken JSON", [](HttpRequest& r) { r.body = "{"; }, 400, "bad-json", true},
        {"a port for a simulator", [](HttpRequest& r) { r.body = "{\"port\":\"/dev/ttyS0\"}"; }, 400, "arguments",
         true},
        {"an unknown path", [](HttpRequest& r) { r.path = "/v1/session"; }, 404, "not-found", true},
    };
    // Each case starts from a fresh good request. Six cases answer 200 (good, localhost, [::1], no
    // Origin, UTF-8, a parameter) and each of those opens a session, which the count after the
    // loop checks.
    for (const Refusal& c : cases) {
        HttpRequest request = Request("POST", "/v1/sessions", "{}");
        c.change(request);
        const HttpResponse response = agent_->Handle(request);
        EXPECT_EQ(response.status, c.status) << c.what << ": " << response.body;
        // An empty error string skips the check, because success bodies carry no "error" member.
        if (*c.error) {
            EXPECT_EQ(json::parse(response.body).value("error", ""), c.error) << c.what;
        }
        // Header returns an empty string for a header that is absent, so "" here means no grant
        // was made.
        EXPECT_EQ(response.Header("Access-Control-Allow-Origin"), c.corsGranted ? kPage : "") << c.what;
    }
    // Only the good requests made sessions.
    EXPECT_EQ(agent_->SessionCount(), 6u);
}

// The preflight carries an Origin, so it is a browser's. It is answered with 204, and the allowed
// headers are exactly "Content-Type", the one header the page asked for.
TEST_F(AgentTest, PreflightIsAnsweredForAllowedOriginsOnly) {
    HttpRequest preflight = Request("OPTIONS", "/v1/sessions");
    preflight.headers["access-control-request-method"] = "POST";
    preflight.headers["access-control-request-headers"] = "content-type";
    preflight.headers["access-control-request-private-network"] = "true";
    HttpResponse response = agent_->Handle(preflight);
    EXPECT_EQ(response.status, 204);
    EXPECT_EQ(response.Header("Access-Control-Allow-Origin"), kPage);
    EXPECT_EQ(response.Header("Access-Control-Allow-Private-Network"), "true");
    EXPECT_NE(response.Header("Access-Control-Allow-Methods").find("POST"), std::string::npos);
    EXPECT_EQ(response.Header("Access-Control-Allow-Headers"), "Content-Type");

    // The private-network grant is given only when the preflight asks for it; the other grants
    // stay.
    preflight.headers.erase("access-control-request-private-network");
    EXPECT_EQ(agent_->Handle(preflight).Header("Access-Control-Allow-Private-Network"), "");

    // Not a browser's preflight: no grant of any kind.
    preflight.headers.erase("origin");
    // The request for the private-network grant is put back, so the missing Origin is the only
    // reason no grant is made.
    preflight.headers["access-control-request-private-network"] = "true";
    response = agent_->Handle(preflight);
    EXPECT_EQ(response.Header("Access-Control-Allow-Private-Network"), "");
    EXPECT_EQ(response.Header("Access-Control-Allow-Methods"), "");

    // A private-network address is not an allowed origin, so its preflight is refused outright,
    // and neither grant is given.
    preflight.headers["origin"] = "http://192.168.1.20";
    preflight.headers["access-control-request-private-network"] = "true";
    response = agent_->Handle(preflight);
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.Header("Access-Control-Allow-Origin"), "");
    EXPECT_EQ(response.Header("Access-Control-Allow-Private-Network"), "");
}

// Every call goes to one session. The table fixes each method's argument count and types, and
// OpenUsb takes one whole number that fits a signed 32-bit long.
TEST_F(AgentTest, ArgumentsMustMatchTheTable) {
    const std::string session = Open();
    struct Case {
        json call;
        int status;
        const char* error;
    };
    // 2147483648 is one past the 32-bit maximum and -2147483649 one below the minimum, so both
    // fail the range check. 18446744073709551615 is the largest unsigned 64-bit value. A "method"
    // that is not a string, or a body that is not an object, is bad JSON rather than a bad
    // argument.
    const Case cases[] = {
        {{{"method", "OpenUsb"}, {"args", {1101}}}, 200, ""},
        {{{"method", "OpenUsb"}}, 400, "arguments"},                                  // arity
        {{{"method", "OpenUsb"}, {"args", {1101, 1}}}, 400, "arguments"},             // arity
        {{{"method", "OpenUsb"}, {"args", {"1101"}}}, 400, "arguments"},              // a text for a number
        {{{"method", "OpenUsb"}, {"args", {1101.5}}}, 400, "arguments"},              // not whole
        {{{"method", "OpenUsb"}, {"args", {true}}}, 400, "arguments"},                // a boolean
        {{{"method", "OpenUsb"}, {"args", {2147483648LL}}}, 400, "arguments"},        // over a 32-bit long
        {{{"method", "OpenUsb"}, {"args", {-2147483649LL}}}, 400, "arguments"},       // under it
        {{{"method", "OpenUsb"}, {"args", {18446744073709551615ULL}}}, 400, "arguments"},
        {{{"method", "OpenUsb"}, {"args", {{{"a", 1}}}}}, 400, "arguments"},          // an object
        {{{"method", "OpenUsb"}, {"args", 1101}}, 400, "arguments"},                  // not an array
        {{{"method", "SetTermno"}, {"args", {12345678}}}, 400, "arguments"},          // a number for a text
        {{{"method", "SetTermno"}, {"args", {std::string(40000, '1')}}}, 400, "arguments"},  // too long
        {{{"method", "SetTermno"}, {"args", {"12345678"}}}, 200, ""},
        {{{"method", "YKTGetTermNo"}}, 200, ""},                                      // the YKT table too
        {{{"method", "ykttermno"}}, 404, "unknown-method"},
        {{{"method", "opensessionwide"}}, 404, "unknown-method"},
        {{{"method", "Invoke"}, {"args", json::array()}}, 404, "unknown-method"},
        {{{"method", "getrecords"}}, 404, "unknown-method"},                          // names are exact
        {{{"method", "SetFontLib"}, {"args", {0, "/etc/passwd"}}}, 404, "unknown-method"},  // opens local files
        {{{"method", 7}}, 400, "bad-json"},
        {json::array(), 400, "bad-json"},
    };
    // Only the two accepted calls in the table change the session: OpenUsb, and SetTermno with
    // "12345678".
    for (const Case& c : cases) {
        const HttpResponse response = Call(session, c.call);
        EXPECT_EQ(response.status, c.status) << c.call.dump() << ": " << response.body;
        if (*c.error) {
            EXPECT_EQ(json::parse(response.body).value("error", ""), c.error) << c.call.dump();
        }
    }
    // The SetTermno accepted in the table is the value read back, which shows the accepted calls
    // reached the simulated recorder.
    EXPECT_EQ(Result(session, {{"method", "GetTermno"}}), "12345678");
}

TEST_F(AgentTest, DownloadsWhatTheBridgeGivesAndReportsProgress) {
    // The same recorder straight through the bridge, for comparison.
    std::string error;
    // This world is separate from any agent session. Default options are used, and the error
    // out-parameter is not checked because the simulated factory is expected to succeed.
    std::unique_ptr<agent::SessionWorld> world = worlds_->Create({}, &error);
    std::string expected;
    {
        // The braces end the gate's life before the agent opens its own session on the same
        // simulated recorder.
        bridge::Tgate gate(world->Environment());
        // 9 is what this open returns through the bridge, and the agent must answer the same value
        // below.
        ASSERT_EQ(gate.OpenUsb(1101), 9);
        expected = gate.GetRecords();
    }
    ASSERT_FALSE(expected.empty());

    const std::string session = Open();
    EXPECT_EQ(Result(session, {{"method", "OpenUsb"}, {"args", {1101}}}), 9);
    const HttpResponse download = Call(session, {{"method", "GetRecords"}});
    // The agent hands back exactly the string the bridge read, with nothing added or dropped.
    EXPECT_EQ(json::parse(download.body)["result"], expected);
    EXPECT_EQ(json::parse(download.body)["failed"], false);

    // Read after the call has returned: the session is no longer busy, and the position is left
    // where the last block of the download put it.
    const json progress = json::parse(agent_->Handle(Request("GET", "/v1/sessions/" + session + "/progress")).body);
    EXPECT_EQ(progress["busy"], false);
    EXPECT_GT(progress["high"].get<int>(), 0);
    EXPECT_GT(progress["position"].get<int>(), progress["low"].get<int>());  // the last block's

    // A failure is marked by the table's rule: "-1" for the YKT methods.
    EXPECT_EQ(json::parse(Call(session, {{"method", "CloseUsb"}}).body)["failed"], false);
    // -5 fits the table's type, so the call is made. The failure is reported as a result with
    // "failed" set, not as a refused request.
    const HttpResponse failed = Call(session, {{"method", "OpenUsb"}, {"args", {-5}}});
    EXPECT_EQ(json::parse(failed.body)["failed"], true) << failed.body;
}

// Both sessions open the simulated port, so openPorts_ goes to 2 before any closing happens.
TEST_F(AgentTest, IdleSessionsCloseAndReleaseTheirPort) {
    const std::string idle = Open();
    const std::string busy = Open();
    EXPECT_EQ(Result(idle, {{"method", "OpenUsb"}, {"args", {1101}}}), 9);
    EXPECT_EQ(Result(busy, {{"method", "OpenUsb"}, {"args", {1101}}}), 9);
    EXPECT_EQ(openPorts_, 2);

    // The clock moves 50 s, under the 60 s idle bound, so nothing is due to close yet.
    clock_.Advance(50000ull * 1000);
    EXPECT_EQ(Result(busy, {{"method", "GetTermno"}}), "00001234");  // used: its idle time starts again
    // After 15 more seconds the idle session has been unused for 65 s, over the bound, and the
    // busy one for 15 s. Time alone closes nothing; Sweep does the closing.
    clock_.Advance(15000ull * 1000);
    agent_->Sweep();
    EXPECT_EQ(agent_->SessionCount(), 1u);
    EXPECT_EQ(openPorts_, 1);
    // A session closed by the sweep answers the same way as a session that never existed.
    const HttpResponse gone = Call(idle, {{"method", "GetTermno"}});
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(json::parse(gone.body)["error"], "no-session");

    // Closing by request releases the port as well.
    EXPECT_EQ(agent_->Handle(Request("DELETE", "/v1/sessions/" + busy)).status, 200);
    EXPECT_EQ(openPorts_, 0);
    // The second DELETE finds nothing to close, so it answers 404.
    EXPECT_EQ(agent_->Handle(Request("DELETE", "/v1/sessions/" + busy)).status, 404);
}

// A page that is reloaded (or opened in more tabs) without closing its
// sessions takes the place of its own longest-idle session; it never takes
// another origin's, and programs without an Origin keep the plain bound.
TEST_F(AgentTest, AReloadedPageTakesThePlaceOfItsOwnLongestIdleSession) {
    // Three sessions at most, and a second allowed origin so the origin rules can be tested at the
    // end.
    agent::AgentSettings settings = Settings();
    settings.maxSessions = 3;
    settings.allowedOrigins = {kPage, kOtherPage};
    Make(settings);
    std::vector<std::string> loads;
    // Nine opens from kPage, one second apart. From the fourth on, each open closes kPage's
    // longest-idle session, so only loads 6, 7 and 8 remain.
    for (int load = 0; load < 9; ++load) {
        clock_.Advance(1000ull * 1000);
        loads.push_back(Open());
        ASSERT_FALSE(loads.back().empty()) << "load " << load;
    }
    EXPECT_EQ(agent_->SessionCount(), 3u);
    // Each call comes one second after the last. Loads 0 to 5 are gone; the calls to 6, 7 and 8
    // make their last use 6 first, then 7, then 8.
    for (size_t load = 0; load < loads.size(); ++load) {
        clock_.Advance(1000ull * 1000);
        EXPECT_EQ(Call(loads[load], {{"method", "GetTermno"}}).status, load < 6 ? 404 : 200) << "load " << load;
    }
    // Used last, loads[6] is no longer the longest idle: loads[7] is taken.
    clock_.Advance(1000ull * 1000);
    EXPECT_EQ(Call(loads[6], {{"method", "GetTermno"}}).status, 200);
    // The cap is reached, so this open closes the longest-idle of kPage's sessions. After loads[6]
    // was just used, that is loads[7].
    const std::string tenth = Open();
    EXPECT_EQ(Call(loads[7], {{"method", "GetTermno"}}).status, 404);
    for (const std::string& live : {loads[6], loads[8], tenth}) {
        EXPECT_EQ(Call(live, {{"method", "GetTermno"}}).status, 200);
    }

    // All three sessions belong to kPage, so another origin finds none of its own to replace and
    // is refused with 429. A request without an Origin is held to the plain bound and gets the
    // same answer.
    HttpRequest other = Request("POST", "/v1/sessions", "{}");
    other.headers["origin"] = kOtherPage;
    EXPECT_EQ(agent_->Handle(other).status, 429);
    other.headers.erase("origin");
    EXPECT_EQ(agent_->Handle(other).status, 429);
    EXPECT_EQ(agent_->SessionCount(), 3u);
}

// Only one session is allowed, and a download that is held mid-call keeps that session from being
// replaced until the call returns.
TEST(AgentSessions, ASessionInACallIsNeverTaken) {
    std::atomic<int> openPorts{0};
    // Two parties meet here: the simulator's first read during the download, and the test thread.
    agent_test::Rendezvous meet(2);
    auto worlds = agent_test::WatchedSimulators(1101, kRecords, openPorts, &meet);
    platform::FakeClock clock;
    agent::AgentSettings settings;
    settings.port = kPort;
    settings.allowedOrigins = {kPage};
    settings.maxSessions = 1;
    agent::Agent agent(settings, *worlds, clock);
    auto post = [&agent](const std::string& path, const std::string& body) {
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.body = body;
        request.headers = {{"host", "127.0.0.1:18730"}, {"origin", kPage}, {"content-type", "application/json"}};
        return agent.Handle(request);
    };
    const std::string session = json::parse(post("/v1/sessions", "{}").body).value("session", "");
    const std::string calls = "/v1/sessions/" + session + "/calls";
    EXPECT_EQ(post(calls, R"({"method":"OpenUsb","args":[1101]})").status, 200);
    // The download's first read waits for a second party: the test, below.
    meet.Arm();
    // The lambda captures agent and calls by reference; the join below ends the thread while they
    // still exist.
    std::thread download([&] { EXPECT_EQ(post(calls, R"({"method":"GetRecords"})").status, 200); });
    // This returns once the download has reached its first read, so the session is certainly
    // inside a call at the next line.
    ASSERT_TRUE(meet.WaitForArrivals(1));
    // The only session is in a call, so it cannot be taken, and the open is refused instead.
    EXPECT_EQ(post("/v1/sessions", "{}").status, 429);
    // The test's arrival completes the meeting, so the read goes on and the download finishes.
    meet.Arrive();
    download.join();
    // The session is now idle, so the new session takes its place, and its id no longer answers.
    EXPECT_EQ(post("/v1/sessions", "{}").status, 200);
    EXPECT_EQ(post(calls, R"({"method":"GetTermno"})").status, 404);
}

// A request with an Origin is a page's: a session is that origin's alone.
// Another origin, or a program without one, gets exactly the answer an
// unknown session gets, so it learns nothing about the session.
TEST_F(AgentTest, ASessionAnswersOnlyTheOriginThatMadeIt) {
    agent::AgentSettings settings = Settings();
    settings.allowedOrigins = {kPage, kOtherPage};
    // Both pages are allowed, so the refusals below come from session ownership, not from the
    // Origin check.
    Make(settings);
    const std::string mine = Open();
    EXPECT_EQ(Result(mine, {{"method", "OpenUsb"}, {"args", {1101}}}), 9);
    const std::string unknown(32, '0');
    // The first pass uses the other allowed page. The second uses an empty string, which from
    // turns into a request with no Origin at all.
    for (const std::string& origin : {kOtherPage, std::string()}) {
        auto from = [&origin](HttpRequest request) {
            if (!origin.empty()) {
                request.headers["origin"] = origin;
            } else {
                request.headers.erase("origin");
            }
            return request;
        };
        const std::string call = R"({"method":"GetTermno"})";
        const HttpRequest requests[] = {
            from(Request("POST", "/v1/sessions/" + mine + "/calls", call)),
            from(Request("GET", "/v1/sessions/" + mine + "/progress")),
            from(Request("DELETE", "/v1/sessions/" + mine)),
        };
        const HttpRequest unknowns[] = {
            from(Request("POST", "/v1/sessions/" + unknown + "/calls", call)),
            from(Request("GET", "/v1/sessions/" + unknown + "/progress")),
            from(Request("DELETE", "/v1/sessions/" + unknown)),
        };
        for (size_t i = 0; i < 3; ++i) {
            const HttpResponse answer = agent_->Handle(requests[i]);
            const HttpResponse unknownAnswer = agent_->Handle(unknowns[i]);
            EXPECT_EQ(answer.status, 404) << origin << " " << requests[i].method;
            // The bodies must match byte for byte, so nothing in the answer tells a real session
            // from an unknown one.
            EXPECT_EQ(answer.body, unknownAnswer.body) << origin << " " << requests[i].method;
            EXPECT_EQ(json::parse(answer.body).value("error", ""), "no-session");
        }
    }
    // None of the foreign DELETEs closed the session, and its own origin can still use it and
    // close it.
    EXPECT_EQ(agent_->SessionCount(), 1u);
    EXPECT_EQ(Result(mine, {{"method", "GetTermno"}}), "00001234");
    EXPECT_EQ(agent_->Handle(Request("DELETE", "/v1/sessions/" + mine)).status, 200);
}

// Deeper bodies are refused while still text: no JSON value of that depth is
// ever made, copied or compared (each of which recurses per level).
TEST_F(AgentTest, BodiesNestedTooDeepAreRefusedBeforeAnyCopy) {
    const std::string session = Open();
    const std::string calls = "/v1/sessions/" + session + "/calls";
    // Makes depth opening brackets followed by as many closing ones, for example arrays(2) gives
    // "[[]]".
    auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string objects;
    // The 40 nested objects sit inside args' array, which sits inside the body object, so the body
    // is 42 levels deep.
    for (int i = 0; i < 40; ++i) objects += "{\"a\":";
    objects += "1" + std::string(40, '}');
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
        const char* error;
    };
    // Each depth counts the body object too. arrays(32) inside it is 33 levels, one over the
    // bound, while arrays(31) is 32 and is parsed. The depth limit applies to the session options
    // body as well.
    const Case cases[] = {
        {"args 32,000 arrays deep", calls, "{\"method\":\"OpenUsb\",\"args\":" + arrays(32000) + "}", 400, "bad-json"},
        {"a session's options 32,000 deep", "/v1/sessions", "{\"port\":" + arrays(32000) + "}", 400, "bad-json"},
        {"objects 42 deep", calls, "{\"method\":\"OpenUsb\",\"args\":[" + objects + "]}", 400, "bad-json"},
        {"33 deep", calls, "{\"method\":\"OpenUsb\",\"args\":" + arrays(32) + "}", 400, "bad-json"},
        // At the bound the body is read; the table refuses such arguments.
        {"32 deep", calls, "{\"method\":\"OpenUsb\",\"args\":" + arrays(31) + "}", 400, "arguments"},
        {"a good call", calls, R"({"method":"OpenUsb","args":[1101]})", 200, ""},
    };
    for (const Case& c : cases) {
        const HttpResponse response = agent_->Handle(Request("POST", c.path, c.body));
        EXPECT_EQ(response.status, c.status) << c.what << ": " << response.body.substr(0, 200);
        if (*c.error) {
            EXPECT_EQ(json::parse(response.body).value("error", ""), c.error) << c.what;
        }
        // A depth refusal's message must name the bound of 32.
        if (std::string(c.error) == "bad-json") {
            EXPECT_NE(json::parse(response.body).value("message", "").find("32"), std::string::npos) << c.what;
        }
    }
    // The refused options body made no session, so only the session from Open remains.
    EXPECT_EQ(agent_->SessionCount(), 1u);
}

// What the agent logs of a request it refuses is escaped and bounded: a page
// cannot write control characters, forged lines or megabytes into it.
TEST(AgentLog, LinesAreEscapedAndBounded) {
    std::vector<std::string> lines;
    platform::FakeClock clock;
    // The record file is empty; no request in this test reaches a recorder.
    agent::SimWorldFactory worlds(1101, sim::RecordFile{});
    agent::AgentSettings settings;
    settings.allowedOrigins = {kPage};
    // The fourth argument receives each log line, so the test can inspect exactly what the agent
    // writes.
    agent::Agent agent(settings, worlds, clock, [&lines](const std::string& line) { lines.push_back(line); });
    HttpRequest request;
    request.method = "GET";
    request.path = "/v1/ping";
    request.headers["host"] = "127.0.0.1:" + std::to_string(agent::kDefaultPort);
    // The Origin carries an escape sequence, CR LF followed by a line made to look like an agent
    // message, a DEL byte, a backslash, and 100000 bytes of padding.
    request.headers["origin"] = "https://evil.example\x1b[2J\r\nykt-agent: session 1234 opened\x7f\\" +
                                std::string(100000, 'x');
    // The origin is not allowed, so the request is refused and exactly one line is logged.
    EXPECT_EQ(agent.Handle(request).status, 403);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines.front();
    for (const char c : line) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << static_cast<int>(static_cast<unsigned char>(c));
    }
    // rfind at position 0 tests for a prefix. Control bytes, DEL and the backslash itself become
    // \x with two capital hex digits, so an escape written in the input cannot pass for one the
    // agent made.
    EXPECT_EQ(line.rfind("refused: origin https://evil.example\\x1B[2J\\x0D\\x0Aykt-agent: session 1234 opened"
                         "\\x7F\\x5Cxxx",
                         0),
              0u)
        << line.substr(0, 200);
    // The 100000 bytes of padding are cut so the whole line stays within 300 bytes, and the
    // trailing "..." marks the cut.
    EXPECT_LE(line.size(), 300u);
    EXPECT_EQ(line.substr(line.size() - 3), "...");
}

TEST(AgentRealWorld, APageNamesOnlyListedSerialPortsAndEachOnce) {
    // Making a session opens nothing yet, so no device is needed here. The
    // system's list: what `tgate ports` would show.
    const std::vector<platform::PortInfo> listed = {{"/dev/ttyS0", "serial8250", ""},
                                                    {"/dev/ttyUSB0", "cp210x", "10c4:ea60"}};
    // Stands in for the system's port list, so the discovered and administered factories see the
    // same two ports on any machine.
    auto lister = [&listed] { return listed; };
    // Given an empty list, the factory accepts the ports the lister names. Given a list, as in
    // administered below, that list alone is accepted.
    agent::RealWorldFactory discovered({}, lister);
    agent::RealWorldFactory administered({"/dev/ttyUSB7", "/dev/pts/4"}, lister);
    agent::RealWorldFactory machine;  // this machine's own list
    platform::FakeClock clock;
    agent::AgentSettings settings;
    struct Case {
        agent::WorldFactory* worlds;
        std::string body;
        const char* answer;
    };
    const Case cases[] = {
        {&discovered, R"({"port":"/dev/ttyUSB0"})", "200 "},
        {&discovered, R"({"port":"/dev/ttyUSB0"})", "409 port-in-use"},
        {&discovered, R"({"port":"/dev/ttyS0"})", "200 "},
        {&discovered, R"({"port":"/dev/ttyUSB7"})", "400 arguments"},  // no device behind it
        {&discovered, R"({"port":"/dev/ttyS0\n"})", "400 arguments"},
        {&discovered, R"({"port":"/dev/tty5"})", "400 arguments"},      // a console
        {&discovered, R"({"port":"/dev/tty"})", "400 arguments"},       // the agent's own terminal
        {&discovered, R"({"port":"/etc/passwd"})", "400 arguments"},
        {&discovered, R"({"port":"/dev/tty/../sda"})", "400 arguments"},
        {&discovered, R"({"port":7})", "400 arguments"},
        {&discovered, "{}", "200 "},
        // The administrator's list, when given, is the whole list.
        {&administered, R"({"port":"/dev/ttyUSB7"})", "200 "},
        {&administered, R"({"port":"/dev/pts/4"})", "200 "},
        {&administered, R"({"port":"/dev/ttyUSB0"})", "400 arguments"},
        {&administered, R"({"port":"/dev/ttyUSB7 "})", "400 arguments"},
        {&machine, R"({"port":"/dev/tty5"})", "400 arguments"},
        {&machine, R"({"port":"/dev/tty"})", "400 arguments"},
        {&machine, R"({"port":"/dev/console"})", "400 arguments"},
    };
    // One agent per factory, made on first use, so sessions from earlier cases stay open. That is
    // why the second /dev/ttyUSB0 answers 409.
    std::map<agent::WorldFactory*, std::unique_ptr<agent::Agent>> agents;
    for (const Case& c : cases) {
        std::unique_ptr<agent::Agent>& agent = agents[c.worlds];
        if (!agent) agent = std::make_unique<agent::Agent>(settings, *c.worlds, clock);
        HttpRequest request;
        request.method = "POST";
        request.path = "/v1/sessions";
        request.body = c.body;
        // No Origin is sent, so these requests get no per-origin replacement. Only the port check
        // decides each answer.
        request.headers = {{"host", "localhost:18730"}, {"content-type", "application/json"}};
        const HttpResponse response = agent->Handle(request);
        EXPECT_EQ(std::to_string(response.status) + " " + json::parse(response.body).value("error", ""), c.answer)
            << c.body;
    }
}

// Only /dev/ttyUSB7 may be named, so every session below asks for the same port.
TEST(AgentRealWorld, AReloadedPageTakesOverItsOwnIdleSessionsPort) {
    agent::RealWorldFactory worlds({"/dev/ttyUSB7"});
    platform::FakeClock clock;
    agent::AgentSettings settings;
    settings.allowedOrigins = {kPage, kOtherPage};
    agent::Agent agent(settings, worlds, clock);
    auto open = [&agent](const std::string& origin) {
        HttpRequest request;
        request.method = "POST";
        request.path = "/v1/sessions";
        request.body = R"({"port":"/dev/ttyUSB7"})";
        request.headers = {{"host", "localhost:18730"}, {"content-type", "application/json"}};
        if (!origin.empty()) request.headers["origin"] = origin;
        const HttpResponse response = agent.Handle(request);
        return std::to_string(response.status) + " " + json::parse(response.body).value("error", "");
    };
    EXPECT_EQ(open(kPage), "200 ");
    // The same origin opens again while its first session holds the port; that session is closed,
    // and the count stays at one.
    EXPECT_EQ(open(kPage), "200 ");  // the reload: the first session is closed
    EXPECT_EQ(agent.SessionCount(), 1u);
    // The port's session belongs to kPage, so neither another page nor a request without an Origin
    // may take it over.
    EXPECT_EQ(open(kOtherPage), "409 port-in-use");
    EXPECT_EQ(open(""), "409 port-in-use");
}

// The request gap comes from the bridge's start-up: a malformed value is told
// (the agent logs it) and its default applies; simulated worlds take none.
TEST(AgentRealWorld, TheRequestGapSettingIsReadAtStartUp) {
    testing_support::ScopedEnv env;
    env.Set("TOURGATE_REQUEST_GAP_MS", "abc");
    // The variable is read when the factory is constructed; the unreadable value is recorded as
    // one setting problem, and that problem's message names the default.
    agent::RealWorldFactory malformed;
    ASSERT_EQ(malformed.SettingProblems().size(), 1u);
    EXPECT_EQ(malformed.SettingProblems().front().MessageWithDefault(),
              "TOURGATE_REQUEST_GAP_MS must be a number of milliseconds from 0 to 10000, not \"abc\"; "
              "the default 0 applies");
    std::string error;
    agent::SessionOptions options;
    EXPECT_EQ(malformed.Create(options, &error)->Environment().requestGapMs, 0u);

    // Set before valid is constructed, because a factory built earlier does not see the change.
    env.Set("TOURGATE_REQUEST_GAP_MS", "250");
    agent::RealWorldFactory valid;
    EXPECT_TRUE(valid.SettingProblems().empty());
    EXPECT_EQ(valid.Create(options, &error)->Environment().requestGapMs, 250u);
    // The simulated factory gets 0 even though the variable now holds 250.
    agent::SimWorldFactory simulated(1101, sim::RecordFile{});
    EXPECT_EQ(simulated.Create(options, &error)->Environment().requestGapMs, 0u);
}

TEST(AgentLocking, OnlySerialRecordersOnTheirOwnPortsRunInParallel) {
    struct Case {
        int model;
        bool ownPort;
        bool shares;
    };
    const Case cases[] = {
        {1101, true, false},  {1101, false, true},   // port discovery is shared
        {20012002, true, false}, {2002, true, false},
        {1001, true, true},                          // the USB driver binding
        {2050, true, true},                          // the download file
        {6001, true, true},                          // the PX library and its log
        {9000, true, true},  {12345, true, true},    // a database terminal, an unknown USB model
    };
    // shares is what SharesProcessState answers for the model's opening profile and port. By the
    // test's name, false is what lets a session run alongside others, and model 1101 gets it only
    // on its own port.
    for (const Case& c : cases) {
        EXPECT_EQ(bridge::SharesProcessState(bridge::OpeningProfile(c.model), c.ownPort), c.shares)
            << c.model << (c.ownPort ? " on its own port" : "");
    }
}

// The system's code page made GBK, whatever the test's locale: code page 0
// is served as 936.
class GbkAnsiCodePages : public platform::TextCodePages {
public:
    // Both conversions go to the POSIX implementation, with only the ANSI code page replaced by
    // GBK.
    std::u16string ToUtf16(unsigned codePage, const std::string& text) override {
        return real_.ToUtf16(Served(codePage), text);
    }
    std::string FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) override {
        return real_.FromUtf16(Served(codePage), text, defaultChar);
    }
    // Passed straight through, with no code page to remap.
    std::string MapToSimplified(const std::string& gbkText) override { return real_.MapToSimplified(gbkText); }

private:
    // The ANSI code page becomes GBK; every other code page is passed on unchanged.
    static unsigned Served(unsigned codePage) {
        return codePage == platform::kAnsiCodePage ? platform::kCodePageGbk : codePage;
    }
    platform::PosixTextCodePages real_;
};

// MapArguments converts each text argument to the system code page through gbk. A character the
// code page lacks refuses the call and names its code point, rather than being replaced.
TEST(AgentCallMapping, TextsCrossIntoTheSystemCharacterSetExactlyOrNotAtAll) {
    GbkAnsiCodePages gbk;
    const bridge::ItgateMethod* setGuard = bridge::FindItgateMethod("SetGuard");
    const bridge::ItgateMethod* setDomain = bridge::FindItgateMethod("SetDomain");
    ASSERT_TRUE(setGuard && setDomain);
    struct Case {
        const bridge::ItgateMethod* method;
        json args;
        const char* ansi;   // the text the bridge gets, or nullptr for a refusal
        const char* error;  // what the refusal names
    };
    // ansi holds the bytes the bridge must receive for the first argument. The last three cases
    // show that a code point beyond 16 bits, or a Latin letter with no GBK form, is refused, and
    // that SetDomain names its own argument in the error.
    const Case cases[] = {
        {setGuard, {"G77,\u5F20\u4E09\r\n"}, "G77,\xD5\xC5\xC8\xFD\r\n", ""},
        {setGuard, {"G77,Zhang San\r\n"}, "G77,Zhang San\r\n", ""},
        {setGuard, {""}, "", ""},
        {setGuard, {"G77,\uD55C\r\n"}, nullptr, "value has a character the system's character set cannot "
                                                "represent (U+D55C)"},
        {setGuard, {"G77,\u5F20\xF0\x9F\x98\x80\r\n"}, nullptr, "(U+1F600)"},  // past the 16-bit plane
        {setGuard, {"G77,K\u00F6ln?\r\n"}, nullptr, "(U+00F6)"},  // no best-fit "o", no '?'
        {setDomain, {"\u5F20", "\uD55C", 80}, nullptr, "domain has a character"},
    };
    for (const Case& c : cases) {
        std::vector<bridge::MethodValue> mapped;
        std::string error;
        const bool ok = agent::MapArguments(*c.method, c.args, agent::ArgumentLimits{}, &gbk, &mapped, &error);
        // Success is expected exactly when the case gives bytes to compare.
        EXPECT_EQ(ok, c.ansi != nullptr) << c.args.dump() << ": " << error;
        // Only the first mapped value is compared, the text argument in every case.
        if (ok && c.ansi) {
            EXPECT_EQ(mapped[0].text, c.ansi) << c.args.dump();
        } else if (!ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.args.dump() << ": " << error;
        }
    }

    // Results: the code page's text as UTF-8, or nothing at all for bytes
    // that are not text of the code page (no U+FFFD in their place).
    EXPECT_EQ(agent::ResultJson(bridge::MethodValue::Text("S001\t\xCA\xC2\xBC\xFE\r\n"), &gbk),
              json("S001\t\u4E8B\u4EF6\r\n"));
    EXPECT_EQ(agent::ResultJson(bridge::MethodValue::Text(""), &gbk), json(""));
    EXPECT_EQ(agent::ResultJson(bridge::MethodValue::Long(-1006), &gbk), json(-1006));
    // Each string here is a byte sequence that is not whole GBK text, so ResultJson returns
    // nothing rather than a string with replacement characters.
    for (const char* bad : {"\xFF", "name \xD5", "\xD5\xC5\x81\x30", "a\xCA\xC2\xBC"}) {
        EXPECT_EQ(agent::ResultJson(bridge::MethodValue::Text(bad), &gbk), std::nullopt) << bad;
    }
}

// Sets LC_CTYPE for the length of a test, as a user's locale would.
class CharacterSet {
public:
    // Saves the name of the current LC_CTYPE so it can be put back afterwards.
    CharacterSet() : saved_(std::setlocale(LC_CTYPE, nullptr)) {}
    // Runs even when an ASSERT ends the test early, so a later test never inherits the GBK locale.
    ~CharacterSet() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    // Returns false when the system does not have the locale.
    bool Use(const char* locale) { return std::setlocale(LC_CTYPE, locale) != nullptr; }

private:
    std::string saved_;
};

TEST(AgentCharacterSet, RefusesTextsTheLocaleCannotCarryAndResultsThatAreNotItsText) {
    // A 3001 recorder keeps a name after its terminal number and gives it back.
    platform::FakeClock clock;
    // A simulated model 3002 recorder with no records. Its terminal number holds a name, and the
    // tests below read that name back.
    agent::SimWorldFactory worlds(3002, sim::RecordFile{});
    agent::Agent agent(agent::AgentSettings{}, worlds, clock);
    auto post = [&agent](const std::string& path, const json& body) {
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.body = body.dump();
        request.headers["host"] = "127.0.0.1:" + std::to_string(agent::kDefaultPort);
        request.headers["content-type"] = "application/json";
        const HttpResponse response = agent.Handle(request);
        // The status is always three digits followed by a space, so substr(4) below is the body.
        return std::to_string(response.status) + " " + response.body;
    };
    const std::string opened = post("/v1/sessions", json::object());
    const std::string calls = "/v1/sessions/" + json::parse(opened.substr(4)).value("session", "") + "/calls";
    auto call = [&](const json& body) { return post(calls, body); };
    const json getTermno = {{"method", "GetTermno"}};

    CharacterSet characterSet;
    // The locale is switched after the session is opened and takes effect on the next call, so the
    // agent converts texts by the LC_CTYPE in force at each call.
    ASSERT_TRUE(characterSet.Use("zh_CN.GBK")) << "the locale zh_CN.GBK is missing (bash scripts/test.sh makes it)";
    EXPECT_EQ(call({{"method", "OpenUsb"}, {"args", {3002}}}), R"(200 {"failed":false,"result":9})");
    EXPECT_EQ(call({{"method", "SetTermno"}, {"args", {"12:\u5F20\u4E09"}}}), R"(200 {"failed":false,"result":9})");
    // The name stored through GBK comes back as the same characters, after the stored terminal
    // number.
    EXPECT_EQ(call(getTermno), "200 {\"failed\":false,\"result\":\"0012:\u5F20\u4E09\"}");
    // Hangul is not in GBK: refused, nothing sent (the name is still there).
    const std::string hangul = call({{"method", "SetTermno"}, {"args", {"12:\uD55C"}}});
    EXPECT_EQ(hangul.substr(0, 4), "400 ");
    EXPECT_EQ(json::parse(hangul.substr(4)).value("error", ""), "arguments");
    EXPECT_EQ(json::parse(hangul.substr(4)).value("message", ""),
              "termno has a character the system's character set cannot represent (U+D55C)");
    // The refused SetTermno sent nothing, so the earlier name is still stored.
    EXPECT_EQ(call(getTermno), "200 {\"failed\":false,\"result\":\"0012:\u5F20\u4E09\"}");

    // The same recorder read where the locale is UTF-8: its GBK name is not
    // UTF-8 text, so the agent says so instead of passing U+FFFD on.
    ASSERT_TRUE(characterSet.Use("C.UTF-8"));
    const std::string foreign = call(getTermno);
    // A 502 with result-not-text: the recorder's stored bytes are not valid text in the new
    // locale.
    EXPECT_EQ(foreign.substr(0, 4), "502 ");
    EXPECT_EQ(json::parse(foreign.substr(4)).value("error", ""), "result-not-text");
    // Under UTF-8 the Hangul text is accepted and comes back unchanged.
    EXPECT_EQ(call({{"method", "SetTermno"}, {"args", {"12:\uD55C"}}}), R"(200 {"failed":false,"result":9})");
    EXPECT_EQ(call(getTermno), "200 {\"failed\":false,\"result\":\"0012:\uD55C\"}");
}

TEST(AgentAllowList, ParsesOriginsOneALine) {
    std::vector<std::string> origins;
    std::string error;
    // Comments after '#', blank lines, CR LF endings, surrounding spaces and a trailing slash are
    // all taken out. The host is kept in lower case.
    EXPECT_TRUE(agent::ParseAllowList("# the patrol site\n\nhttps://Patrol.Example.org/\r\n  http://127.0.0.1:8080  # test\n",
                                      &origins, &error));
    EXPECT_EQ(origins, (std::vector<std::string>{"https://patrol.example.org", "http://127.0.0.1:8080"}));
    for (const char* bad : {"patrol.example.org\n", "ftp://x\n", "https://\n", "https://a/b\n", "*\n", "https://a:\n",
                            "https://a:x\n", "https://a:65536\n", "https://a:-1\n", "https://:443\n",
                            "https://a:1:2\n"}) {
        std::vector<std::string> none;
        EXPECT_FALSE(agent::ParseAllowList(bad, &none, &error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

// Entries are kept as a browser sends its Origin: the scheme and the host in
// lower case, no port where it is the scheme's default.
TEST(AgentAllowList, EntriesAreTheOriginsBrowsersSend) {
    // The default port is dropped only when it matches the scheme: 443 for https, 80 for http.
    // Leading zeros such as 0080 are read as the number.
    const struct {
        const char* entry;
        const char* origin;
    } cases[] = {
        {"https://patrol.example.org:443", "https://patrol.example.org"},
        {"HTTPS://Patrol.Example.ORG:443/", "https://patrol.example.org"},
        {"http://patrol.example.org:80", "http://patrol.example.org"},
        {"http://patrol.example.org:0080", "http://patrol.example.org"},
        {"https://patrol.example.org:8443", "https://patrol.example.org:8443"},
        {"http://patrol.example.org:443", "http://patrol.example.org:443"},
        {"https://patrol.example.org:80", "https://patrol.example.org:80"},
        {"http://[::1]:80", "http://[::1]"},
        {"http://127.0.0.1:8000", "http://127.0.0.1:8000"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> origins;
        std::string error;
        ASSERT_TRUE(agent::ParseAllowList(c.entry, &origins, &error)) << c.entry << ": " << error;
        EXPECT_EQ(origins, std::vector<std::string>{c.origin}) << c.entry;

        // A browser on that page is served.
        platform::FakeClock clock;
        agent::SimWorldFactory worlds(1101, sim::RecordFile{});
        agent::AgentSettings settings;
        settings.allowedOrigins = origins;
        agent::Agent agent(settings, worlds, clock);
        HttpRequest request;
        request.method = "GET";
        request.path = "/v1/ping";
        request.headers = {{"host", "127.0.0.1:18730"}, {"origin", c.origin}};
        const HttpResponse response = agent.Handle(request);
        EXPECT_EQ(response.status, 200) << c.entry;
        EXPECT_EQ(response.Header("Access-Control-Allow-Origin"), c.origin) << c.entry;
    }
}

// How the HTTP front sees a connection's bytes before it hands a request on
// (small limits: 4 header lines, 200 bytes of head, 10 of body).
TEST(AgentRequestHead, WholeIncompleteOrRefused) {
    using Kind = agent::RequestShape::Kind;
    // A 4-line header limit, a 200-byte head limit and a 10-byte body limit.
    const agent::HeadLimits limits{4, 200, 10};
    // A marker value in the length column that means the whole input.
    const size_t kAll = static_cast<size_t>(-1);
    const std::string get = "GET /v1/ping HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string post = "POST /v1/sessions HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n";
    auto headers = [](int count) {
        std::string text = "GET / HTTP/1.1\r\n";
        for (int i = 0; i < count; ++i) text += "X: " + std::to_string(i) + "\r\n";
        return text;
    };
    // Lengths worked out: "one over the bound" has a 39-byte head plus the 11 declared bytes,
    // which gives 50. "200 bytes of head" is 16 + 3 + 177 + 4 bytes. 200 bytes with no end are
    // refused because the end would take the head over the bound, while 199 bytes are still
    // incomplete.
    const struct {
        const char* what;
        std::string bytes;
        Kind kind;
        size_t length;  // Whole and Incomplete with a whole head: head and body (kAll: every byte)
        int status;
    } cases[] = {
        {"nothing yet", "", Kind::Incomplete, 0, 0},
        {"half a head", get.substr(0, 20), Kind::Incomplete, 0, 0},
        {"a head", get, Kind::Whole, kAll, 0},
        {"a head and the next request's start", get + "GE", Kind::Whole, get.size(), 0},
        {"a head without its body", post + "{", Kind::Incomplete, post.size() + 2, 0},
        {"a head and its body", post + "{}", Kind::Whole, kAll, 0},
        {"the length's name in any case", "POST / HTTP/1.1\r\ncontent-LENGTH:  2 \r\n\r\n{}", Kind::Whole, kAll, 0},
        {"the same length twice", "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}", Kind::Whole,
         kAll, 0},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", Kind::Refused, 0, 400},
        {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 2x\r\n\r\n", Kind::Refused, 0, 400},
        {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Kind::Refused, 0, 400},
        {"a body in chunks", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Kind::Refused, 0, 411},
        {"a body one over the bound (the agent answers)", "POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n",
         Kind::Incomplete, 50, 0},
        {"a body two over the bound", "POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n", Kind::Refused, 0, 413},
        {"a huge body", "POST / HTTP/1.1\r\nContent-Length: 999999999999999999\r\n\r\n", Kind::Refused, 0, 413},
        {"4 header lines", headers(4) + "\r\n", Kind::Whole, kAll, 0},
        {"5 header lines", headers(5) + "\r\n", Kind::Refused, 0, 431},
        {"5 header lines, the head not ended", headers(5), Kind::Refused, 0, 431},
        {"200 bytes of head", "GET / HTTP/1.1\r\nX: " + std::string(177, 'v') + "\r\n\r\n", Kind::Whole, kAll, 0},
        {"201 bytes of head", "GET / HTTP/1.1\r\nX: " + std::string(178, 'v') + "\r\n\r\n", Kind::Refused, 0, 431},
        {"200 bytes and no end", "GET / HTTP/1.1\r\nX: " + std::string(181, 'v'), Kind::Refused, 0, 431},
        {"199 bytes and no end", "GET / HTTP/1.1\r\nX: " + std::string(180, 'v'), Kind::Incomplete, 0, 0},
        {"lines ended by LF alone never end a head", "GET / HTTP/1.1\nHost: h\n\n", Kind::Incomplete, 0, 0},
    };
    for (const auto& c : cases) {
        const agent::RequestShape shape = agent::ExamineRequest(c.bytes, limits);
        EXPECT_EQ(shape.kind, c.kind) << c.what;
        // A refused request has no length worth checking.
        if (c.kind != Kind::Refused) {
            EXPECT_EQ(shape.length, c.length == kAll ? c.bytes.size() : c.length) << c.what;
        }
        EXPECT_EQ(shape.status, c.status) << c.what;
    }

    // An Expect header with the body not yet sent: the request is incomplete, and the head is the
    // whole input.
    const std::string asking = "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n";
    const agent::RequestShape shape = agent::ExamineRequest(asking, limits);
    EXPECT_EQ(shape.kind, Kind::Incomplete);
    EXPECT_TRUE(shape.expectsContinue);
    // expectAt and expectLength locate the whole Expect line, with its CR LF, inside the bytes.
    EXPECT_EQ(asking.substr(shape.expectAt, shape.expectLength), "Expect: 100-Continue\r\n");
    EXPECT_EQ(shape.headLength, asking.size());
    // A request without an Expect header is not marked as awaiting a continue.
    EXPECT_FALSE(agent::ExamineRequest(post, limits).expectsContinue);
}

}  // namespace
