// The local agent's request handling, apart from any socket: a request in,
// a response out. The HTTP server (http_front.h) and the tests feed it.
//
//   GET    /v1/ping                    {"agent":"ykt-agent","version":...,"sim":MODEL|null}
//   GET    /v1/methods                 both method tables: names, parameters, result kinds
//   POST   /v1/sessions                {} or {"port":PATH} -> {"session":ID}
//                                       (a port another session holds: 409)
//   POST   /v1/sessions/ID/calls       {"method":NAME,"args":[...]} -> {"result":...,"failed":bool}
//   GET    /v1/sessions/ID/progress    {"busy":bool,"method":NAME,"low":N,"high":N,"position":N}
//   DELETE /v1/sessions/ID             closes the session and its port
//
// Every refusal is {"error":CODE,"message":TEXT} with a 4xx status; a call
// made whose text result is not valid in the system's character set answers
// the same way with 502 and "result-not-text".
// Security: the Host header must name the loopback and our port (against
// DNS rebinding); a request with an Origin header is served only for
// origins on the allow-list, and only those get CORS answers (the
// private-network preflight included); POST bodies must be
// application/json; bodies, their nesting and texts are bounded; a session
// answers only the origin that made it (or, made without an Origin, only
// requests without one); sessions idle too long are closed. The log gets no
// arguments and no results, and every line is escaped and bounded.
//
// Sessions are bounded (maxSessions). A page that opens one more when the
// bound is reached (a reload, another tab) takes the place of its own
// origin's longest-idle session with no call running, and a page naming a
// port that an idle session of its own origin holds takes it over: a page
// never locks itself out. Another origin's sessions, and sessions in a
// call, are never taken; requests without an Origin keep the plain bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "agent/call_mapping.h"
#include "agent/session.h"
#include "platform/clock.h"
#include "sitelock/origin.h"

namespace agent {

constexpr int kDefaultPort = 18730;

struct AgentSettings {
    int port = kDefaultPort;
    std::vector<std::string> allowedOrigins;  // as NormaliseOrigin gives them
    uint32_t idleMs = 10 * 60 * 1000;
    size_t maxBodyBytes = 64 * 1024;
    size_t maxSessions = 8;
    ArgumentLimits limits;
    int simModel = 0;  // shown by /v1/ping
};

struct SessionOptions {
    std::string port;  // empty: the bridge finds the recorder's port
};

// Makes the world of each new session (simulated or real).
class WorldFactory {
public:
    virtual ~WorldFactory() = default;
    // nullptr with `*error` set when the options cannot be served.
    virtual std::unique_ptr<SessionWorld> Create(const SessionOptions& options, std::string* error) = 0;
};

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of a header, or "" (exact name).
    std::string Header(const std::string& name) const;
};

// An origin as browsers send it (sitelock/origin.h, shared with the COM
// object's site lock).
using sitelock::NormaliseOrigin;

// An allow-list file: one origin a line; blank lines and "#" comments are
// skipped, a trailing "/" is dropped, each origin is normalised
// (NormaliseOrigin). False with `*error` for a line that is not
// "http://HOST[:PORT]" or "https://HOST[:PORT]".
bool ParseAllowList(const std::string& text, std::vector<std::string>* origins, std::string* error);

// The longest log line, in bytes.
constexpr size_t kMaxLogLine = 300;

// `text` fit for a log line: every byte outside printable ASCII, and the
// backslash, as \xNN; cut (ending in "...") to kMaxLogLine bytes.
std::string LogLine(const std::string& text);

class Agent {
public:
    using Log = std::function<void(const std::string&)>;
    Agent(AgentSettings settings, WorldFactory& worlds, platform::Clock& clock, Log log = nullptr);
    ~Agent();

    HttpResponse Handle(const HttpRequest& request);
    // Closes the sessions idle longer than the setting (not those in a call).
    void Sweep();
    // The port actually bound (when the setting was 0).
    void SetPort(int port) { settings_.port = port; }
    const AgentSettings& Settings() const { return settings_; }
    size_t SessionCount();

private:
    struct Entry {
        std::shared_ptr<Session> session;
        uint32_t lastUsed = 0;
        std::string port;   // the port the session was made for, if one was named
        std::string owner;  // the normalised origin that made it; "" without an Origin
    };
    HttpResponse Route(const HttpRequest& request, const std::string& owner);
    HttpResponse OpenSession(const HttpRequest& request, const std::string& owner);
    HttpResponse CallMethod(const std::string& id, const std::string& owner, const HttpRequest& request);
    HttpResponse ShowProgress(const std::string& id, const std::string& owner);
    HttpResponse CloseSession(const std::string& id, const std::string& owner);
    // The session `id` if `owner` made it, else nullptr (as for no session).
    std::shared_ptr<Session> Find(const std::string& id, const std::string& owner);
    void Touch(const std::string& id);
    bool HostAllowed(const std::string& host) const;
    bool OriginAllowed(const std::string& origin) const;
    void Note(const std::string& line);

    AgentSettings settings_;
    WorldFactory& worlds_;
    platform::Clock& clock_;
    Log log_;
    std::mutex processLock_;  // see session.h
    std::mutex mutex_;        // guards sessions_
    std::map<std::string, Entry> sessions_;
};

}  // namespace agent
