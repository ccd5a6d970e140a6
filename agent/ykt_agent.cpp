// ykt-agent: the local device agent for patrol pages in current browsers.
// Serves the bridge's methods and the patrol control's YKT methods over HTTP
// on the loopback interface (see agent.h for the requests).
//
//   ykt-agent [--port N] [--allow FILE] [--idle SECONDS] [--serial-port NAME]... [--sim MODEL [--records FILE]]
//             [--quiet]
//   ykt-agent --methods      the method tables as GET /v1/methods gives them
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent.h"
#include "agent/host.h"
#include "agent/http_front.h"
#include "agent/sim_world.h"
#include "agent/world.h"
#include "platform/settings.h"
#include "sitelock/site_lock.h"
#include "tools/user_locale.h"

namespace {

// Filled by ParseOptions; settings go to the Agent as they are.
struct Options {
    agent::AgentSettings settings;
    std::string allowFile;
    std::string recordsFile;
    std::vector<std::string> serialPorts;  // the administrator's list
    bool quiet = false;
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: ykt-agent [--port N] [--allow FILE] [--idle SECONDS] [--serial-port NAME]...\n"
                 "                 [--sim MODEL [--records FILE]] [--quiet]\n"
                 "       ykt-agent --methods\n"
                 "Serves the recorder bridge to patrol pages over HTTP on 127.0.0.1 and ::1.\n"
                 "  --port N        the port (default %d; 0: any free one, printed on stdout)\n"
                 "  --allow FILE    the origins allowed to call, one a line (default %s;\n"
                 "                  a missing file allows none); the origins of the setting\n"
                 "                  YKT_ALLOWED_ORIGINS (separated by ; or blanks) are allowed too\n"
                 "  --idle SECONDS  sessions idle this long are closed and their port released (default 600)\n"
                 "  --serial-port NAME\n"
                 "                  a port pages may name (repeat it for more); with none, pages may name\n"
                 "                  the serial ports with a device behind them (tgate ports)\n"
                 "  --sim MODEL     every session gets a simulated recorder of that model, on virtual time\n"
                 "  --records FILE  record blocks for the simulated recorders (as tgate --records)\n"
                 "  --quiet         no log lines on stderr\n"
                 "  --methods       prints the methods pages can call (as GET /v1/methods answers) and ends\n",
                 agent::kDefaultPort, agent::DefaultAllowListPath().c_str());
}

// A port name as the administrator gives it: 1 to 256 bytes, no control
// characters (a page's name must match it exactly).
bool PortNameOk(const char* name) {
    const size_t length = std::strlen(name);
    // An empty name, a name over 256 bytes, or any byte below 0x20 or equal to 0x7F fails.
    return length > 0 && length <= 256 &&
           std::none_of(name, name + length, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// The whole text must be a base-10 number within low..high inclusive: "80x" and "" fail, and an
// overflowing value fails its range because strtol saturates.
bool ParseNumber(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && *value >= low && *value <= high;
}

// 0: go on; otherwise the exit status.
int ParseOptions(int argc, char** argv, Options* options) {
    // Set first, so --allow given anywhere replaces it.
    options->allowFile = agent::DefaultAllowListPath();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        long value = 0;
        // An option that needs a value and is last on the line falls through to the error branch.
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            // -1 asks main to end with status 0.
            return -1;
        } else if (option == "--methods") {
            // The tables the page module's types are generated from.
            std::printf("%s\n", agent::MethodListJson().dump(2).c_str());
            return -1;
        } else if (option == "--quiet") {
            options->quiet = true;
        } else if (option == "--port" && hasValue && ParseNumber(argv[i + 1], 0, 65535, &value)) {
            options->settings.port = static_cast<int>(value);
            ++i;
        } else if (option == "--idle" && hasValue && ParseNumber(argv[i + 1], 1, 86400, &value)) {
            // At most 86400 seconds gives 86,400,000 ms, which fits uint32_t.
            options->settings.idleMs = static_cast<uint32_t>(value) * 1000;
            ++i;
        } else if (option == "--sim" && hasValue && ParseNumber(argv[i + 1], 1, 99999999, &value)) {
            options->settings.simModel = static_cast<int>(value);
            ++i;
        } else if (option == "--allow" && hasValue) {
            // ++i consumes the value, so the loop's own ++i moves to the next option.
            options->allowFile = argv[++i];
        } else if (option == "--records" && hasValue) {
            options->recordsFile = argv[++i];
        } else if (option == "--serial-port" && hasValue && PortNameOk(argv[i + 1])) {
            options->serialPorts.push_back(argv[++i]);
        } else {
            // The following argument is shown whether or not it was meant as this option's value.
            std::fprintf(stderr, "ykt-agent: cannot use %s%s%s (ykt-agent --help)\n", option.c_str(),
                         hasValue ? " " : "", hasValue ? argv[i + 1] : "");
            return 2;
        }
    }
    // Checked after the loop, so the order of the options does not matter.
    if (!options->recordsFile.empty() && !options->settings.simModel) {
        std::fprintf(stderr, "ykt-agent: --records needs --sim\n");
        return 2;
    }
    // Administrator ports and a simulated model exclude each other.
    if (!options->serialPorts.empty() && options->settings.simModel) {
        std::fprintf(stderr, "ykt-agent: --serial-port names this computer's ports; simulated recorders take none\n");
        return 2;
    }
    return 0;
}

bool LoadAllowList(const std::string& path, std::vector<std::string>* origins) {
    std::ifstream file(path, std::ios::binary);
    // A missing file is not an error; it leaves the list as it was.
    if (!file) return true;  // no file: nobody is allowed
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    // A malformed file stops the agent; main exits with status 2.
    if (!agent::ParseAllowList(text.str(), origins, &error)) {
        std::fprintf(stderr, "ykt-agent: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The shared allow-list (YKT_ALLOWED_ORIGINS, which the COM object reads
// too) joins the file's origins. Its entries that are not origins are
// skipped; `ignored` gets a log line for each.
bool AddSharedAllowList(std::vector<std::string>* origins, std::vector<std::string>* ignored) {
    const std::optional<std::string> setting = platform::ReadSetting(sitelock::kAllowedOriginsSetting);
    // Without the setting, only the file's origins apply.
    if (!setting) return false;
    const sitelock::OriginList shared = sitelock::ParseOriginList(*setting);
    for (const std::string& origin : shared.origins) {
        // Origins already taken from the file are not added twice.
        if (std::find(origins->begin(), origins->end(), origin) == origins->end()) origins->push_back(origin);
    }
    for (const std::string& entry : shared.ignored) ignored->push_back(sitelock::IgnoredEntryMessage(entry));
    // True only when the setting gave at least one origin; main uses it for the start-up log line.
    return !shared.Empty();
}

}  // namespace

int main(int argc, char** argv) {
    tools::UseUserLocale();
    Options options;
    // Status -1 (help or --methods) ends with 0; 2 ends with 2.
    if (const int status = ParseOptions(argc, argv, &options)) return status < 0 ? 0 : status;
    if (!LoadAllowList(options.allowFile, &options.settings.allowedOrigins)) return 2;
    std::vector<std::string> ignoredOrigins;
    const bool sharedList = AddSharedAllowList(&options.settings.allowedOrigins, &ignoredOrigins);
    std::unique_ptr<agent::WorldFactory> worlds;
    std::vector<bridge::SettingProblem> settingProblems;
    if (options.settings.simModel) {
        sim::RecordFile records;
        if (!options.recordsFile.empty()) {
            std::string error;
            // A records file that fails to load stops the agent before it listens.
            auto file = sim::LoadRecordFile(options.recordsFile, &error);
            if (!file) {
                std::fprintf(stderr, "ykt-agent: %s\n", error.c_str());
                return 2;
            }
            records = std::move(*file);
        }
        worlds = std::make_unique<agent::SimWorldFactory>(options.settings.simModel, std::move(records));
    } else {
        auto real = std::make_unique<agent::RealWorldFactory>(options.serialPorts);
        // Copied before the factory is moved into worlds.
        settingProblems = real->SettingProblems();
        worlds = std::move(real);
    }
    // Called before the agent starts serving; WaitForStopRequest later blocks until a stop is
    // asked for.
    agent::PrepareForStopRequest();

    std::mutex logMutex;
    // With --quiet the Agent gets no log function at all.
    agent::Agent::Log log = nullptr;
    if (!options.quiet) {
        log = [&logMutex](const std::string& line) {
            // Lines logged from different threads do not interleave.
            std::lock_guard<std::mutex> lock(logMutex);
            std::fprintf(stderr, "ykt-agent: %s\n", line.c_str());
        };
        for (const bridge::SettingProblem& problem : settingProblems) log(problem.MessageWithDefault());
        for (const std::string& line : ignoredOrigins) log(agent::LogLine(line));
    }
    // worlds, log and the mutex live until main returns, so they outlive the agent built on them.
    agent::Agent agent(options.settings, *worlds, platform::SystemClock(), log);
    agent::HttpFront front(agent);
    // Returns the port bound, or a negative value; with --port 0 the system's choice comes back
    // here.
    const int port = front.Bind("127.0.0.1", options.settings.port);
    if (port < 0) {
        std::fprintf(stderr, "ykt-agent: cannot listen on 127.0.0.1:%d\n", options.settings.port);
        return 1;
    }
    // The agent is told the actual port, not the requested 0.
    agent.SetPort(port);
    // IPv6 loopback is optional and uses the same port; a failure only drops it from the banner.
    const bool ipv6 = front.Bind("::1", port) >= 0;
    front.Start();
    // Printed on stdout and flushed, so a launching process can read the port chosen for --port 0.
    std::printf("ykt-agent listening on http://127.0.0.1:%d%s\n", port, ipv6 ? " and http://[::1]" : "");
    std::fflush(stdout);
    if (!options.quiet) {
        std::fprintf(stderr, "ykt-agent: %zu allowed origin(s) from %s%s%s\n", options.settings.allowedOrigins.size(),
                     options.allowFile.c_str(), sharedList ? " and YKT_ALLOWED_ORIGINS" : "",
                     options.settings.simModel ? "; simulated recorders" : "");
    }

    // Idle sessions are closed once a second, until the agent is asked to end.
    std::mutex stopMutex;
    std::condition_variable stopped;
    bool stopping = false;
    // wait_for with a predicate returns false on each one-second timeout, which runs Sweep, and
    // true once stopping is set.
    std::thread sweeper([&] {
        std::unique_lock<std::mutex> lock(stopMutex);
        while (!stopped.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) agent.Sweep();
    });
    // The main thread blocks here until a stop is requested.
    agent::WaitForStopRequest();
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        // Set under stopMutex, so the sweeper cannot miss it between its check and its wait.
        stopping = true;
    }
    stopped.notify_all();
    sweeper.join();
    // The front stops only after the sweeper has joined; front is then destroyed before agent, in
    // reverse order of declaration.
    front.Stop();
    return 0;
}
