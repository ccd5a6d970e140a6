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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridge/itgate_table.h"
#include "bridge/link/frame.h"
#include "bridge/startup.h"
#include "bridge/tgate.h"
#include "patrolctl/ykt_table.h"
#include "platform/posix/posix_platform.h"
#include "platform/serial_trace.h"
#include "sim/recorder/recorder_sim.h"
#include "tools/command_tables.h"
#include "tools/number_argument.h"
#include "tools/terminal_progress.h"
#include "tools/tgate_decode.h"
#include "tools/tgate_report.h"
#include "tools/tgate_sim.h"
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
    static const tools::HelpTopic kTopics[] = {
        {"", PrintUsage},
        {"sim", tools::PrintSimUsage},
        {"decode", tools::PrintDecodeUsage},
        {"ports", PrintPortsUsage},
        {"models", tools::PrintModelTable},
        {"results", tools::PrintResultTable},
    };
    const std::string topic = argc > 0 ? argv[0] : "";
    if (const tools::HelpTopic* known = tools::FindRow(kTopics, topic.c_str())) {
        known->print(stdout);
        return 0;
    }
    std::fprintf(stderr, "tgate help: no topic %s (there are sim, decode, ports, models and results)\n", topic.c_str());
    return 2;
}

const tools::SubCommand kSubCommands[] = {
    {"sim", tools::ServeSimulator},
    {"decode", tools::Decode},
    {"help", Help},
    {"ports", ListPorts},
};

// What the options before the first method ask for.
struct Options {
    std::string port;
    int simModel = 0;
    bool trace = false;
    std::vector<std::string> faults;
    std::string recordsFile;
    std::string usbLibrary;
    bool json = false;
    bool dump = false;
};

// An option's work: kGoOn to read on, or the exit status to end with.
constexpr int kGoOn = -1;
using OptionFn = int (*)(Options& options, const char* value);

struct OptionRow {
    const char* name;
    bool takesValue;
    // Said when the value is missing; null: the common "needs a value".
    const char* missing;
    OptionFn apply;
};

int ShowUsage(Options&, const char*) {
    PrintUsage(stdout);
    return 0;
}

int ShowVersion(Options&, const char*) {
    std::printf("tgate %s\n", YKT_VERSION);
    return 0;
}

int SetSimModel(Options& o, const char* model) {
    if (tools::ParseModel(model, &o.simModel)) return kGoOn;
    std::fprintf(stderr, "tgate: --sim needs a model code such as 1101, not %s\n", model);
    return 2;
}

int SetUsbLibrary(Options& o, const char* library) {
    o.usbLibrary = library;
    if (o.usbLibrary == "easyusb" || o.usbLibrary == "ch375") return kGoOn;
    std::fprintf(stderr, "tgate: --usb takes easyusb or ch375, not %s\n", library);
    return 2;
}

const OptionRow kOptions[] = {
    {"--help", false, nullptr, ShowUsage},
    {"-h", false, nullptr, ShowUsage},
    {"--version", false, nullptr, ShowVersion},
    {"--explain", true, "--explain needs a result code (-1001) or a failure text (readerror)",
     [](Options&, const char* code) { return tools::ExplainCommand(code); }},
    {"--dump", false, nullptr, [](Options& o, const char*) { o.dump = true; return kGoOn; }},
    {"--json", false, nullptr, [](Options& o, const char*) { o.json = true; return kGoOn; }},
    {"--trace", false, nullptr, [](Options& o, const char*) { o.trace = true; return kGoOn; }},
    {"--port", true, nullptr, [](Options& o, const char* path) { o.port = path; return kGoOn; }},
    {"--sim", true, nullptr, SetSimModel},
    {"--fault", true, nullptr, [](Options& o, const char* name) { o.faults.push_back(name); return kGoOn; }},
    {"--records", true, nullptr, [](Options& o, const char* path) { o.recordsFile = path; return kGoOn; }},
    {"--usb", true, nullptr, SetUsbLibrary},
};

// Reads the options up to the first method, in order: kGoOn with `*next` at
// the first method, or the exit status to end with.
int ReadOptions(int argc, char** argv, Options& options, int* next) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const OptionRow* row = tools::FindRow(kOptions, argv[i]);
        if (row == nullptr) {
            std::fprintf(stderr, "tgate: unknown option %s (tgate --help lists them)\n", argv[i]);
            return 2;
        }
        const char* value = nullptr;
        if (row->takesValue) {
            if (i + 1 >= argc) {
                if (row->missing != nullptr) {
                    std::fprintf(stderr, "tgate: %s\n", row->missing);
                } else {
                    std::fprintf(stderr, "tgate: %s needs a value (tgate --help)\n", row->name);
                }
                return 2;
            }
            value = argv[++i];
        }
        const int status = row->apply(options, value);
        if (status != kGoOn) return status;
    }
    *next = i;
    return kGoOn;
}

// The options that only go together; false after saying why.
bool OptionsAgree(const Options& o) {
    if (!o.port.empty() && o.simModel) {
        std::fprintf(stderr, "tgate: --port and --sim exclude each other\n");
        return false;
    }
    if (o.dump && (!o.simModel || !o.usbLibrary.empty())) {
        std::fprintf(stderr, "tgate: --dump needs --sim without --usb (a USB stand-in keeps its own simulator)\n");
        return false;
    }
    if ((!o.faults.empty() || !o.recordsFile.empty() || !o.usbLibrary.empty()) && !o.simModel) {
        std::fprintf(stderr, "tgate: --fault, --records and --usb need --sim\n");
        return false;
    }
    return true;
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

// A number argument (tools/number_argument.h). False, after saying why,
// for anything else.
bool NumberArgument(const bridge::ItgateMethod& method, const bridge::MethodParam& param, const char* arg,
                    long* number) {
    int32_t value = 0;
    switch (tools::ReadNumber32(arg, &value)) {
        case tools::NumberText::kNotANumber:
            std::fprintf(stderr, "tgate: %s: %s must be a number, not \"%s\"\n", method.name, param.name, arg);
            return false;
        case tools::NumberText::kTooWide:
            std::fprintf(stderr, "tgate: %s: %s does not fit 32 bits: %s\n", method.name, param.name, arg);
            return false;
        case tools::NumberText::kNumber:
            break;
    }
    *number = value;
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
                std::fprintf(stderr, "tgate: %s needs %zu argument(s)\n", method->name, method->params.size());
                return false;
            }
            if (param.kind == bridge::ValueKind::Text) {
                std::string text;
                if (!TextArgument(argv[i], &text)) return false;
                call.args.push_back(bridge::MethodValue::Text(text));
            } else {
                long number = 0;
                if (!NumberArgument(*method, param, argv[i], &number)) return false;
                call.args.push_back(bridge::MethodValue::Long(number));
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

// --trace: every frame written and read, every call into a USB driver
// library, and what the frame link decides on its own, on stderr.
struct Tracing {
    std::unique_ptr<UsbTrace> usb;
    std::unique_ptr<platform::TracingSerialSystem> serial;
};

Tracing AttachTracing(bridge::BridgeEnvironment& environment) {
    Tracing tracing;
    platform::Clock& clock = *environment.clock;
    // A reply prints as one line once it holds the whole frame its header announces.
    tracing.serial = std::make_unique<platform::TracingSerialSystem>(*environment.serial, clock, stderr,
                                                                     bridge::HoldsWholeFrame);
    environment.serial = tracing.serial.get();
    tracing.usb = std::make_unique<UsbTrace>(clock, clock.TickCount());
    environment.usb->SetObserver(tracing.usb.get());
    environment.linkNotes = tracing.usb.get();  // what the frame link decides, in the same trace
    return tracing;
}

// Runs one call and prints its result; false when it failed (its meaning,
// and what the platform noticed, go to stderr).
bool RunCall(bridge::Tgate& gate, const Call& call, platform::SerialSystem& serial,
             platform::TracingSerialSystem* traced, bool json) {
    if (traced) {
        std::string shown = call.method->name;
        for (const bridge::MethodValue& arg : call.args) {
            shown += arg.kind == bridge::ValueKind::Long ? " " + std::to_string(arg.number) : " \"" + arg.text + "\"";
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
    // What the platform noticed (a port that would not open, a search that
    // found nothing) explains a failure; after a success it is stale.
    const std::string diagnostics = serial.TakeDiagnostics();
    if (!(call.ykt ? patrolctl::IsYktFailure(result) : bridge::IsFailure(result))) return true;
    const std::string why = call.ykt && result.kind == bridge::ValueKind::Text
                                ? "-1 (the patrol control's answer for a failure)"
                                : tools::ExplainValue(result);
    std::fprintf(stderr, "tgate: %s failed: %s\n", call.method->name, why.c_str());
    if (!diagnostics.empty()) std::fprintf(stderr, "tgate: %s\n", diagnostics.c_str());
    return false;
}

// The calls on one bridge object, in order; false when one failed.
bool RunCalls(const std::vector<Call>& calls, const bridge::BridgeEnvironment& environment,
              platform::TracingSerialSystem* traced, bool json) {
    bool succeeded = true;
    bridge::Tgate gate(environment);
    for (const Call& call : calls) {
        if (!RunCall(gate, call, *environment.serial, traced, json)) succeeded = false;
    }
    if (traced) std::fprintf(stderr, "%6u ms    release\n", traced->Elapsed());
    return succeeded;
}

}  // namespace

int main(int argc, char** argv) {
    tools::UseUserLocale();
    const tools::SubCommand* sub = argc > 1 ? tools::FindRow(kSubCommands, argv[1]) : nullptr;
    if (sub != nullptr) return sub->run(argc - 2, argv + 2);
    Options options;
    int next = 0;
    const int status = ReadOptions(argc, argv, options, &next);
    if (status != kGoOn) return status;
    if (!OptionsAgree(options)) return 2;
    std::vector<Call> calls;
    if (!ParseCalls(argc - next, argv + next, &calls)) return 2;
    if (calls.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    tools::SimulatedRecorder simulated;
    if (options.simModel &&
        !simulated.Build(options.simModel, options.faults, options.recordsFile, options.usbLibrary)) {
        return 2;
    }

    // The machine's world: settings, ports, libraries, the terminal's drive
    // of models 9000 and 9001 ($TOURGATE_APP_DRIVE or a removable mount).
    bridge::BridgeStartup startup;
    if (!startup.Settings().problems.empty()) {
        std::fprintf(stderr, "tgate: %s\n", startup.Settings().problems.front().Message().c_str());
        return 2;
    }
    const std::unique_ptr<bridge::BridgeWorld> world = startup.NewWorld(options.port);
    bridge::BridgeEnvironment environment = world->Environment();
    tools::SimulatedLibraries simulatedLibraries;
    if (options.simModel) simulatedLibraries = simulated.Attach(environment);
    Tracing tracing;
    if (options.trace) tracing = AttachTracing(environment);
    // Downloads draw their progress on stderr when that is a terminal.
    tools::TerminalProgress progress(stderr);
    if (isatty(STDERR_FILENO)) environment.downloadMonitor = &progress;
    const bool succeeded = RunCalls(calls, environment, tracing.serial.get(), options.json);
    if (options.dump) std::fprintf(stderr, "%s", simulated.Describe().c_str());
    return succeeded ? 0 : 1;
}
