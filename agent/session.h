// One page's bridge object and the thread it lives on. The object is made,
// called and destroyed on the session's own worker thread, one call at a
// time, as the bridge's apartment rule wants. Calls on sessions whose model
// uses state the whole process shares (the USB driver binding, model 2050's
// download file, the PX library and its log, port discovery) also hold one
// process-wide lock; serial recorders on ports of their own run in parallel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "agent/call_mapping.h"
#include "bridge/model/model_profile.h"
#include "bridge/tgate.h"

namespace agent {

// What a session's bridge object lives in: its clock, serial system,
// libraries and files. Made before the session and kept until after it.
class SessionWorld {
public:
    virtual ~SessionWorld() = default;
    virtual bridge::BridgeEnvironment Environment() = 0;
    virtual platform::TextCodePages* CodePages() = 0;
    // The recorder is on a serial port of this session alone (a port named
    // when the session was made, or a simulated cable of its own), so no
    // port discovery runs and no other session touches it.
    virtual bool OwnPort() const = 0;
};

struct Progress {
    bool busy = false;
    std::string method;  // the call running, when busy
    int low = 0;
    int high = 0;
    int position = 0;
};

class Session {
public:
    // `processLock` is shared by every session of the agent.
    Session(std::unique_ptr<SessionWorld> world, std::mutex& processLock);
    // Waits for a running call, then destroys the object on its thread
    // (which closes its port).
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the call on the worker thread; returns when it is done.
    bridge::MethodValue Call(const MappedCall& call);
    Progress CurrentProgress() const;
    bool Busy() const { return busy_; }
    platform::TextCodePages* CodePages() { return world_->CodePages(); }

private:
    class Monitor;
    void Run();
    bool NeedsProcessLock(const bridge::Tgate& gate, const MappedCall& call) const;

    std::unique_ptr<SessionWorld> world_;
    std::mutex& processLock_;
    std::unique_ptr<Monitor> monitor_;
    std::atomic<bool> busy_{false};

    mutable std::mutex mutex_;  // guards the queue, stop_ and method_
    std::condition_variable wake_;
    std::deque<std::function<void(bridge::Tgate&)>> queue_;
    bool stop_ = false;
    std::string method_;
    std::thread worker_;
};

}  // namespace agent
