// The local agent's request handling: a few requests in a row against an
// agent whose sessions have simulated recorders (virtual time), with the
// Host, Origin and Content-Type headers good, foreign or fuzzed.
//
// Input, per request: a byte picks the HTTP method; a byte of flags picks
// the Host (bits 0-1: ours, localhost, foreign, none), the Origin (bits 2-3:
// allowed, foreign, none, fuzzed: the allowed one spelt otherwise is still
// it), the Content-Type (bit 4: JSON or fuzzed)
// and the private-network preflight header (bit 5); a short text is the path
// ("{S}" in it stands for the last session's id), a fuzzed origin or type
// follows as a short text, then a 16-bit length and the body.
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/agent.h"
#include "agent/sim_world.h"
#include "platform/fake_clock.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int kPort = 18730;
const std::string kAllowed = "http://127.0.0.1:8000";

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    agent::AgentSettings settings;
    settings.port = kPort;
    settings.allowedOrigins = {kAllowed};
    settings.maxBodyBytes = 2048;
    settings.maxSessions = 3;
    settings.limits.maxTextBytes = 256;
    settings.idleMs = 1000;
    platform::FakeClock clock;
    agent::SimWorldFactory worlds(1101, sim::RecordFile{});
    agent::Agent agent(settings, worlds, clock);
    std::string session = "0";
    std::map<std::string, std::string> owners;  // session -> the origin that made it
    for (int n = 0; n < 6 && !input.Empty(); ++n) {
        static const char* const kMethods[] = {"GET", "POST", "DELETE", "OPTIONS", "PUT", ""};
        agent::HttpRequest request;
        request.method = input.Pick(kMethods);
        const uint8_t flags = input.Byte();
        request.path = Replace(input.ShortText(), "{S}", session);
        const char* const hosts[] = {"127.0.0.1:18730", "LOCALHOST:18730", "attacker.example:18730", nullptr};
        if (hosts[flags & 3]) request.headers["host"] = hosts[flags & 3];
        const int originKind = (flags >> 2) & 3;
        if (originKind == 0) request.headers["origin"] = kAllowed;
        if (originKind == 1) request.headers["origin"] = "http://127.0.0.1:8001";
        if (originKind == 3) request.headers["origin"] = input.ShortText();
        request.headers["content-type"] = (flags & 0x10) ? input.ShortText() : "application/json";
        if (flags & 0x20) request.headers["access-control-request-private-network"] = "true";
        const std::vector<uint8_t> bytes = input.Bytes(input.U16() % 4096);
        request.body.assign(bytes.begin(), bytes.end());
        clock.Advance(input.Byte() * 10000ull);

        const agent::HttpResponse response = agent.Handle(request);
        const std::string granted = response.Header("Access-Control-Allow-Origin");
        const bool hostOk = (flags & 3) < 2;
        const std::string origin = request.headers.count("origin") ? request.headers["origin"] : "";
        const bool allowed = agent::NormaliseOrigin(origin) == kAllowed;
        // Only the allowed origin, on a request to our own name, is granted.
        FUZZ_CHECK(granted.empty() || (hostOk && granted == origin && allowed));
        if (!hostOk) FUZZ_CHECK(response.status == 403);
        if (!origin.empty() && !allowed) FUZZ_CHECK(response.status == 403);
        // A session answers the origin that made it alone (or, made without
        // an Origin, only requests without one).
        const std::string prefix = "/v1/sessions/";
        if (response.status == 200 && request.path.compare(0, prefix.size(), prefix) == 0) {
            const size_t end = std::min(request.path.find('/', prefix.size()), request.path.size());
            const std::string id = request.path.substr(prefix.size(), end - prefix.size());
            if (owners.count(id)) FUZZ_CHECK(owners[id] == (origin.empty() ? "" : kAllowed));
        }
        if (response.Header("Access-Control-Allow-Private-Network") == "true") {
            FUZZ_CHECK(request.method == "OPTIONS" && granted == kAllowed);
        }
        if (request.body.size() > settings.maxBodyBytes && request.method != "OPTIONS" && hostOk &&
            (origin.empty() || allowed)) {
            FUZZ_CHECK(response.status == 413);
        }
        FUZZ_CHECK(agent.SessionCount() <= settings.maxSessions);
        if (response.status == 204) continue;
        const nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
        FUZZ_CHECK(body.is_object());
        FUZZ_CHECK((response.status == 200) != body.contains("error"));
        if (response.status == 200 && body.contains("session")) {
            session = body["session"].get<std::string>();
            owners[session] = origin.empty() ? "" : kAllowed;
        }
    }
    return 0;
}
