#include "agent/agent.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>

namespace agent {

namespace {

const char* const kVersion = "1";
const std::string kSessions = "/v1/sessions";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

HttpResponse Json(int status, const nlohmann::json& body) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

HttpResponse Refuse(int status, const std::string& code, const std::string& message) {
    return Json(status, {{"error", code}, {"message", message}});
}

std::string HeaderOf(const HttpRequest& request, const std::string& name) {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? "" : it->second;
}

// 128 bits from the system's random source, in hex: a page learns an id only
// from the answer that made the session.
std::string NewSessionId() {
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(mutex);
    std::ostringstream id;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        id << part;
    }
    return id.str();
}

// A POST body is JSON when its media type is exactly application/json
// (type and subtype in any case, surrounding blanks allowed); parameters may
// follow, but a charset other than UTF-8 is not JSON as the agent reads it.
bool IsJsonMediaType(const std::string& value) {
    const size_t semicolon = value.find(';');
    if (Lower(Trim(value.substr(0, semicolon))) != "application/json") return false;
    for (size_t at = semicolon; at != std::string::npos;) {
        const size_t next = value.find(';', at + 1);
        const size_t end = next == std::string::npos ? value.size() : next;
        const std::string parameter = Trim(value.substr(at + 1, end - at - 1));
        at = next;
        const size_t equals = parameter.find('=');
        if (equals == std::string::npos || Lower(Trim(parameter.substr(0, equals))) != "charset") continue;
        std::string charset = Lower(Trim(parameter.substr(equals + 1)));
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
            charset = charset.substr(1, charset.size() - 2);
        }
        if (charset != "utf-8") return false;
    }
    return true;
}

// The "bad-json" refusal for a body that is not JSON or nests too deep.
HttpResponse RefuseBody(JsonRead read, size_t maxDepth, const std::string& what) {
    if (read == JsonRead::TooDeep) {
        return Refuse(400, "bad-json",
                      "the body nests arrays and objects more than " + std::to_string(maxDepth) + " deep");
    }
    return Refuse(400, "bad-json", what);
}

}  // namespace

std::string LogLine(const std::string& text) {
    std::string line;
    size_t fits = 0;  // the length of the longest prefix that leaves room for "..."
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
        if (line.size() <= kMaxLogLine - 3) fits = line.size();
        if (line.size() > kMaxLogLine) return line.substr(0, fits) + "...";
    }
    return line;
}

std::string HttpResponse::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (header.first == name) return header.second;
    }
    return "";
}

bool ParseAllowList(const std::string& text, std::vector<std::string>* origins, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t hash = line.find('#');
        std::string origin = Trim(hash == std::string::npos ? line : line.substr(0, hash));
        if (origin.empty()) continue;
        if (origin.back() == '/') origin.pop_back();
        origin = NormaliseOrigin(origin);
        if (origin.empty()) {
            *error = "line " + std::to_string(number) + ": not an origin such as https://patrol.example.org";
            return false;
        }
        origins->push_back(origin);
    }
    return true;
}

Agent::Agent(AgentSettings settings, WorldFactory& worlds, platform::Clock& clock, Log log)
    : settings_(std::move(settings)), worlds_(worlds), clock_(clock), log_(std::move(log)) {}

Agent::~Agent() {
    std::map<std::string, Entry> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing.swap(sessions_);
    }
}

void Agent::Note(const std::string& line) {
    if (log_) log_(LogLine(line));
}

bool Agent::HostAllowed(const std::string& host) const {
    const std::string port = ":" + std::to_string(settings_.port);
    const std::string name = Lower(host);
    return name == "127.0.0.1" + port || name == "localhost" + port || name == "[::1]" + port;
}

bool Agent::OriginAllowed(const std::string& origin) const {
    const std::string normalised = NormaliseOrigin(origin);
    const std::vector<std::string>& list = settings_.allowedOrigins;
    return !normalised.empty() && std::find(list.begin(), list.end(), normalised) != list.end();
}

HttpResponse Agent::Handle(const HttpRequest& request) {
    Sweep();
    if (!HostAllowed(HeaderOf(request, "host"))) {
        Note("refused: foreign Host header");
        return Refuse(403, "host", "the agent answers only to 127.0.0.1, localhost and [::1] on its port");
    }
    const std::string origin = HeaderOf(request, "origin");
    if (!origin.empty() && !OriginAllowed(origin)) {
        Note("refused: origin " + origin + " is not on the allow-list");
        return Refuse(403, "origin", "this site is not on the agent's allow-list");
    }
    HttpResponse response;
    if (request.method == "OPTIONS") {
        response.status = 204;
        // A preflight without an Origin is no browser's: it gets no grant.
        if (origin.empty()) return response;
        response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, DELETE");
        response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        response.headers.emplace_back("Access-Control-Max-Age", "600");
        // Chromium asks before a public or private page may reach the loopback.
        if (Lower(HeaderOf(request, "access-control-request-private-network")) == "true") {
            response.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
        }
    } else {
        response = Route(request, origin.empty() ? "" : NormaliseOrigin(origin));
    }
    if (!origin.empty()) {
        response.headers.emplace_back("Access-Control-Allow-Origin", origin);
        response.headers.emplace_back("Vary", "Origin");
    }
    return response;
}

HttpResponse Agent::Route(const HttpRequest& request, const std::string& owner) {
    const std::string& path = request.path;
    if (request.body.size() > settings_.maxBodyBytes) {
        return Refuse(413, "too-large", "the request body is larger than " + std::to_string(settings_.maxBodyBytes) +
                                            " bytes");
    }
    if (request.method == "POST" && !IsJsonMediaType(HeaderOf(request, "content-type"))) {
        return Refuse(415, "content-type", "calls are sent as application/json");
    }
    if (request.method == "GET" && path == "/v1/ping") {
        return Json(200, {{"agent", "ykt-agent"},
                          {"version", kVersion},
                          {"sim", settings_.simModel ? nlohmann::json(settings_.simModel) : nlohmann::json()}});
    }
    if (request.method == "GET" && path == "/v1/methods") return Json(200, MethodListJson());
    if (request.method == "POST" && path == kSessions) return OpenSession(request, owner);
    if (path.rfind(kSessions + "/", 0) == 0) {
        const std::string rest = path.substr(kSessions.size() + 1);
        const size_t slash = rest.find('/');
        const std::string id = rest.substr(0, slash);
        const std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
        if (request.method == "POST" && tail == "/calls") return CallMethod(id, owner, request);
        if (request.method == "GET" && tail == "/progress") return ShowProgress(id, owner);
        if (request.method == "DELETE" && tail.empty()) return CloseSession(id, owner);
    }
    return Refuse(404, "not-found", "no such request: " + request.method + " " + path.substr(0, 200));
}

HttpResponse Agent::OpenSession(const HttpRequest& request, const std::string& owner) {
    nlohmann::json body = nlohmann::json::object();
    if (!request.body.empty()) {
        const JsonRead read = ParseJsonWithin(request.body, settings_.limits.maxDepth, &body);
        if (read != JsonRead::Ok) return RefuseBody(read, settings_.limits.maxDepth, "the body must be a JSON object");
    }
    if (!body.is_object()) return Refuse(400, "bad-json", "the body must be a JSON object");
    SessionOptions options;
    if (body.contains("port")) {
        if (!body["port"].is_string() || body["port"].get_ref<const std::string&>().size() > 256) {
            return Refuse(400, "arguments", "port must be a text of at most 256 bytes");
        }
        options.port = body["port"].get<std::string>();
    }
    std::string error;
    std::unique_ptr<SessionWorld> world = worlds_.Create(options, &error);
    if (!world) return Refuse(400, "arguments", error);
    const std::string id = NewSessionId();
    // The sessions that make way for this one (see agent.h) go after the
    // lock is released, as their worker threads end.
    std::vector<std::shared_ptr<Session>> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A page's own idle session may give way; nothing else does.
        auto mayGiveWay = [&owner](const Entry& entry) {
            return !owner.empty() && entry.owner == owner && !entry.session->Busy();
        };
        std::vector<std::string> givingWay;
        bool portHeld = false;
        for (const auto& entry : sessions_) {
            if (options.port.empty() || entry.second.port != options.port) continue;
            if (mayGiveWay(entry.second)) {
                givingWay.push_back(entry.first);
            } else {
                portHeld = true;
            }
        }
        if (sessions_.size() - givingWay.size() >= settings_.maxSessions) {
            const uint32_t now = clock_.TickCount();
            const std::string* longestIdle = nullptr;
            uint32_t longest = 0;
            for (const auto& entry : sessions_) {
                if (!mayGiveWay(entry.second) ||
                    std::find(givingWay.begin(), givingWay.end(), entry.first) != givingWay.end()) {
                    continue;
                }
                const uint32_t idle = now - entry.second.lastUsed;
                if (!longestIdle || idle > longest) {
                    longestIdle = &entry.first;
                    longest = idle;
                }
            }
            if (!longestIdle) {
                return Refuse(429, "too-many-sessions",
                              "the agent serves at most " + std::to_string(settings_.maxSessions) + " sessions");
            }
            givingWay.push_back(*longestIdle);
        }
        if (portHeld) return Refuse(409, "port-in-use", "another session holds that port");
        for (const std::string& old : givingWay) {
            Note("session " + old.substr(0, 8) + " closed: its page opened another");
            closing.push_back(std::move(sessions_[old].session));
            sessions_.erase(old);
        }
        sessions_[id] = Entry{std::make_shared<Session>(std::move(world), processLock_), clock_.TickCount(),
                              options.port, owner};
    }
    Note("session " + id.substr(0, 8) + " opened");
    return Json(200, {{"session", id}});
}

std::shared_ptr<Session> Agent::Find(const std::string& id, const std::string& owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second.owner != owner) return nullptr;
    it->second.lastUsed = clock_.TickCount();
    return it->second.session;
}

void Agent::Touch(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(id);
    if (it != sessions_.end()) it->second.lastUsed = clock_.TickCount();
}

HttpResponse Agent::CallMethod(const std::string& id, const std::string& owner, const HttpRequest& request) {
    const std::string form = "a call is {\"method\": NAME, \"args\": [...]}";
    nlohmann::json body;
    const JsonRead read = ParseJsonWithin(request.body, settings_.limits.maxDepth, &body);
    if (read != JsonRead::Ok) return RefuseBody(read, settings_.limits.maxDepth, form);
    if (!body.is_object() || !body.contains("method") || !body["method"].is_string()) {
        return Refuse(400, "bad-json", form);
    }
    MappedCall call;
    const std::string& name = body["method"].get_ref<const std::string&>();
    call.method = FindMethod(name, &call.ykt);
    if (!call.method) {
        Note("refused: unknown method");
        return Refuse(404, "unknown-method", "no method of that name (GET /v1/methods lists them)");
    }
    std::shared_ptr<Session> session = Find(id, owner);
    if (!session) return Refuse(404, "no-session", "no such session (closed, or idle too long)");
    std::string error;
    const nlohmann::json args = body.contains("args") ? body["args"] : nlohmann::json::array();
    if (!MapArguments(*call.method, args, settings_.limits, session->CodePages(), &call.args, &error)) {
        return Refuse(400, "arguments", error);
    }
    const bridge::MethodValue value = session->Call(call);
    Touch(id);
    const std::optional<nlohmann::json> result = ResultJson(value, session->CodePages());
    if (!result) {
        // The call was made, but what it gave cannot be passed on as it is.
        Note("session " + id.substr(0, 8) + " " + call.method->name + ": result not text");
        return Refuse(502, "result-not-text",
                      std::string(call.method->name) +
                          " gave a text that is not valid in the system's character set; it cannot be passed on");
    }
    const bool failed = IsFailure(call, value);
    Note("session " + id.substr(0, 8) + " " + call.method->name + (failed ? ": failed" : ": done"));
    return Json(200, {{"result", *result}, {"failed", failed}});
}

HttpResponse Agent::ShowProgress(const std::string& id, const std::string& owner) {
    std::shared_ptr<Session> session = Find(id, owner);
    if (!session) return Refuse(404, "no-session", "no such session (closed, or idle too long)");
    const Progress progress = session->CurrentProgress();
    return Json(200, {{"busy", progress.busy},
                      {"method", progress.busy ? nlohmann::json(progress.method) : nlohmann::json()},
                      {"low", progress.low},
                      {"high", progress.high},
                      {"position", progress.position}});
}

HttpResponse Agent::CloseSession(const std::string& id, const std::string& owner) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = sessions_.find(id);
        if (it == sessions_.end() || it->second.owner != owner) return Refuse(404, "no-session", "no such session");
        session = std::move(it->second.session);
        sessions_.erase(it);
    }
    Note("session " + id.substr(0, 8) + " closed");
    return Json(200, {{"closed", true}});
}

void Agent::Sweep() {
    std::vector<std::shared_ptr<Session>> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t now = clock_.TickCount();
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (!it->second.session->Busy() && now - it->second.lastUsed > settings_.idleMs) {
                Note("session " + it->first.substr(0, 8) + " closed after being idle");
                closing.push_back(std::move(it->second.session));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The sessions (and their ports) go here, outside the lock.
}

size_t Agent::SessionCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.size();
}

}  // namespace agent
