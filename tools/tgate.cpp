// tgate: drives a patrol recorder the way a page script does, by calling the
// bridge object's methods by name, in the order given, one result per line.
//
//   tgate [--port PATH | --sim MODEL [--usb easyusb|ch375] [--fault NAME]... [--records FILE]] [--trace]
//         METHOD [ARG...]...
//   tgate sim MODEL [--fault NAME]... [--records FILE]
//   tgate decode --model CURRENT [--opened OPENED] HEX...
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridge/itgate_table.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/serial_trace.h"
#include "sim/recorder/pty_server.h"
#include "sim/recorder/record_file.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "tools/terminal_progress.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tgate [--port PATH | --sim MODEL [--usb easyusb|ch375] [--fault NAME]... [--records FILE]]\n"
                 "             [--trace] METHOD [ARG...]...\n"
                 "       tgate sim MODEL [--fault NAME]... [--records FILE]\n"
                 "       tgate decode --model CURRENT [--opened OPENED] HEX...\n"
                 "\n"
                 "Calls the bridge's methods in the order given and prints each result on its own line.\n"
                 "  --port PATH   the recorder's serial port (otherwise $%s, otherwise a scan\n"
                 "                for the recorders' USB-serial adapters)\n"
                 "  --sim MODEL   a built-in simulated recorder of that model, on virtual time\n"
                 "  --usb LIBRARY the simulated recorder sits behind the stand-in of that USB driver\n"
                 "                library (easyusb: a PDIUSBD12 device is present; ch375: none is)\n"
                 "                instead of on the serial cable\n"
                 "  --fault NAME  makes the simulator misbehave: silent, late, corrupt, wrongcmd,\n"
                 "                drop, sleepy (the first wake-up does not take), failblock=N,\n"
                 "                badblock=N (bad once, fine when repeated), corruptblock=N\n"
                 "  --records FILE  record blocks for the simulator, one block per line in hex\n"
                 "                (lines after [backup]: backup blocks; after [pages]: page records)\n"
                 "  --trace       every frame written (->) and read (<-) in hex on stderr, and every\n"
                 "                call into a USB driver library\n"
                 "  sim MODEL     serves a simulated recorder on a new pty until interrupted\n"
                 "  decode        prints the lines of one record block (the whole frame in hex) as\n"
                 "                the recorder model CURRENT, opened as OPENED, would give them\n"
                 "\nMethods:\n",
                 platform::kPortEnvironmentVariable);
    for (const bridge::ItgateMethod& m : bridge::ItgateMethods()) {
        std::fprintf(out, "  %s", m.name);
        for (const bridge::MethodParam& p : m.params) {
            std::fprintf(out, " %s%s", p.name, p.kind == bridge::ValueKind::Text ? "(text)" : "");
        }
        std::fprintf(out, "\n");
    }
}

bool ParseModel(const char* text, int* model) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 99999999) return false;
    *model = static_cast<int>(value);
    return true;
}

// Loads --records FILE into the simulator; false (with a message) on error.
bool LoadRecords(const std::string& path, sim::RecorderSimulator& recorder) {
    std::string error;
    auto file = sim::LoadRecordFile(path, &error);
    if (!file) {
        std::fprintf(stderr, "tgate: %s\n", error.c_str());
        return false;
    }
    recorder.SetBlocks(std::move(file->blocks));
    recorder.SetBackupBlocks(std::move(file->backupBlocks));
    recorder.SetPageRecords(std::move(file->pageRecords));
    return true;
}

int Decode(int argc, char** argv) {
    int current = 0;
    int opened = 0;
    std::string hex;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--model" && i + 1 < argc) {
            if (!ParseModel(argv[++i], &current)) current = -1;
        } else if (arg == "--opened" && i + 1 < argc) {
            if (!ParseModel(argv[++i], &opened)) opened = -1;
        } else {
            hex += arg + " ";
        }
    }
    auto block = sim::ParseHex(hex);
    if (current <= 0 || opened < 0 || !block || block->empty()) {
        std::fprintf(stderr, "usage: tgate decode --model CURRENT [--opened OPENED] HEX...\n"
                             "  HEX is one whole record block as read, e.g. \"D5 D5 0E 00 93 ...\"\n");
        return 2;
    }
    if (opened == 0) opened = current;
    const bridge::DownloadRow& row = bridge::ProfileFor(current, opened).download;
    bridge::DecodeContext context;
    context.openedModel = opened;
    context.now = platform::SystemClock().Now();
    std::string lines;
    row.decoder(block->data(), static_cast<int>(block->size()), context, lines);
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return 0;
}

std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

int ServeSimulator(int argc, char** argv) {
    int model = 0;
    if (argc < 1 || !ParseModel(argv[0], &model)) {
        std::fprintf(stderr, "tgate sim: give a recorder model, e.g. tgate sim 1101\n");
        return 2;
    }
    sim::RecorderSimulator recorder(model);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
            sim::ApplyFault(recorder.Faults(), argv[i + 1])) {
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
            if (!LoadRecords(argv[++i], recorder)) return 2;
            continue;
        }
        std::fprintf(stderr, "tgate sim: unknown option %s\n", argv[i]);
        return 2;
    }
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
                 server.Path().c_str(), server.Path().c_str(), platform::kPortEnvironmentVariable,
                 server.Path().c_str());
    server.Run(gStop);
    return 0;
}

struct Call {
    const bridge::ItgateMethod* method;
    std::vector<bridge::MethodValue> args;
};

// Splits "METHOD ARG... METHOD ARG..." by each method's number of arguments.
bool ParseCalls(int argc, char** argv, std::vector<Call>* calls) {
    for (int i = 0; i < argc;) {
        const bridge::ItgateMethod* method = bridge::FindItgateMethod(argv[i]);
        if (method == nullptr) {
            std::fprintf(stderr, "tgate: unknown method %s (tgate --help lists them)\n", argv[i]);
            return false;
        }
        ++i;
        Call call{method, {}};
        for (const bridge::MethodParam& param : method->params) {
            if (i >= argc) {
                std::fprintf(stderr, "tgate: %s needs %zu argument(s)\n", method->name,
                             method->params.size());
                return false;
            }
            if (param.kind == bridge::ValueKind::Text) {
                call.args.push_back(bridge::MethodValue::Text(argv[i]));
            } else {
                char* end = nullptr;
                const long value = std::strtol(argv[i], &end, 0);
                if (end == argv[i] || *end != '\0') {
                    std::fprintf(stderr, "tgate: %s: %s must be a number, not \"%s\"\n", method->name,
                                 param.name, argv[i]);
                    return false;
                }
                call.args.push_back(bridge::MethodValue::Long(value));
            }
            ++i;
        }
        calls->push_back(std::move(call));
    }
    return true;
}

void PrintResult(const bridge::MethodValue& value) {
    if (value.kind == bridge::ValueKind::Long) {
        std::printf("%ld\n", value.number);
        return;
    }
    std::fwrite(value.text.data(), 1, value.text.size(), stdout);
    if (value.text.empty() || value.text.back() != '\n') std::printf("\n");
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

// Where the USB library stand-ins are: bin/usbsim/ in a build folder,
// lib/ykt/usbsim/ beside bin/ once installed.
std::string StandInDirectory() {
    const std::string program = ProgramDirectory();
    const std::string installed = program + "/../lib/ykt/usbsim";
    return access((program + "/usbsim").c_str(), F_OK) == 0 || access(installed.c_str(), F_OK) != 0
               ? program + "/usbsim"
               : installed;
}

// Loads the USB driver libraries from one directory only: the stand-ins,
// which are kept apart from the program so that a run without --sim never
// takes them for a real recorder's driver.
class DirectoryLoader : public platform::LibraryLoader {
public:
    explicit DirectoryLoader(std::string directory) : directory_(std::move(directory)) {}
    std::unique_ptr<platform::DynamicLibrary> Load(const std::string& fileName) override {
        return inner_.Load(directory_ + "/" + platform::PosixLibraryFileName(fileName));
    }

private:
    std::string directory_;
    platform::PosixLibraryLoader inner_;
};

// Every call into a USB driver library on stderr, timed like the serial trace.
class UsbTrace : public bridge::UsbCallObserver {
public:
    UsbTrace(platform::Clock& clock, uint32_t originMs) : clock_(clock), originMs_(originMs) {}
    void Note(const std::string& text) override {
        std::fprintf(stderr, "%6u ms    %s\n", Elapsed(), text.c_str());
    }
    void Data(const std::string& call, bool outgoing, const uint8_t* bytes, int count) override {
        std::string hex;
        for (int i = 0; i < count; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", bytes[i]);
            hex += byte;
        }
        std::fprintf(stderr, "%6u ms %s %s: %s\n", Elapsed(), outgoing ? "->" : "<-", call.c_str(),
                     count > 0 ? hex.c_str() : "nothing");
    }

private:
    uint32_t Elapsed() { return clock_.TickCount() - originMs_; }
    platform::Clock& clock_;
    uint32_t originMs_;
};

// Hands the simulated recorder's settings to the USB stand-ins, which read
// them from the environment when they are loaded.
bool ConfigureUsbStandIns(int model, const std::vector<std::string>& faults, const std::string& recordsFile) {
    std::string faultList;
    for (const std::string& fault : faults) {
        sim::RecorderFaults probe;
        if (!sim::ApplyFault(probe, fault)) {
            std::fprintf(stderr, "tgate: unknown fault %s\n", fault.c_str());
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

}  // namespace

int main(int argc, char** argv) {
    std::string port;
    int simModel = 0;
    bool trace = false;
    std::vector<std::string> faults;
    std::string recordsFile;
    std::string usbLibrary;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "sim") == 0) return ServeSimulator(argc - 2, argv + 2);
    if (i < argc && std::strcmp(argv[i], "decode") == 0) return Decode(argc - 2, argv + 2);
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        } else if (option == "--trace") {
            trace = true;
        } else if (option == "--port" && i + 1 < argc) {
            port = argv[++i];
        } else if (option == "--sim" && i + 1 < argc) {
            if (!ParseModel(argv[++i], &simModel)) {
                std::fprintf(stderr, "tgate: --sim needs a model code such as 1101\n");
                return 2;
            }
        } else if (option == "--fault" && i + 1 < argc) {
            faults.push_back(argv[++i]);
        } else if (option == "--records" && i + 1 < argc) {
            recordsFile = argv[++i];
        } else if (option == "--usb" && i + 1 < argc) {
            usbLibrary = argv[++i];
            if (usbLibrary != "easyusb" && usbLibrary != "ch375") {
                std::fprintf(stderr, "tgate: --usb takes easyusb or ch375, not %s\n", usbLibrary.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "tgate: unknown option %s\n", option.c_str());
            PrintUsage(stderr);
            return 2;
        }
    }
    if (!port.empty() && simModel) {
        std::fprintf(stderr, "tgate: --port and --sim exclude each other\n");
        return 2;
    }
    if ((!faults.empty() || !recordsFile.empty() || !usbLibrary.empty()) && !simModel) {
        std::fprintf(stderr, "tgate: --fault, --records and --usb need --sim\n");
        return 2;
    }
    std::vector<Call> calls;
    if (!ParseCalls(argc - i, argv + i, &calls)) return 2;
    if (calls.empty()) {
        PrintUsage(stderr);
        return 2;
    }

    // The world the bridge object lives in: simulated on virtual time, or real.
    std::unique_ptr<platform::FakeClock> fakeClock;
    std::unique_ptr<sim::RecorderSimulator> recorder;
    std::unique_ptr<platform::SerialSystem> serial;
    platform::Clock* clock = &platform::SystemClock();
    // USB recorders: the driver libraries as the machine has them, their
    // stand-ins for a simulated USB recorder, or none at all.
    std::unique_ptr<platform::LibraryLoader> usbLoader;
    std::unique_ptr<platform::DeviceList> devices;
    if (simModel) {
        fakeClock = std::make_unique<platform::FakeClock>();
        clock = fakeClock.get();
        recorder = std::make_unique<sim::RecorderSimulator>(simModel);
        if (usbLibrary.empty()) {
            for (const std::string& fault : faults) {
                if (!sim::ApplyFault(recorder->Faults(), fault)) {
                    std::fprintf(stderr, "tgate: unknown fault %s\n", fault.c_str());
                    return 2;
                }
            }
            if (!recordsFile.empty() && !LoadRecords(recordsFile, *recorder)) return 2;
        } else {
            if (!ConfigureUsbStandIns(simModel, faults, recordsFile)) return 2;
            usbLoader = std::make_unique<DirectoryLoader>(StandInDirectory());
            std::vector<platform::PresentDevice> present;
            if (usbLibrary == "easyusb") present.push_back({"PDIUSBD12 USB Device", "", "", ""});
            devices = std::make_unique<platform::FixedDeviceList>(present);
        }
        auto simSerial = std::make_unique<sim::SimSerialSystem>(*recorder, *fakeClock);
        simSerial->SetPlugged(usbLibrary.empty());  // a USB recorder has no serial cable
        serial = std::move(simSerial);
    } else {
        serial = port.empty() ? std::make_unique<platform::PosixSerialSystem>(
                                    platform::PosixSerialSystem::FromEnvironment())
                              : std::make_unique<platform::PosixSerialSystem>(port);
        usbLoader = std::make_unique<platform::PosixLibraryLoader>();
        devices = std::make_unique<platform::PosixDeviceList>();
    }
    bridge::UsbBinding usb(usbLoader.get());
    std::unique_ptr<UsbTrace> usbTrace;
    std::unique_ptr<platform::TracingSerialSystem> traced;
    platform::SerialSystem* serialInUse = serial.get();
    if (trace) {
        traced = std::make_unique<platform::TracingSerialSystem>(*serial, *clock, stderr);
        serialInUse = traced.get();
        usbTrace = std::make_unique<UsbTrace>(*clock, clock->TickCount());
        usb.SetObserver(usbTrace.get());
    }
    platform::PosixLocale locale;
    platform::PosixTextCodePages codePages;

    bridge::BridgeEnvironment environment;
    environment.clock = clock;
    environment.serial = serialInUse;
    environment.locale = &locale;
    environment.codePages = &codePages;
    environment.usb = &usb;
    environment.devices = devices.get();
    if (const char* gap = std::getenv(bridge::kRequestGapSetting)) {
        const std::optional<uint32_t> value = bridge::ParseRequestGap(gap);
        if (!value) {
            std::fprintf(stderr, "tgate: %s must be a number of milliseconds from 0 to 10000, not \"%s\"\n",
                         bridge::kRequestGapSetting, gap);
            return 2;
        }
        environment.requestGapMs = *value;
    }
    // Downloads draw their progress on stderr when that is a terminal.
    tools::TerminalProgress progress(stderr);
    if (isatty(STDERR_FILENO)) environment.downloadMonitor = &progress;
    {
        bridge::Tgate gate(environment);
        for (const Call& call : calls) {
            if (traced) {
                std::string shown = call.method->name;
                for (const bridge::MethodValue& arg : call.args) {
                    shown += arg.kind == bridge::ValueKind::Long ? " " + std::to_string(arg.number)
                                                                 : " \"" + arg.text + "\"";
                }
                std::fprintf(stderr, "%6u ms    %s\n", traced->Elapsed(), shown.c_str());
            }
            PrintResult(call.method->invoke(gate, call.args));
            std::fflush(stdout);
        }
        if (traced) std::fprintf(stderr, "%6u ms    release\n", traced->Elapsed());
    }
    return 0;
}
