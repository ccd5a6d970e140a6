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
// private-network preflight included); bodies and texts are bounded;
// sessions idle too long are closed. The log gets no arguments and no
// results.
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

#include "platform/clock.h"
#include "tools/agent/call_mapping.h"
#include "tools/agent/session.h"

namespace agent {

constexpr int kDefaultPort = 18730;

struct AgentSettings {
    int port = kDefaultPort;
    std::vector<std::string> allowedOrigins;  // exact "scheme://host[:port]"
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

// An allow-list file: one origin a line; blank lines and "#" comments are
// skipped, a trailing "/" is dropped. False with `*error` for a line that is
// not "http://HOST[:PORT]" or "https://HOST[:PORT]".
bool ParseAllowList(const std::string& text, std::vector<std::string>* origins, std::string* error);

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
        std::string port;  // the port the session was made for, if one was named
    };
    HttpResponse Route(const HttpRequest& request);
    HttpResponse OpenSession(const HttpRequest& request);
    HttpResponse CallMethod(const std::string& id, const HttpRequest& request);
    HttpResponse ShowProgress(const std::string& id);
    HttpResponse CloseSession(const std::string& id);
    std::shared_ptr<Session> Find(const std::string& id);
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
