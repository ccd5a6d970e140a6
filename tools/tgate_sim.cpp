#include "tools/tgate_sim.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "sim/recorder/pty_server.h"
#include "sim/recorder/record_file.h"
#include "sim/recorder/sim_serial.h"
#include "sim/usb/usbsim_control.h"

namespace tools {

namespace {

// Model 2050's line runs at its own speed, the frame models' at 57600 baud.
uint32_t LineBaud(int model) { return model == sim::Recorder2050::kModel ? sim::Recorder2050::kBaud : 57600; }

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

// Loads --records FILE into the simulator; false (with a message) on error.
bool LoadRecords(const std::string& path, sim::RecorderSimulator& recorder) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "tgate: %s is a directory, not a record file\n", path.c_str());
        return false;
    }
    std::string error;
    auto file = sim::LoadRecordFile(path, &error);
    if (!file) {
        std::fprintf(stderr, "tgate: %s\n", error.c_str());
        return false;
    }
    recorder.SetBlocks(std::move(file->blocks));
    recorder.SetBackupBlocks(std::move(file->backupBlocks));
    recorder.SetPageRecords(std::move(file->pageRecords));
    recorder.Lists().SetCollectedSites(std::move(file->sites));
    return true;
}

std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

// The options after `tgate sim MODEL`, applied in order; the names of the
// faults go to `faultNames` (applied once pacing is set). 0, or the exit
// status to end with.
int ReadServeOptions(int argc, char** argv, sim::RecorderSimulator& recorder, std::vector<std::string>& faultNames) {
    sim::RecorderFaults checked;  // only tells a known fault name from an unknown one
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paced") == 0) {
            recorder.SetLinePaced(true);
            continue;
        }
        if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
            if (!sim::ApplyFault(checked, argv[i + 1])) {
                std::fprintf(stderr, "tgate sim: unknown fault %s (faults: %s)\n", argv[i + 1], sim::FaultNames());
                return 2;
            }
            faultNames.push_back(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
            if (!LoadRecords(argv[++i], recorder)) return 2;
            continue;
        }
        std::fprintf(stderr, "tgate sim: unknown option %s (tgate sim --help lists them)\n", argv[i]);
        return 2;
    }
    return 0;
}

// The directory this program was started from.
std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string text(path, static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// Where a family of library stand-ins is ("usbsim", "pacersim"): bin/NAME/
// in a build folder, lib/ykt/NAME/ beside bin/ once installed.
std::string StandInDirectory(const std::string& name = "usbsim") {
    const std::string program = ProgramDirectory();
    const std::string installed = program + "/../lib/ykt/" + name;
    return access((program + "/" + name).c_str(), F_OK) == 0 || access(installed.c_str(), F_OK) != 0
               ? program + "/" + name
               : installed;
}

// Loads the USB driver libraries from one directory only: the stand-ins,
// which are kept apart from the program so that a run without --sim never
// takes them for a real recorder's driver. Given a virtual clock, it lends
// that to every library it loads that takes one (usbsim_set_clock), so the
// recorder behind it lives on the bridge's time.
class DirectoryLoader : public platform::LibraryLoader {
public:
    explicit DirectoryLoader(std::string directory, platform::FakeClock* clock = nullptr)
        : directory_(std::move(directory)), clock_(clock) {}
    std::unique_ptr<platform::DynamicLibrary> Load(const std::string& fileName) override {
        std::unique_ptr<platform::DynamicLibrary> library =
            inner_.Load(directory_ + "/" + platform::PosixLibraryFileName(fileName));
        void* setClock = library && clock_ ? library->Symbol("usbsim_set_clock") : nullptr;
        if (setClock != nullptr) {
            const UsbSimClock lent = {
                clock_, [](void* clock) { return static_cast<platform::FakeClock*>(clock)->Micros(); },
                [](void* clock, uint64_t micros) { static_cast<platform::FakeClock*>(clock)->Advance(micros); }};
            reinterpret_cast<UsbSimSetClockFn>(setClock)(&lent);
        }
        return library;
    }

private:
    std::string directory_;
    platform::FakeClock* clock_;
    platform::PosixLibraryLoader inner_;
};

// Hands the simulated recorder's settings to the USB stand-ins, which read
// them from the environment when they are loaded.
bool ConfigureUsbStandIns(int model, const std::vector<std::string>& faults, const std::string& recordsFile) {
    std::string faultList;
    for (const std::string& fault : faults) {
        sim::RecorderFaults probe;
        if (!sim::ApplyFault(probe, fault)) {
            std::fprintf(stderr, "tgate: unknown fault %s (faults: %s)\n", fault.c_str(), sim::FaultNames());
            return false;
        }
        faultList += (faultList.empty() ? "" : ",") + fault;
    }
    std::string records = recordsFile;
    if (!records.empty()) {
        std::string error;
        if (!sim::LoadRecordFile(records, &error)) {
            std::fprintf(stderr, "tgate: %s\n", error.c_str());
            return false;
        }
        char absolute[PATH_MAX];
        if (realpath(records.c_str(), absolute) != nullptr) records = absolute;
    }
    setenv("YKT_USB_SIM_MODEL", std::to_string(model).c_str(), 1);
    setenv("YKT_USB_SIM_FAULTS", faultList.c_str(), 1);
    setenv("YKT_USB_SIM_RECORDS", records.c_str(), 1);
    return true;
}

// Hands the simulated PX recorder's settings to the device library's
// stand-in, which reads them from the environment when it is loaded.
bool ConfigurePacerStandIn(const std::vector<std::string>& faults, const std::string& recordsFile) {
    std::string faultList;
    for (const std::string& fault : faults) faultList += (faultList.empty() ? "" : ",") + fault;
    std::string records = recordsFile;
    if (!records.empty()) {
        char absolute[PATH_MAX];
        if (realpath(records.c_str(), absolute) == nullptr) {
            std::fprintf(stderr, "tgate: cannot read the record file %s\n", records.c_str());
            return false;
        }
        records = absolute;
    }
    setenv("YKT_PACER_SIM_FAULTS", faultList.c_str(), 1);
    setenv("YKT_PACER_SIM_RECORDS", records.c_str(), 1);
    return true;
}

}  // namespace

bool ParseModel(const char* text, int* model) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 99999999) return false;
    *model = static_cast<int>(value);
    return true;
}

void PrintSimUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tgate sim MODEL [--paced] [--fault NAME]... [--records FILE]\n"
                 "Serves a simulated recorder of model MODEL on a new pseudo-terminal, prints its path\n"
                 "and runs until interrupted; any program can open that path as the recorder's port.\n"
                 "  --paced         pace the replies like a 57600 baud line\n"
                 "  --fault NAME    %s\n"
                 "  --records FILE  record blocks to serve (see sim/recorder/samples/)\n",
                 sim::FaultNames());
}

int ServeSimulator(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            PrintSimUsage(stdout);
            return 0;
        }
    }
    int model = 0;
    if (argc < 1 || !ParseModel(argv[0], &model)) {
        std::fprintf(stderr, "tgate sim: give a recorder model, e.g. tgate sim 1101%s%s\n",
                     argc > 0 ? ", not " : "", argc > 0 ? argv[0] : "");
        return 2;
    }
    sim::RecorderSimulator recorder(model, LineBaud(model));
    // Faults are applied after pacing is switched on, so that "late" still
    // delays a paced recorder.
    std::vector<std::string> faultNames;
    const int status = ReadServeOptions(argc, argv, recorder, faultNames);
    if (status != 0) return status;
    for (const std::string& name : faultNames) sim::ApplyFault(recorder.Faults(), name);
    sim::PtyRecorderServer server(recorder);
    if (!server.Ok()) {
        std::fprintf(stderr, "tgate sim: cannot create a pseudo-terminal\n");
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("%s\n", server.Path().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "simulated recorder %d on %s (use --port %s or %s=%s); Ctrl-C ends\n", model,
                 server.Path().c_str(), server.Path().c_str(), bridge::kPortSetting, server.Path().c_str());
    server.Run(gStop);
    return 0;
}

bool SimulatedRecorder::Build(int model, const std::vector<std::string>& faults, const std::string& recordsFile,
                              const std::string& usbLibrary) {
    clock_ = std::make_unique<platform::FakeClock>();
    recorder_ = std::make_unique<sim::RecorderSimulator>(model, LineBaud(model));
    if (model == 6001) {
        // A PX recorder sits behind the stand-in of its device library.
        if (!ConfigurePacerStandIn(faults, recordsFile)) return false;
        pacerLoader_ = std::make_unique<DirectoryLoader>(StandInDirectory("pacersim"));
    } else if (usbLibrary.empty()) {
        for (const std::string& fault : faults) {
            if (!sim::ApplyFault(recorder_->Faults(), fault)) {
                std::fprintf(stderr, "tgate: unknown fault %s (faults: %s)\n", fault.c_str(), sim::FaultNames());
                return false;
            }
        }
        if (!recordsFile.empty() && !LoadRecords(recordsFile, *recorder_)) return false;
    } else {
        if (!ConfigureUsbStandIns(model, faults, recordsFile)) return false;
        usbLoader_ = std::make_unique<DirectoryLoader>(StandInDirectory(), clock_.get());
        std::vector<platform::PresentDevice> present;
        if (usbLibrary == "easyusb") present.push_back({"PDIUSBD12 USB Device", "", "", ""});
        devices_ = std::make_unique<platform::FixedDeviceList>(present);
    }
    auto serial = std::make_unique<sim::SimSerialSystem>(*recorder_, *clock_);
    serial->SetPlugged(usbLibrary.empty());  // a USB recorder has no serial cable
    serial_ = std::move(serial);
    return true;
}

SimulatedLibraries SimulatedRecorder::Attach(bridge::BridgeEnvironment& environment) {
    SimulatedLibraries libraries{std::make_unique<bridge::UsbBinding>(usbLoader_.get()),
                                 std::make_unique<bridge::PacerLibrary>(pacerLoader_.get())};
    environment.clock = clock_.get();
    environment.serial = serial_.get();
    environment.usb = libraries.usb.get();
    environment.pacer = libraries.pacer.get();
    environment.devices = devices_.get();
    return libraries;
}

}  // namespace tools
