#include "sim/usb/usb_sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/link/frame.h"
#include "sim/recorder/record_file.h"
#include "sim/setting_list.h"
#include "sim/usb/usbsim_control.h"

namespace usbsim {

namespace {
constexpr const char* kModelVariable = "YKT_USB_SIM_MODEL";
constexpr const char* kRecordsVariable = "YKT_USB_SIM_RECORDS";
constexpr const char* kFaultsVariable = "YKT_USB_SIM_FAULTS";
constexpr const char* kLogVariable = "YKT_USB_SIM_LOG";
constexpr int kDefaultModel = 1001;
constexpr size_t kFrameHeader = bridge::kFrameHeaderLength;

// The recorder's byte time follows from its baud rate (ten bits a byte).
constexpr uint32_t kLinkBaud = static_cast<uint32_t>(10 * 1000000 / UsbLink::kByteMicros);

// Heap-held so that nothing of it depends on the order of static
// destruction when the library goes away.
Library* g_library = nullptr;
// The host's clock, kept apart from the library's state so that a reload keeps it.
UsbSimClock g_hostClock = {};
bool g_hasHostClock = false;

std::optional<int> ParseModel(const std::string& text) {
    // Nine digits at most keeps atoi within int range (999999999 < INT_MAX); signs, blanks and
    // empty text are refused.
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::atoi(text.c_str());
}

}  // namespace

const UsbSimClock* HostClock() { return g_hasHostClock ? &g_hostClock : nullptr; }

void SetHostClock(const UsbSimClock* clock) {
    const bool usable = clock != nullptr && clock->now_micros != nullptr && clock->pass_micros != nullptr;
    // The own timeline picks up at the host's current time, which is read before g_hasHostClock is
    // cleared so that Micros still asks the host.
    if (!usable && g_hasHostClock && g_library != nullptr) g_library->Link().ContinueFrom(g_library->Link().Micros());
    g_hasHostClock = usable;
    g_hostClock = usable ? *clock : UsbSimClock{};
}

UsbLink::UsbLink(int model) : recorder_(model, kLinkBaud) {}

uint64_t UsbLink::Micros() const {
    const UsbSimClock* host = HostClock();
    return host != nullptr ? host->now_micros(host->context) : now_;
}

void UsbLink::WaitUntil(uint64_t micros) {
    const uint64_t now = Micros();
    // A time not in the future never moves the timeline backwards.
    if (micros <= now) return;
    const UsbSimClock* host = HostClock();
    if (host != nullptr) {
        host->pass_micros(host->context, micros - now);
    } else {
        now_ = micros;
    }
}

int UsbLink::Write(const uint8_t* bytes, int length, uint32_t timeoutMs) {
    if (recorder_.Faults().dropped) {
        // Nobody takes the bytes: the write gives up after its timeout.
        WaitUntil(Micros() + uint64_t{timeoutMs} * 1000);
        return 0;
    }
    // E.g. 20 bytes cost 2000 µs, and the recorder sees them arrive at the end of that time.
    WaitUntil(Micros() + static_cast<uint64_t>(length) * kByteMicros);
    recorder_.Receive(bytes, static_cast<size_t>(length), Micros());
    return length;
}

int UsbLink::Read(uint8_t* buffer, int capacity, uint32_t timeoutMs) {
    const uint64_t deadline = Micros() + uint64_t{timeoutMs} * 1000;
    // A reply whose first byte is due after the deadline counts as none, so the whole timeout
    // passes.
    if (!recorder_.HasPending() || recorder_.NextDueMicros() > deadline) {
        WaitUntil(deadline);
        return 0;
    }
    // The recorder queues whole frames only, so the queue starts with a
    // frame header that tells how much belongs to this frame.
    std::vector<uint8_t> frame;
    auto take = [&] {
        WaitUntil(recorder_.NextDueMicros());
        frame.push_back(recorder_.TakeNext());
    };
    while (recorder_.HasPending() && frame.size() < kFrameHeader) take();
    size_t total = frame.size();
    // If the queue runs dry mid-header, or the announced length is not positive, the frame ends
    // with what has been taken.
    const int announced = total == kFrameHeader ? bridge::FrameLengthFromHeader(frame.data()) : 0;
    if (announced > 0) total = static_cast<size_t>(announced);
    while (recorder_.HasPending() && frame.size() < total) take();

    // The rest of the frame is lost: a 40-byte frame read with capacity 32 returns 32 bytes and
    // drops 8.
    const size_t count = frame.size() < static_cast<size_t>(capacity) ? frame.size() : static_cast<size_t>(capacity);
    std::memcpy(buffer, frame.data(), count);
    return static_cast<int>(count);
}

Library::Library(const char* verb) {
    logPath_ = EnvironmentValue(kLogVariable).value_or("");

    int model = kDefaultModel;
    const std::optional<std::string> modelText = EnvironmentValue(kModelVariable);
    const std::optional<int> parsed = modelText ? ParseModel(*modelText) : std::nullopt;
    if (parsed) model = *parsed;
    link_ = std::make_unique<UsbLink>(model);
    Log(std::string(verb) + " " + kThisLibrary.name + " model " + std::to_string(model));
    if (modelText && !parsed) Log("model invalid " + *modelText);

    const std::string recordsPath = EnvironmentValue(kRecordsVariable).value_or("");
    // An unset or empty path loads no records; a file that fails to load leaves the recorder
    // without records.
    if (!recordsPath.empty()) {
        std::string error;
        std::optional<sim::RecordFile> records = sim::LoadRecordFile(recordsPath, &error);
        if (records) {
            Log("records " + recordsPath + ": " + std::to_string(records->blocks.size()) + " blocks, " +
                std::to_string(records->backupBlocks.size()) + " backup blocks, " +
                std::to_string(records->pageRecords.size()) + " page records");
            sim::RecorderSimulator& recorder = link_->Recorder();
            recorder.SetBlocks(std::move(records->blocks));
            recorder.SetBackupBlocks(std::move(records->backupBlocks));
            recorder.SetPageRecords(std::move(records->pageRecords));
            recorder.Lists().SetCollectedSites(std::move(records->sites));
        } else {
            Log("records error: " + error);
        }
    }

    ApplyFaults(EnvironmentValue(kFaultsVariable).value_or(""));
}

void Library::ApplyFaults(const std::string& names) {
    for (const std::string& name : sim::SettingList(names)) {
        bool own = false;
        // The library's own names are kept for HasOwnFault and never reach sim::ApplyFault.
        for (const char* const* f = kThisLibrary.ownFaults; *f != nullptr; ++f) own = own || name == *f;
        if (own) {
            ownFaults_.push_back(name);
        } else if (!sim::ApplyFault(link_->Recorder().Faults(), name)) {
            Log("fault unknown " + name);
            continue;
        }
        Log("fault " + name);
    }
}

bool Library::HasOwnFault(const std::string& name) const {
    for (const std::string& fault : ownFaults_) {
        if (fault == name) return true;
    }
    return false;
}

void Library::Log(const std::string& line) const {
    if (logPath_.empty()) return;
    // Opened per line, so that each line is on disk before the call returns,
    // whoever reads the file and whenever the library goes away.
    std::FILE* file = std::fopen(logPath_.c_str(), "ab");
    if (file == nullptr) return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
}

Library& Current() {
    if (g_library == nullptr) Load();
    return *g_library;
}

namespace {
void Replace(const char* verb) {
    // The new state is built before the old one is deleted, so a throwing constructor leaves the
    // previous state current.
    Library* fresh = new Library(verb);
    delete g_library;
    g_library = fresh;
}
}  // namespace

void Load() { Replace("load"); }

void Reload() { Replace("reload"); }

void Unload() {
    // Cleared even when nothing is loaded, so the next load starts on its own timeline.
    g_hasHostClock = false;  // the host lends its clock to this load only
    if (g_library == nullptr) return;
    g_library->Log(std::string("unload ") + kThisLibrary.name);
    delete g_library;
    g_library = nullptr;
}

std::string ResultText(long long result, const uint8_t* bytes, int count) {
    std::string text = "-> " + std::to_string(result);
    // Room for a space, two hex digits and the terminating zero.
    char hex[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

}  // namespace usbsim

extern "C" {

void usbsim_reload(void) {
    // No exception may cross the C boundary; a failed reload is ignored.
    try {
        usbsim::Reload();
    } catch (...) {
    }
}

uint64_t usbsim_now_micros(void) {
    try {
        return usbsim::Current().Link().Micros();
    } catch (...) {
        return 0;
    }
}

void usbsim_set_clock(const UsbSimClock* clock) {
    try {
        usbsim::SetHostClock(clock);
    } catch (...) {
    }
}

}  // extern "C"
