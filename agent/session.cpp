/*
 * Runs one bridge Tgate on a worker thread of its own. The constructor starts Run, which builds
 * the gate with the download Monitor in its environment and then runs queued tasks one at a time.
 * Call wraps a method in a task, queues it and blocks on a future the task fulfils.
 * CurrentProgress reads busy_, method_ and the Monitor's atomics from other threads. The
 * destructor sets stop_ and joins; the worker first runs any queued tasks and then destroys the
 * gate under the process-wide lock.
 */
#include "agent/session.h"

#include <future>

#include "bridge/family/families.h"

namespace agent {

// Keeps the latest download progress for pages that poll it.
class Session::Monitor : public bridge::ProgressDisplay {
public:
    bool Show() override { return true; }
    // A new range restarts the position at its low end.
    void SetRange(int low, int high) override {
        low_ = low;
        high_ = high;
        position_ = low;
    }
    void SetPosition(int position) override { position_ = position; }
    void Close() override {}

    // Written on the worker thread and read by CurrentProgress on others.
    std::atomic<int> low_{0};
    std::atomic<int> high_{0};
    std::atomic<int> position_{0};
};

Session::Session(std::unique_ptr<SessionWorld> world, std::mutex& processLock)
    : world_(std::move(world)), processLock_(processLock), monitor_(std::make_unique<Monitor>()) {
    // Started in the body, after every member the worker uses is built.
    worker_ = std::thread([this] { Run(); });
}

Session::~Session() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void Session::Run() {
    bridge::BridgeEnvironment environment = world_->Environment();
    environment.downloadMonitor = monitor_.get();
    auto gate = std::make_unique<bridge::Tgate>(environment);
    for (;;) {
        std::function<void(bridge::Tgate&)> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // With stop_ set, tasks still queued run first; the loop ends only on an empty queue.
            if (queue_.empty()) break;  // stopping, nothing left to run
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs outside mutex_, so CurrentProgress and new Calls do not wait for the device.
        task(*gate);
    }
    // Released under the lock: closing a USB or PX link touches the shared
    // state as well.
    std::lock_guard<std::mutex> shared(processLock_);
    gate.reset();
}

bool Session::NeedsProcessLock(const bridge::Tgate& gate, const MappedCall& call) const {
    const std::string name = call.method->name;
    // An opening call is judged by the model in its first argument rather than by the gate's
    // current profile.
    const bool opening = (name == "OpenUsb" || name == "YKTOpenUsb") && !call.args.empty();
    const bridge::ModelProfile& profile =
        opening ? bridge::OpeningProfile(static_cast<int>(call.args[0].number)) : gate.Profile();
    return bridge::SharesProcessState(profile, world_->OwnPort());
}

bridge::MethodValue Session::Call(const MappedCall& call) {
    // The worker keeps the promise alive until it has set it, whenever the
    // caller wakes.
    auto done = std::make_shared<std::promise<bridge::MethodValue>>();
    std::future<bridge::MethodValue> result = done->get_future();
    // call is captured by reference; Call waits on the future, and nothing touches call after
    // set_value.
    auto task = [this, &call, done](bridge::Tgate& gate) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            method_ = call.method->name;
        }
        // Clears the previous call's progress.
        monitor_->SetRange(0, 0);
        busy_ = true;
        std::unique_lock<std::mutex> shared(processLock_, std::defer_lock);
        // Sessions that share no process state skip the lock and run in parallel.
        if (NeedsProcessLock(gate, call)) shared.lock();
        bridge::MethodValue value = call.method->invoke(gate, call.args);
        if (shared.owns_lock()) shared.unlock();
        busy_ = false;
        // busy_ drops before the value is set, so a poll after Call returns sees the session idle.
        done->set_value(std::move(value));
    };
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(task);
    }
    wake_.notify_all();
    return result.get();
}

Progress Session::CurrentProgress() const {
    Progress progress;
    progress.busy = busy_;
    // method_ is read under mutex_, and only when busy.
    if (progress.busy) {
        std::lock_guard<std::mutex> lock(mutex_);
        progress.method = method_;
    }
    progress.low = monitor_->low_;
    progress.high = monitor_->high_;
    progress.position = monitor_->position_;
    return progress;
}

}  // namespace agent
