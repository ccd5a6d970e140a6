// What the agent's tests share: a serial system decorator over each
// session's simulated cable that counts the open ports and can hold every
// session's first read of a download until all of them are inside one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "agent/sim_world.h"
#include "platform/serial_port.h"
#include "sim/recorder/record_file.h"

namespace agent_test {

// Meeting point of the sessions' downloads: each armed port arrives once and
// waits (up to a timeout) for the others. If the agent ran the downloads one
// after the other, the first would wait in vain and `Met()` is false.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : parties_(parties) {}
    void Arm() { armed_ = true; }
    bool Armed() const { return armed_; }
    void Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        all_.notify_all();
        if (!all_.wait_for(lock, std::chrono::seconds(5), [this] { return arrived_ >= parties_; })) missed_ = true;
    }
    // Whether `count` parties have arrived (waiting up to a timeout for them).
    bool WaitForArrivals(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return all_.wait_for(lock, std::chrono::seconds(5), [this, count] { return arrived_ >= count; });
    }
    // Every party arrived, and none waited in vain.
    bool Met() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_ >= parties_ && !missed_;
    }

private:
    int parties_;
    std::atomic<bool> armed_{false};
    std::mutex mutex_;
    std::condition_variable all_;
    int arrived_ = 0;
    bool missed_ = false;
};

class WatchedPort : public platform::SerialPort {
public:
    WatchedPort(std::unique_ptr<platform::SerialPort> inner, std::atomic<int>& open, Rendezvous* meet)
        : inner_(std::move(inner)), open_(open), meet_(meet) {
        ++open_;
    }
    ~WatchedPort() override { --open_; }
    bool SetLine(const platform::LineSettings& line) override { return inner_->SetLine(line); }
    bool SetQueueSizes(uint32_t in, uint32_t out) override { return inner_->SetQueueSizes(in, out); }
    bool SetTimeouts(const platform::Timeouts& timeouts) override { return inner_->SetTimeouts(timeouts); }
    bool Purge() override { return inner_->Purge(); }
    bool DiscardInput() override { return inner_->DiscardInput(); }
    int Write(const uint8_t* bytes, int count) override { return inner_->Write(bytes, count); }
    int Read(uint8_t* buffer, int capacity) override {
        if (meet_ && meet_->Armed() && !arrived_) {
            arrived_ = true;
            meet_->Arrive();
        }
        return inner_->Read(buffer, capacity);
    }

private:
    std::unique_ptr<platform::SerialPort> inner_;
    std::atomic<int>& open_;
    Rendezvous* meet_;
    bool arrived_ = false;
};

class WatchedSerialSystem : public platform::SerialSystem {
public:
    WatchedSerialSystem(std::unique_ptr<platform::SerialSystem> inner, std::atomic<int>& open, Rendezvous* meet)
        : inner_(std::move(inner)), open_(open), meet_(meet) {}
    std::string ComPortName(int number) const override { return inner_->ComPortName(number); }
    std::optional<std::vector<platform::SerialDeviceEntry>> ListSerialDevices() override {
        return inner_->ListSerialDevices();
    }
    std::unique_ptr<platform::SerialPort> Open(const std::string& name) override {
        std::unique_ptr<platform::SerialPort> port = inner_->Open(name);
        if (!port) return nullptr;
        return std::make_unique<WatchedPort>(std::move(port), open_, meet_);
    }

private:
    std::unique_ptr<platform::SerialSystem> inner_;
    std::atomic<int>& open_;
    Rendezvous* meet_;
};

// Simulated recorders of `model` with the sample records, every port watched.
inline std::unique_ptr<agent::SimWorldFactory> WatchedSimulators(int model, const std::string& recordsFile,
                                                                std::atomic<int>& open, Rendezvous* meet = nullptr) {
    std::string error;
    auto records = sim::LoadRecordFile(recordsFile, &error);
    return std::make_unique<agent::SimWorldFactory>(
        model, records ? *records : sim::RecordFile{},
        [&open, meet](std::unique_ptr<platform::SerialSystem> inner) -> std::unique_ptr<platform::SerialSystem> {
            return std::make_unique<WatchedSerialSystem>(std::move(inner), open, meet);
        });
}

}  // namespace agent_test
