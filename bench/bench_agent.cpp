// Times what ykt-agent adds to the bridge, with the programs as users run
// them: the agent and tgate are started as processes, the agent is called
// over HTTP on the loopback, as a page's module calls it.
//
//   bench_agent --agent PATH --tgate PATH [--model 1101] [--calls 2000] [--blocks 200]
//
// Rows:
//   added time per call, 1 and 8 sessions, median and 99th percentile: each
//     call's time through the agent (a simulating agent, a keep-alive HTTP
//     connection per session, sessions calling at once) less the median
//     time of the same call on a bridge object in this process, on the same
//     simulated recorder (the world every session of a simulating agent
//     gets). The call is GetRecordCount after OpenUsb: one short exchange.
//   download through the agent against tgate: --blocks short blocks from a
//     line-paced simulated recorder on a pty (as bench_download serves it),
//     through the agent (session, OpenUsb, GetRecords, session closed) and
//     through `tgate OpenUsb MODEL GetRecords` (the process from start to
//     end), the port named by TOURGATE_PORT for both; medians of 3 runs
//     each, taken in turn.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "agent/sim_world.h"
#include "bench/bench_common.h"
#include "bench/paced_recorder.h"
#include "bridge/family/families.h"
#include "bridge/itgate_table.h"
#include "bridge/model/model_profile.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"
#include "sim/recorder/pty_server.h"
#include "sim/recorder/recorder_sim.h"

namespace {

constexpr int kBlockOverhead = 11;  // a block's header, index and trailer
constexpr int kRuns = 3;            // downloads each way
constexpr double kDownloadGoal = 1.05;
// The added time's goals: small beside one short block's 8.7 ms on the line;
// 8 sessions share 2 processors here.
constexpr double kMedianGoalUs = 500;
constexpr double kTailGoalUs = 2000;
constexpr double kMedianGoal8Us = 2000;
constexpr double kTailGoal8Us = 5000;

// A child process with its stdout on a pipe (or /dev/null).
struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child Spawn(const std::vector<std::string>& argv, const std::string& portSetting, bool pipeOut) {
    int fds[2] = {-1, -1};
    if (pipeOut && pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (!portSetting.empty()) setenv("TOURGATE_PORT", portSetting.c_str(), 1);
        const int out = pipeOut ? fds[1] : open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Child child;
    child.pid = pid;
    if (pipeOut) {
        close(fds[1]);
        child.out = fds[0];
    }
    return child;
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ykt-agent on any free port; its port, or -1.
class AgentProcess {
public:
    AgentProcess(const std::string& program, const std::vector<std::string>& options, const std::string& portSetting) {
        std::vector<std::string> argv = {program, "--port", "0", "--quiet", "--allow", "/dev/null"};
        argv.insert(argv.end(), options.begin(), options.end());
        child_ = Spawn(argv, portSetting, true);
        if (child_.pid < 0) return;
        // "ykt-agent listening on http://127.0.0.1:PORT ..."
        std::string line;
        pollfd wait{child_.out, POLLIN, 0};
        char c = 0;
        while (line.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0 && read(child_.out, &c, 1) == 1) {
            line += c;
        }
        const size_t at = line.find("127.0.0.1:");
        if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 10);
    }
    ~AgentProcess() {
        if (child_.pid > 0) {
            kill(child_.pid, SIGTERM);
            Wait(child_.pid);
        }
        if (child_.out >= 0) close(child_.out);
    }
    int Port() const { return port_; }

private:
    Child child_;
    int port_ = -1;
};

// A page's view of one session: a keep-alive connection to the agent.
class AgentSession {
public:
    explicit AgentSession(int port) : client_("127.0.0.1", port) {
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);  // as browsers do
        client_.set_read_timeout(120, 0);
        const auto opened = client_.Post("/v1/sessions", "{}", "application/json");
        if (opened && opened->status == 200) id_ = nlohmann::json::parse(opened->body).value("session", "");
    }
    ~AgentSession() { Close(); }
    bool Ok() const { return !id_.empty(); }

    // The call's result, or null when the agent refused it.
    nlohmann::json Call(const std::string& method, const nlohmann::json& args = nlohmann::json::array()) {
        const nlohmann::json body = {{"method", method}, {"args", args}};
        const auto answer = client_.Post(("/v1/sessions/" + id_ + "/calls").c_str(), body.dump(), "application/json");
        if (!answer || answer->status != 200) return nullptr;
        return nlohmann::json::parse(answer->body)["result"];
    }
    void Close() {
        if (!id_.empty()) client_.Delete(("/v1/sessions/" + id_).c_str());
        id_.clear();
    }

private:
    httplib::Client client_;
    std::string id_;
};

// Microseconds below a millisecond, milliseconds above.
std::string Us(double seconds) {
    return seconds < 0.001 ? bench::Format("%.0f us", seconds * 1e6) : bench::Format("%.2f ms", seconds * 1000);
}
std::string Ms(double seconds) { return bench::Format("%.1f ms", seconds * 1000); }

// The times of `calls` GetRecordCount calls on a bridge object of this
// process, over the simulated recorder a simulating agent's session gets.
bool DirectCalls(int model, long calls, std::vector<double>* times) {
    agent::SimWorldFactory worlds(model, sim::RecordFile{});
    std::string error;
    std::unique_ptr<agent::SessionWorld> world = worlds.Create(agent::SessionOptions{}, &error);
    if (!world) return false;
    bridge::Tgate gate(world->Environment());
    if (gate.OpenUsb(model) != bridge::kResultOpened) return false;
    const bridge::ItgateMethod* method = bridge::FindItgateMethod("GetRecordCount");
    for (long i = 0; i < calls / 10; ++i) method->invoke(gate, {});  // warm-up
    for (long i = 0; i < calls; ++i) {
        const double t0 = bench::NowSeconds();
        const bridge::MethodValue count = method->invoke(gate, {});
        times->push_back(bench::NowSeconds() - t0);
        if (count.number < 0) return false;
    }
    return true;
}

// The times of `calls` GetRecordCount calls through the agent, spread over
// `sessions` sessions that call at the same time.
bool AgentCalls(int port, int model, int sessions, long calls, std::vector<double>* times) {
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = sessions;
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s) {
        threads.emplace_back([&] {
            AgentSession session(port);
            ok = ok && session.Ok() && session.Call("OpenUsb", nlohmann::json::array({model})) == static_cast<int>(bridge::kResultOpened);
            const long mine = calls / sessions;
            for (long i = 0; i < mine / 10; ++i) session.Call("GetRecordCount");  // warm-up
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (--waiting == 0) ready.notify_all();
                ready.wait(lock, [&] { return waiting == 0; });
            }
            std::vector<double> own;
            for (long i = 0; i < mine && ok; ++i) {
                const double t0 = bench::NowSeconds();
                const nlohmann::json count = session.Call("GetRecordCount");
                own.push_back(bench::NowSeconds() - t0);
                if (!count.is_number_integer() || count.get<long>() < 0) ok = false;
            }
            std::lock_guard<std::mutex> lock(mutex);
            times->insert(times->end(), own.begin(), own.end());
        });
    }
    for (std::thread& thread : threads) thread.join();
    return ok;
}

void AddedRows(const std::string& label, const std::vector<double>& through, double direct, double medianGoalUs,
               double tailGoalUs) {
    std::vector<double> added;
    for (double t : through) added.push_back(t - direct);
    const double median = bench::Median(added);
    const double tail = bench::Percentile(added, 0.99);
    bench::Row("agent call overhead, " + label + ", median", Us(median),
               "<= " + Us(medianGoalUs / 1e6), median * 1e6 / medianGoalUs,
               median * 1e6 <= medianGoalUs ? "PASS" : "FAIL");
    bench::Row("agent call overhead, " + label + ", 99th percentile", Us(tail),
               "<= " + Us(tailGoalUs / 1e6), tail * 1e6 / tailGoalUs, tail * 1e6 <= tailGoalUs ? "PASS" : "FAIL");
}

// The number of records lines in a records text.
long Lines(const std::string& text) {
    long lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::string agentProgram, tgateProgram;
    std::vector<char*> numeric = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if ((option == "--agent" || option == "--tgate") && i + 1 < argc) {
            (option == "--agent" ? agentProgram : tgateProgram) = argv[++i];
        } else {
            numeric.push_back(argv[i]);
        }
    }
    long model = 1101, calls = 2000, blocks = 200;
    if (!bench::ParseOptions(static_cast<int>(numeric.size()), numeric.data(),
                             {{"--model", &model}, {"--calls", &calls}, {"--blocks", &blocks}}) ||
        agentProgram.empty() || tgateProgram.empty() || calls < 80 || blocks < 1 || blocks > 65535) {
        std::fprintf(stderr, "usage: bench_agent --agent PATH --tgate PATH [--model 1101] [--calls N>=80] "
                             "[--blocks 1..65535]\n");
        return 2;
    }
    const int recorder = static_cast<int>(model);
    signal(SIGPIPE, SIG_IGN);

    // What the agent adds to a call.
    std::vector<double> direct;
    if (!DirectCalls(recorder, calls, &direct)) {
        std::fprintf(stderr, "bench_agent: the direct calls failed\n");
        return 1;
    }
    const double directMedian = bench::Median(direct);
    {
        AgentProcess agent(agentProgram, {"--sim", std::to_string(model)}, "");
        if (agent.Port() < 0) {
            std::fprintf(stderr, "bench_agent: %s did not start\n", agentProgram.c_str());
            return 1;
        }
        std::fprintf(stderr, "direct GetRecordCount: median %s, 99th percentile %s\n", Us(directMedian).c_str(),
                     Us(bench::Percentile(direct, 0.99)).c_str());
        for (int sessions : {1, 8}) {
            std::vector<double> through;
            if (!AgentCalls(agent.Port(), recorder, sessions, calls, &through)) {
                std::fprintf(stderr, "bench_agent: calls through the agent failed (%d sessions)\n", sessions);
                return 1;
            }
            std::fprintf(stderr, "through the agent, %d session(s), %zu calls: median %s, 99th percentile %s\n",
                         sessions, through.size(), Us(bench::Median(through)).c_str(),
                         Us(bench::Percentile(through, 0.99)).c_str());
            AddedRows(sessions == 1 ? "1 session" : "8 sessions", through, directMedian,
                      sessions == 1 ? kMedianGoalUs : kMedianGoal8Us, sessions == 1 ? kTailGoalUs : kTailGoal8Us);
        }
    }

    // The same download through the agent and through tgate.
    const bridge::ModelProfile& profile = bridge::OpeningProfile(recorder);
    const int recordSize = sim::ProfileFor(recorder).recordSize;
    const int area = profile.download.blockReadLength - kBlockOverhead - recordSize;
    if (!bridge::SpeaksFrames(profile) || profile.opening != bridge::Opening::SerialDevice || area < recordSize) {
        std::fprintf(stderr, "bench_agent: model %ld is not a serial recorder with room for a short block\n", model);
        return 2;
    }
    sim::RecorderSimulator simulator(recorder);
    simulator.SetLinePaced(true);
    std::vector<std::vector<uint8_t>> records;
    for (long i = 0; i < blocks; ++i) records.push_back(bench::RecordArea(recorder, area, recordSize, i));
    simulator.SetBlocks(std::move(records));
    bench::PacedRecorder pty(simulator);
    if (!pty.Ok()) {
        std::fprintf(stderr, "bench_agent: cannot create a pseudo-terminal\n");
        return 1;
    }
    AgentProcess agent(agentProgram, {}, pty.Path());
    if (agent.Port() < 0) {
        std::fprintf(stderr, "bench_agent: %s did not start\n", agentProgram.c_str());
        return 1;
    }
    std::vector<double> viaAgent, viaTgate;
    for (int run = 0; run < kRuns; ++run) {
        double t0 = bench::NowSeconds();
        const Child child = Spawn({tgateProgram, "OpenUsb", std::to_string(model), "GetRecords"}, pty.Path(), false);
        if (child.pid < 0 || Wait(child.pid) != 0) {
            std::fprintf(stderr, "bench_agent: tgate OpenUsb %ld GetRecords failed\n", model);
            return 1;
        }
        viaTgate.push_back(bench::NowSeconds() - t0);

        t0 = bench::NowSeconds();
        AgentSession session(agent.Port());
        const nlohmann::json opened = session.Ok() ? session.Call("OpenUsb", nlohmann::json::array({model})) : nullptr;
        const nlohmann::json text = opened == static_cast<int>(bridge::kResultOpened) ? session.Call("GetRecords") : nullptr;
        session.Close();
        viaAgent.push_back(bench::NowSeconds() - t0);
        if (!text.is_string() || Lines(text.get<std::string>()) == 0) {
            std::fprintf(stderr, "bench_agent: the download through the agent failed (%s)\n", text.dump().c_str());
            return 1;
        }
    }
    const double agentTime = bench::Median(viaAgent);
    const double tgateTime = bench::Median(viaTgate);
    const double ratio = agentTime / tgateTime;
    std::fprintf(stderr, "download of %ld short blocks: through the agent %s, through tgate %s (medians of %d)\n",
                 blocks, Ms(agentTime).c_str(), Ms(tgateTime).c_str(), kRuns);
    bench::Row("download via agent, " + std::to_string(model) + ", " + std::to_string(blocks) + " short blocks",
               Ms(agentTime), "<= 1.05 x " + Ms(tgateTime) + " via tgate", ratio,
               ratio <= kDownloadGoal ? "PASS" : "FAIL");
    return 0;
}
