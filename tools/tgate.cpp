// tgate: drives a patrol recorder the way a page script does, by calling the
// bridge object's methods by name, in the order given, one result per line.
//
//   tgate [--port PATH | --sim MODEL [--usb easyusb|ch375] [--fault NAME]... [--records FILE]] [--trace]
//         METHOD [ARG...]...
//   tgate sim MODEL [--paced] [--fault NAME]... [--records FILE]
//   tgate decode --model CURRENT [--opened OPENED] HEX...
//   tgate ports [--port PATH]
//   tgate --explain CODE | --version | --help | help [sim|decode|ports|models|results]
//
// Exit status: 0 when every call succeeded, 1 when one failed (its meaning
// goes to stderr), 2 for a command line that cannot be run.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridge/family/px/px_device.h"
#include "bridge/itgate_table.h"
#include "bridge/link/frame.h"
#include "bridge/startup.h"
#include "patrolctl/ykt_table.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/serial_trace.h"
#include "sim/recorder/pty_server.h"
#include "sim/recorder/record_file.h"
#include "sim/recorder/recorder_sim.h"
#include "sim/recorder/sim_serial.h"
#include "sim/usb/usbsim_control.h"
#include "tools/terminal_progress.h"
#include "tools/tgate_decode.h"
#include "tools/tgate_report.h"
#include "tools/user_locale.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tgate [--port PATH | --sim MODEL [--usb easyusb|ch375] [--fault NAME]... [--records FILE]]\n"
                 "             [--trace] METHOD [ARG...]...\n"
                 "       tgate sim MODEL [--paced] [--fault NAME]... [--records FILE]\n"
                 "       tgate decode --model CURRENT [--opened OPENED] HEX...\n"
                 "       tgate ports [--port PATH]\n"
                 "       tgate --explain CODE | --version | --help | help [sim|decode|ports|models|results]\n"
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
                 "                badblock=N (bad once, fine when repeated), corruptblock=N,\n"
                 "                lateblock=N; once 1100 ms late: lateopen, latecount, latepage=N,\n"
                 "                latereply=K; needspause (a request < 50 ms after a reply goes unheard);\n"
                 "                noackfrom=K (list and table frame K and all after it go unanswered);\n"
                 "                model 2050: nowzws (no handshake reply), badecho (every echo wrong).\n"
                 "                Every fault the simulator takes: %s\n"
                 "  --records FILE  record blocks for the simulator, one block per line in hex\n"
                 "                (lines after [backup]: backup blocks; after [pages]: page records;\n"
                 "                after [sites]: the sites collected on patrol, one entry a line)\n"
                 "  --trace       every frame written (->) and read (<-) in hex on stderr, and every\n"
                 "                call into a USB driver library\n"
                 "  --dump        (with --sim) after the calls, what the simulator holds on stderr:\n"
                 "                records, settings, sites, events, numbers, defects, guards, font\n"
                 "  --json        one JSON object per call: method, arguments, result, and for record\n"
                 "                and list texts each line with its fields\n"
                 "  --explain CODE  the meaning of a result code (-1001) or failure text (readerror)\n"
                 "Arguments: numbers are decimal (hex with 0x) and must fit 32 bits; a text argument @FILE is read from FILE\n"
                 "byte for byte (texts with CR LF line breaks, as pages pass them); @@TEXT is @TEXT.\n"
                 "  sim MODEL     serves a simulated recorder on a new pty until interrupted\n"
                 "  --paced       (with sim) paces the recorder like a 57600 baud line: a reply starts\n"
                 "                when the request would have crossed the line, with no reply delay,\n"
                 "                and its bytes come one byte time (174 us) apart\n"
                 "  ports         lists the serial ports and marks the one OpenUsb would open\n"
                 "  decode        prints the lines of one record block (the whole frame in hex) as\n"
                 "                the recorder model CURRENT, opened as OPENED, would give them\n"
                 "\n"
                 "Exit status: 0 when every call succeeded, 1 when a call failed (a negative result,\n"
                 "or readerror, error, -3001; its meaning goes to stderr), 2 for a command line that\n"
                 "cannot be run. Settings: %s (the port), %s (ms),\n"
                 "%s (the drive of a model 9000 or 9001 terminal; otherwise a removable mount).\n"
                 "\nMethods:\n",
                 bridge::kPortSetting, sim::FaultNames(), bridge::kPortSetting, bridge::kRequestGapSetting,
                 platform::kAppDriveEnvironmentVariable);
    auto list = [out](const std::vector<bridge::ItgateMethod>& methods) {
        for (const bridge::ItgateMethod& m : methods) {
            std::fprintf(out, "  %s", m.name);
            for (const bridge::MethodParam& p : m.params) {
                std::fprintf(out, " %s%s", p.name, p.kind == bridge::ValueKind::Text ? "(text)" : "");
            }
            std::fprintf(out, "\n");
        }
    };
    list(bridge::ItgateMethods());
    std::fprintf(out, "\nThe patrol control's methods over the same object (\"-1\" or a negative number is a\n"
                      "failure):\n");
    list(patrolctl::YktMethodTable());
}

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

int ServeSimulator(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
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
    // Model 2050 has its own line speed; the frame models the simulator's default.
    sim::RecorderSimulator recorder(model, model == sim::Recorder2050::kModel ? sim::Recorder2050::kBaud : 57600);
    // Faults are applied after pacing is switched on, so that "late" still
    // delays a paced recorder.
    sim::RecorderFaults checked;  // only tells a known fault name from an unknown one
    std::vector<std::string> faultNames;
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
                 server.Path().c_str(), server.Path().c_str(), bridge::kPortSetting,
                 server.Path().c_str());
    server.Run(gStop);
    return 0;
}

void PrintPortsUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tgate ports [--port PATH]\n"
                 "Lists the serial ports with a device behind them, with their driver and USB ids,\n"
                 "and marks the one the bridge would open for a recorder (the first adapter driven\n"
                 "by cp210x, or PATH, or $%s). Exit status 1 when there is none.\n"
                 "A simulator on a pseudo-terminal (tgate sim) is not listed: give its path with --port.\n",
                 bridge::kPortSetting);
}

int ListPorts(int argc, char** argv) {
    std::string port;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintPortsUsage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = argv[++i];
            continue;
        }
        std::fprintf(stderr, "tgate ports: unknown option %s (tgate ports --help)\n", argv[i]);
        return 2;
    }
    // The listing does not depend on the other settings: a malformed one is
    // for the calls to refuse.
    bridge::BridgeStartup startup;
    const std::unique_ptr<bridge::BridgeWorld> world = startup.NewWorld(port);
    platform::SerialSystem& serial = world->Serial();
    const bridge::RecorderPort recorder = bridge::FindRecorderPort(serial);
    const std::vector<platform::PortInfo> ports = serial.ListPorts();
    if (ports.empty()) std::printf("no serial port with a device behind it\n");
    for (const platform::PortInfo& info : ports) {
        std::printf("%-20s %-14s %-10s%s\n", info.name.c_str(), info.driver.empty() ? "-" : info.driver.c_str(),
                    info.usbId.empty() ? "-" : info.usbId.c_str(),
                    info.name == recorder.name ? "  <- the recorder's port: OpenUsb opens this one" : "");
    }
    if (recorder.name.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "tgate ports: %s\n", serial.TakeDiagnostics().c_str());
        return 1;
    }
    return 0;
}

int Help(int argc, char** argv) {
    const std::string topic = argc > 0 ? argv[0] : "";
    if (topic.empty()) {
        PrintUsage(stdout);
    } else if (topic == "sim") {
        PrintSimUsage(stdout);
    } else if (topic == "decode") {
        tools::PrintDecodeUsage(stdout);
    } else if (topic == "ports") {
        PrintPortsUsage(stdout);
    } else if (topic == "models") {
        tools::PrintModelTable(stdout);
    } else if (topic == "results") {
        tools::PrintResultTable(stdout);
    } else {
        std::fprintf(stderr, "tgate help: no topic %s (there are sim, decode, ports, models and results)\n", topic.c_str());
        return 2;
    }
    return 0;
}

struct Call {
    const bridge::ItgateMethod* method;
    std::vector<bridge::MethodValue> args;
    bool ykt = false;  // one of the patrol control's methods
};

// A text argument as given, or with "@FILE" the bytes of FILE exactly as they
// are (texts with CR LF line breaks, as pages pass them); "@@..." is the text
// "@..." itself.
bool TextArgument(const char* arg, std::string* text) {
    if (arg[0] != '@') {
        *text = arg;
        return true;
    }
    if (arg[1] == '@') {
        *text = arg + 1;
        return true;
    }
    struct stat info {};
    std::FILE* file = stat(arg + 1, &info) == 0 && S_ISDIR(info.st_mode) ? nullptr : std::fopen(arg + 1, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "tgate: cannot read the text file %s\n", arg + 1);
        return false;
    }
    text->clear();
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text->append(buffer, n);
    std::fclose(file);
    return true;
}

// Splits "METHOD ARG... METHOD ARG..." by each method's number of arguments.
bool ParseCalls(int argc, char** argv, std::vector<Call>* calls) {
    for (int i = 0; i < argc;) {
        const bridge::ItgateMethod* method = bridge::FindItgateMethod(argv[i]);
        const bool ykt = method == nullptr && (method = patrolctl::FindYktMethod(argv[i])) != nullptr;
        if (method == nullptr) {
            std::fprintf(stderr, "tgate: unknown method %s (tgate --help lists them)\n", argv[i]);
            return false;
        }
        ++i;
        Call call{method, {}, ykt};
        for (const bridge::MethodParam& param : method->params) {
            if (i >= argc) {
                std::fprintf(stderr, "tgate: %s needs %zu argument(s)\n", method->name,
                             method->params.size());
                return false;
            }
            if (param.kind == bridge::ValueKind::Text) {
                std::string text;
                if (!TextArgument(argv[i], &text)) return false;
                call.args.push_back(bridge::MethodValue::Text(text));
            } else {
                // Decimal, leading zeros and all ("0012" is 12); hex only with 0x.
                const char* digits = argv[i] + (argv[i][0] == '-' ? 1 : 0);
                const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
                char* end = nullptr;
                errno = 0;
                const long long value = std::strtoll(argv[i], &end, hex ? 16 : 10);
                if (end == argv[i] || *end != '\0') {
                    std::fprintf(stderr, "tgate: %s: %s must be a number, not \"%s\"\n", method->name,
                                 param.name, argv[i]);
                    return false;
                }
                // The methods take 32-bit numbers (a long on Windows): a wider
                // one is refused rather than wrapped.
                if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
                    std::fprintf(stderr, "tgate: %s: %s does not fit 32 bits: %s\n", method->name, param.name,
                                 argv[i]);
                    return false;
                }
                call.args.push_back(bridge::MethodValue::Long(static_cast<long>(value)));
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

// Every call into a USB driver library, and what the frame link decides on
// its own, on stderr, timed like the serial trace.
class UsbTrace : public bridge::UsbCallObserver, public bridge::LinkNotes {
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

int main(int argc, char** argv) {
    tools::UseUserLocale();
    std::string port;
    int simModel = 0;
    bool trace = false;
    std::vector<std::string> faults;
    std::string recordsFile;
    std::string usbLibrary;
    bool json = false;
    bool dump = false;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "sim") == 0) return ServeSimulator(argc - 2, argv + 2);
    if (i < argc && std::strcmp(argv[i], "decode") == 0) return tools::Decode(argc - 2, argv + 2);
    if (i < argc && std::strcmp(argv[i], "help") == 0) return Help(argc - 2, argv + 2);
    if (i < argc && std::strcmp(argv[i], "ports") == 0) return ListPorts(argc - 2, argv + 2);
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        } else if (option == "--version") {
            std::printf("tgate %s\n", YKT_VERSION);
            return 0;
        } else if (option == "--explain") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tgate: --explain needs a result code (-1001) or a failure text (readerror)\n");
                return 2;
            }
            return tools::ExplainCommand(argv[i + 1]);
        } else if (option == "--dump") {
            dump = true;
        } else if (option == "--json") {
            json = true;
        } else if (option == "--trace") {
            trace = true;
        } else if (option == "--port" && i + 1 < argc) {
            port = argv[++i];
        } else if (option == "--sim" && i + 1 < argc) {
            if (!ParseModel(argv[++i], &simModel)) {
                std::fprintf(stderr, "tgate: --sim needs a model code such as 1101, not %s\n", argv[i]);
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
        } else if (option == "--port" || option == "--sim" || option == "--fault" || option == "--records" ||
                   option == "--usb") {
            std::fprintf(stderr, "tgate: %s needs a value (tgate --help)\n", option.c_str());
            return 2;
        } else {
            std::fprintf(stderr, "tgate: unknown option %s (tgate --help lists them)\n", option.c_str());
            return 2;
        }
    }
    if (!port.empty() && simModel) {
        std::fprintf(stderr, "tgate: --port and --sim exclude each other\n");
        return 2;
    }
    if (dump && (!simModel || !usbLibrary.empty())) {
        std::fprintf(stderr, "tgate: --dump needs --sim without --usb (a USB stand-in keeps its own simulator)\n");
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

    // A simulated recorder on virtual time: its line, and the stand-ins of the
    // libraries it may sit behind.
    std::unique_ptr<platform::FakeClock> fakeClock;
    std::unique_ptr<sim::RecorderSimulator> recorder;
    std::unique_ptr<platform::SerialSystem> simSerial;
    // USB recorders: the stand-ins of the driver libraries for a simulated
    // USB recorder, or none at all.
    std::unique_ptr<platform::LibraryLoader> usbLoader;
    std::unique_ptr<platform::LibraryLoader> pacerLoader;
    std::unique_ptr<platform::DeviceList> devices;
    if (simModel) {
        fakeClock = std::make_unique<platform::FakeClock>();
        // Model 2050's line runs at 19200 baud, the others' at 57600.
        recorder = std::make_unique<sim::RecorderSimulator>(simModel, simModel == 2050 ? 19200 : 57600);
        if (simModel == 6001) {
            // A PX recorder sits behind the stand-in of its device library.
            if (!ConfigurePacerStandIn(faults, recordsFile)) return 2;
            pacerLoader = std::make_unique<DirectoryLoader>(StandInDirectory("pacersim"));
        } else if (usbLibrary.empty()) {
            for (const std::string& fault : faults) {
                if (!sim::ApplyFault(recorder->Faults(), fault)) {
                    std::fprintf(stderr, "tgate: unknown fault %s (faults: %s)\n", fault.c_str(), sim::FaultNames());
                    return 2;
                }
            }
            if (!recordsFile.empty() && !LoadRecords(recordsFile, *recorder)) return 2;
        } else {
            if (!ConfigureUsbStandIns(simModel, faults, recordsFile)) return 2;
            usbLoader = std::make_unique<DirectoryLoader>(StandInDirectory(), fakeClock.get());
            std::vector<platform::PresentDevice> present;
            if (usbLibrary == "easyusb") present.push_back({"PDIUSBD12 USB Device", "", "", ""});
            devices = std::make_unique<platform::FixedDeviceList>(present);
        }
        auto serial = std::make_unique<sim::SimSerialSystem>(*recorder, *fakeClock);
        serial->SetPlugged(usbLibrary.empty());  // a USB recorder has no serial cable
        simSerial = std::move(serial);
    }

    // The machine's world: settings, ports, libraries, the terminal's drive
    // of models 9000 and 9001 ($TOURGATE_APP_DRIVE or a removable mount).
    bridge::BridgeStartup startup;
    if (!startup.Settings().problems.empty()) {
        std::fprintf(stderr, "tgate: %s\n", startup.Settings().problems.front().Message().c_str());
        return 2;
    }
    const std::unique_ptr<bridge::BridgeWorld> world = startup.NewWorld(port);
    bridge::BridgeEnvironment environment = world->Environment();
    std::unique_ptr<bridge::UsbBinding> simUsb;
    std::unique_ptr<bridge::PacerLibrary> simPacer;
    if (simModel) {
        environment.clock = fakeClock.get();
        environment.serial = simSerial.get();
        simUsb = std::make_unique<bridge::UsbBinding>(usbLoader.get());
        simPacer = std::make_unique<bridge::PacerLibrary>(pacerLoader.get());
        environment.usb = simUsb.get();
        environment.pacer = simPacer.get();
        environment.devices = devices.get();
    }
    platform::Clock* clock = environment.clock;
    std::unique_ptr<UsbTrace> usbTrace;
    std::unique_ptr<platform::TracingSerialSystem> traced;
    platform::SerialSystem* serialInUse = environment.serial;
    if (trace) {
        // A reply prints as one line once it holds the whole frame its header announces.
        traced = std::make_unique<platform::TracingSerialSystem>(*environment.serial, *clock, stderr,
                                                                 bridge::HoldsWholeFrame);
        serialInUse = traced.get();
        environment.serial = serialInUse;
        usbTrace = std::make_unique<UsbTrace>(*clock, clock->TickCount());
        environment.usb->SetObserver(usbTrace.get());
        environment.linkNotes = usbTrace.get();  // what the frame link decides, in the same trace
    }
    // Downloads draw their progress on stderr when that is a terminal.
    tools::TerminalProgress progress(stderr);
    if (isatty(STDERR_FILENO)) environment.downloadMonitor = &progress;
    bool failed = false;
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
            const bridge::MethodValue result = call.method->invoke(gate, call.args);
            if (json) {
                // Sites and records of the database model 9001 are tab-separated.
                tools::PrintJsonCall(stdout, *call.method, call.args, result, gate.CurrentModel() == 9001 ? '\t' : ',');
            } else {
                PrintResult(result);
            }
            std::fflush(stdout);
            // What the platform noticed (a port that would not open, a search
            // that found nothing) explains a failure; after a success it is stale.
            const std::string diagnostics = serialInUse->TakeDiagnostics();
            if (call.ykt ? patrolctl::IsYktFailure(result) : bridge::IsFailure(result)) {
                failed = true;
                const std::string why = call.ykt && result.kind == bridge::ValueKind::Text
                                            ? "-1 (the patrol control's answer for a failure)"
                                            : tools::ExplainValue(result);
                std::fprintf(stderr, "tgate: %s failed: %s\n", call.method->name, why.c_str());
                if (!diagnostics.empty()) std::fprintf(stderr, "tgate: %s\n", diagnostics.c_str());
            }
        }
        if (traced) std::fprintf(stderr, "%6u ms    release\n", traced->Elapsed());
    }
    if (dump) std::fprintf(stderr, "%s", recorder->Describe().c_str());
    return failed ? 1 : 0;
}
