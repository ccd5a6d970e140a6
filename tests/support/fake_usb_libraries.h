// In-process stand-ins for the two USB driver libraries, on a fake clock: a
// LibraryLoader that "loads" EasyUSB.DLL and CH375DLL.DLL as tables of the
// functions below, which carry whole frames to a simulated recorder and log
// every call with its arguments. Tests choose which libraries exist, which
// names resolve and what CH375OpenDevice answers.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/transport/usb_libraries.h"
#include "platform/device_list.h"
#include "platform/dynamic_library.h"
#include "platform/fake_clock.h"
#include "sim/recorder/recorder_sim.h"

namespace testing_support {

class FakeUsbLibraries : public platform::LibraryLoader {
public:
    // The library functions reach the newest stand-in; one made earlier is
    // reached again once the newer one is gone.
    FakeUsbLibraries(sim::RecorderSimulator& recorder, platform::FakeClock& clock)
        : recorder_(recorder), clock_(clock), previous_(Active()) {
        Active() = this;
    }
    ~FakeUsbLibraries() override { Active() = previous_; }

    std::unique_ptr<platform::DynamicLibrary> Load(const std::string& fileName) override {
        const bool easy = fileName == "EasyUSB.DLL" && easyUsbPresent;
        const bool ch375 = fileName == "CH375DLL.DLL" && ch375Present;
        calls.push_back("load " + fileName + (easy || ch375 ? "" : " failed"));
        if (!easy && !ch375) return nullptr;
        ++loads;
        ++loaded;
        return std::make_unique<Library>(*this, fileName, easy ? EasyUsbTable() : Ch375Table());
    }

    // Set-up.
    bool easyUsbPresent = true;
    bool ch375Present = true;
    std::set<std::string> missingFunctions;  // names that do not resolve
    intptr_t openDeviceResult = 1;           // what CH375OpenDevice answers

    // What happened.
    std::vector<std::string> calls;  // "WriteData 3 9 1000", "CH375SetTimeout 0 30000 30000", ...
    int loads = 0;
    int loaded = 0;  // libraries loaded now
    std::vector<std::vector<uint8_t>> written;  // every frame written, in order
    // When not empty, each read takes the next of these instead of the
    // recorder's reply (an empty entry: nothing came).
    std::deque<std::vector<uint8_t>> scriptedReplies;

    // The calls whose text starts with `prefix`.
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : calls) {
            if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
        }
        return found;
    }

private:
    using Table = std::map<std::string, void*>;

    class Library : public platform::DynamicLibrary {
    public:
        Library(FakeUsbLibraries& owner, std::string name, Table table)
            : owner_(owner), name_(std::move(name)), table_(std::move(table)) {}
        ~Library() override {
            owner_.calls.push_back("unload " + name_);
            --owner_.loaded;
        }
        void* Symbol(const char* name) override {
            if (owner_.missingFunctions.count(name)) return nullptr;
            const auto found = table_.find(name);
            return found == table_.end() ? nullptr : found->second;
        }

    private:
        FakeUsbLibraries& owner_;
        std::string name_;
        Table table_;
    };

    static FakeUsbLibraries*& Active() {
        static FakeUsbLibraries* active = nullptr;
        return active;
    }
    template <typename Fn>
    static void* Entry(Fn fn) {
        return reinterpret_cast<void*>(fn);
    }
    static Table EasyUsbTable() {
        return {{"WriteData", Entry<EasyUsbWriteDataFn>(&WriteData)}, {"ReadData", Entry<EasyUsbReadDataFn>(&ReadData)}};
    }
    static Table Ch375Table() {
        return {{"CH375OpenDevice", Entry<Ch375OpenDeviceFn>(&OpenDevice)},
                {"CH375CloseDevice", Entry<Ch375CloseDeviceFn>(&CloseDevice)},
                {"CH375WriteData", Entry<Ch375WriteDataFn>(&Ch375Write)},
                {"CH375ReadData", Entry<Ch375ReadDataFn>(&Ch375Read)},
                {"CH375SetTimeout", Entry<Ch375SetTimeoutFn>(&SetTimeout)}};
    }
    static std::string Args(std::initializer_list<long long> values) {
        std::string text;
        for (long long v : values) text += " " + std::to_string(v);
        return text;
    }

    int Send(const uint8_t* data, int length) {
        if (length <= 0 || recorder_.Faults().dropped) return length > 0 ? length : 0;
        written.emplace_back(data, data + length);
        clock_.Advance(static_cast<uint64_t>(length) * 100);  // a full-speed USB link is quick
        recorder_.Receive(data, static_cast<size_t>(length), clock_.Micros());
        return length;
    }
    // Waits up to `timeoutMs` for the reply and hands over all of it.
    int Receive(uint8_t* buffer, int capacity, uint32_t timeoutMs) {
        if (capacity <= 0) return 0;
        if (!scriptedReplies.empty()) {
            const std::vector<uint8_t> reply = scriptedReplies.front();
            scriptedReplies.pop_front();
            const int n = std::min(capacity, static_cast<int>(reply.size()));
            std::copy(reply.begin(), reply.begin() + n, buffer);
            if (n == 0) clock_.Advance(static_cast<uint64_t>(timeoutMs) * 1000);
            return n;
        }
        const uint64_t deadline = clock_.Micros() + static_cast<uint64_t>(timeoutMs) * 1000;
        if (!recorder_.HasPending() || recorder_.NextDueMicros() > deadline) {
            if (deadline > clock_.Micros()) clock_.Advance(deadline - clock_.Micros());
            return 0;
        }
        // One transfer per call: the bytes of one reply frame (its length
        // from its own header), never the start of the next one.
        int want = capacity;
        int got = 0;
        while (got < want && recorder_.HasPending()) {
            const uint64_t due = recorder_.NextDueMicros();
            if (due > clock_.Micros()) clock_.Advance(due - clock_.Micros());
            buffer[got++] = recorder_.TakeNext();
            if (got == 4 && buffer[0] == 0xD5 && buffer[1] == 0xD5) {
                want = std::min(capacity, 8 + (buffer[2] | (buffer[3] << 8)));
            }
        }
        return got;
    }

    static int32_t USBLIB_API WriteData(int32_t pipe, const uint8_t* data, int32_t length, int32_t timeout) {
        FakeUsbLibraries& self = *Active();
        self.calls.push_back("WriteData" + Args({pipe, length, timeout}));
        return pipe == 3 ? self.Send(data, length) : 0;
    }
    static int32_t USBLIB_API ReadData(int32_t pipe, uint8_t* buffer, int32_t capacity, int32_t timeout) {
        FakeUsbLibraries& self = *Active();
        self.calls.push_back("ReadData" + Args({pipe, capacity, timeout}));
        return pipe == 2 ? self.Receive(buffer, capacity, static_cast<uint32_t>(std::abs(timeout))) : 0;
    }
    static intptr_t USBLIB_API OpenDevice(uint32_t index) {
        FakeUsbLibraries& self = *Active();
        self.calls.push_back("CH375OpenDevice" + Args({index}));
        self.deviceOpen_ = index == 0 && self.openDeviceResult != 0 && self.openDeviceResult != -1;
        return index == 0 ? self.openDeviceResult : -1;
    }
    static void USBLIB_API CloseDevice(uint32_t index) {
        FakeUsbLibraries& self = *Active();
        self.calls.push_back("CH375CloseDevice" + Args({index}));
        if (index == 0) self.deviceOpen_ = false;
    }
    static int32_t USBLIB_API Ch375Write(uint32_t index, const void* buffer, uint32_t* length) {
        FakeUsbLibraries& self = *Active();
        self.calls.push_back("CH375WriteData" + Args({index, *length}));
        const bool ok = index == 0 && self.deviceOpen_;
        *length = ok ? static_cast<uint32_t>(self.Send(static_cast<const uint8_t*>(buffer), static_cast<int>(*length))) : 0;
        return *length != 0;
    }
    static int32_t USBLIB_API Ch375Read(uint32_t index, void* buffer, uint32_t* length) {
        FakeUsbLibraries& self = *Active();
        self.calls.push_back("CH375ReadData" + Args({index, *length}));
        const bool ok = index == 0 && self.deviceOpen_;
        *length = ok ? static_cast<uint32_t>(self.Receive(static_cast<uint8_t*>(buffer), static_cast<int>(*length),
                                                          self.readTimeoutMs_))
                     : 0;
        return *length != 0;
    }
    static int32_t USBLIB_API SetTimeout(uint32_t index, uint32_t writeMs, uint32_t readMs) {
        FakeUsbLibraries& self = *Active();
        self.calls.push_back("CH375SetTimeout" + Args({index, writeMs, readMs}));
        if (index == 0) self.readTimeoutMs_ = readMs;
        return index == 0;
    }

    sim::RecorderSimulator& recorder_;
    platform::FakeClock& clock_;
    FakeUsbLibraries* previous_;
    bool deviceOpen_ = false;
    uint32_t readTimeoutMs_ = 1000;
};

// A device list naming the devices given (as friendly names); `fails`: the
// list cannot be read.
inline platform::FixedDeviceList NamedDevices(const std::vector<std::string>& names, bool fails = false) {
    if (fails) return platform::FixedDeviceList(std::nullopt);
    std::vector<platform::PresentDevice> devices;
    for (const std::string& name : names) devices.push_back({name, "", "", ""});
    return platform::FixedDeviceList(devices);
}

}  // namespace testing_support
