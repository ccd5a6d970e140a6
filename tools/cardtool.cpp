// cardtool: runs Tessera's (or Kestrel's) exports by name, in the order
// given, and prints each call's result and then its outputs, one per line.
//
//   cardtool [--sim] [--card N] [--trace] [--label] EXPORT [ARG...]...
//   cardtool kestrel [--sim] [--card N] [--trace] [--label] EXPORT [ARG...]...
//   cardtool kestrelt [--sim] [--card N] [--state FILE] [--trace] [--label] EXPORT [ARG...]...
//   cardtool vivify [--key TEXT16] HEX16
//   cardtool --explain CODE | --version | --help | help [kestrel|kestrelt|vivify|results]
//
// Exit status: 0 when every call succeeded, 1 when one failed (its meaning,
// for Kestrel its last-error code, goes to stderr), 2 for a command line
// that cannot be run.
//
// The reader handle is implicit: --sim opens the reader (Tessera:
// iDOpenPort 100 1, the card activated, the PSAM in slot 13 powered, made
// the PSAM slot, its purse application selected; Kestrel: OpenReader);
// otherwise the result of an iDOpenPort or OpenReader call given on the
// command line becomes the handle. The export tables are in
// cardtool_tessera.cpp and cardtool_kestrel.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "activation/activation_key.h"
#include "cardcore/dcrf32.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/status_words.h"
#include "cardcore/tessera.h"
#include "cardmgmt/kestrel.h"
#include "cardmgmt_t/operations.h"
#include "platform/hex_text.h"
#include "platform/last_error.h"
#include "sim/cardsim/cardsim_control.h"
#include "tools/cardtool_calls.h"
#include "tools/command_tables.h"
#include "tools/user_locale.h"

namespace {

using namespace cardtool;

// Data bytes that must not reach a trace: PINs (VERIFY, the plain PIN
// command), key records (key writes) and the PSAM's DES computations, which
// carry key records and give session keys. The PSAM's key export (80 F6)
// carries no secret: zeros, the diversification data, the header of the
// key write; the trace shows them, so the identity the keys are made for
// can be seen. Its reply, the enciphered key, is masked.
bool HidesData(const uint8_t* command, int length) {
    if (length < 5) return false;
    const uint8_t ins = command[1];
    return ins == 0x20 || ins == 0xD4 || ins == 0xFA || (command[0] == 0x06 && ins == 0xA1);
}

// Replies that carry keys: the key export and the DES computations.
bool HidesReply(const uint8_t* command, int length) { return length >= 2 && (command[1] == 0xF6 || command[1] == 0xFA); }

void TraceApdu(int slot, const uint8_t* command, int length, const uint8_t* reply, int replyLength,
               int16_t libraryStatus) {
    std::string shown = platform::hex::Encode(command, static_cast<size_t>(std::min(length, 5)));
    if (length > 5) {
        shown += HidesData(command, length) ? " " + std::string(static_cast<size_t>(2 * (length - 5)), '*')
                                            : " " + platform::hex::Encode(command + 5, static_cast<size_t>(length - 5));
    }
    std::fprintf(stderr, "  -> slot %d: %s\n", slot, shown.c_str());
    if (libraryStatus != 0) {
        std::fprintf(stderr, "  <- reader library failed (%d)\n", libraryStatus);
        return;
    }
    if (replyLength < 2) {
        std::fprintf(stderr, "  <- (%d bytes)\n", replyLength);
        return;
    }
    const uint16_t sw = static_cast<uint16_t>(reply[replyLength - 2] << 8 | reply[replyLength - 1]);
    const std::string data = HidesReply(command, length) ? std::string(static_cast<size_t>(2 * (replyLength - 2)), '*')
                                                         : platform::hex::Encode(reply, static_cast<size_t>(replyLength - 2));
    const char* meaning = tessera::StatusMeaning(sw);
    std::fprintf(stderr, "  <- %s%s%04X (%s)\n", data.c_str(), data.empty() ? "" : " ", sw,
                 meaning ? meaning : "unknown status");
}

// Type B activation of the card in the field, as a host does it.
bool ActivateCard(TesseraHandle handle) {
    unsigned char answer[32] = {};
    dc_reset(handle, 1);
    if (dc_request_b(handle, 0, 0, 0, answer) != 0) {
        dc_config_card(handle, 'B');
        if (dc_request_b(handle, 0, 0, 0, answer) != 0) return false;
    }
    return dc_attrib(handle, answer + 1, 0) == 0;
}

// The PSAM sits in contact slot 13 of the installation's readers.
constexpr int kPsamSlot = 13;

// Powers the PSAM, makes it Tessera's PSAM slot and selects its purse
// application (DF01), where the keys of the purse and card authentication
// live (the key-loading keys live in its MF): what a management program does
// at start. Tessera selects what each operation needs itself as well.
bool PowerPsam(TesseraHandle handle) {
    unsigned char length = 0;
    unsigned char atr[64] = {};
    if (dc_setcpu(handle, kPsamSlot) != 0 || dc_cpureset(handle, &length, atr) != 0) return false;
    SetPSAMSlot(handle, kPsamSlot);
    unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01};
    unsigned char reply[256] = {};
    unsigned char replyLength = 0;
    return dc_cpuapdu(handle, sizeof select, select, &replyLength, reply) == 0 && replyLength >= 2 &&
           reply[replyLength - 2] == 0x90;
}

void PrintVivifyUsage(std::FILE* out) {
    std::fprintf(out, "usage: cardtool vivify [--key TEXT16] HEX16\n"
                      "Prints the activation code of 8 bytes.\n"
                      "  --key TEXT16  the activation key, 16 printable characters (default: the\n"
                      "                configured key, VIVIFY_ACTIVATION_KEY)\n"
                      "  HEX16         the 8 input bytes in hex\n");
}

int Vivify(int argc, char** argv) {
    std::string key;
    bool keyGiven = false;
    std::string input;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintVivifyUsage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
            key = argv[++i];
            keyGiven = true;
        } else {
            input += argv[i];
        }
    }
    if (!keyGiven && ConfiguredActivationKey(key) != 0) {
        std::fprintf(stderr, "cardtool vivify: the setting %s is not 16 printable characters\n",
                     kActivationKeyVariable);
        return 2;
    }
    auto bytes = platform::hex::Decode(input, platform::hex::Blanks::BetweenBytes);
    if (!IsActivationKey(key)) {
        std::fprintf(stderr, "cardtool vivify: the key must be 16 printable characters (%zu given)\n", key.size());
        return 2;
    }
    if (!bytes || bytes->size() != 8) {
        std::fprintf(stderr, "cardtool vivify: \"%s\" is not 8 bytes in hex (16 hex digits)\n", input.c_str());
        PrintVivifyUsage(stderr);
        return 2;
    }
    uint8_t out[8];
    ComputeActivationCode(key, bytes->data(), out);
    std::printf("%s\n", platform::hex::Encode(out, 8).c_str());
    return 0;
}

// A result's meaning in words: Tessera's own codes, then status words.
std::string Explain(int32_t result) {
    char text[160];
    const char* own = tessera::ResultMeaning(result);
    if (own != nullptr) {
        std::snprintf(text, sizeof text, "%d: %s", result, own);
    } else if (result > 0 && result <= 0xFFFF) {
        const char* status = tessera::StatusMeaning(static_cast<uint16_t>(result));
        std::snprintf(text, sizeof text, "%d = status word %04X: %s", result, static_cast<unsigned>(result),
                      status ? status : "no meaning known for this status word");
    } else {
        std::snprintf(text, sizeof text, "%d: not a code of Tessera's table", result);
    }
    return text;
}

// --explain CODE: a decimal result as the tool prints it (-50, 25538), or a
// status word in hex as cards write it (63C2, 0x6A82); every reading of it
// that has a meaning is shown.
int ExplainCommand(const std::string& code) {
    std::vector<std::string> lines;
    char* end = nullptr;
    const long decimal = std::strtol(code.c_str(), &end, 10);
    const bool isDecimal = !code.empty() && *end == '\0';
    if (isDecimal && decimal > 0 && KestrelErrorMeaning(static_cast<uint32_t>(decimal)) != nullptr) {
        lines.push_back(std::to_string(decimal) + ": Kestrel last-error code: " +
                        KestrelErrorMeaning(static_cast<uint32_t>(decimal)));
    }
    if (isDecimal && (tessera::ResultMeaning(static_cast<int32_t>(decimal)) ||
                      (decimal > 0 && decimal <= 0xFFFF && tessera::StatusMeaning(static_cast<uint16_t>(decimal))))) {
        lines.push_back(Explain(static_cast<int32_t>(decimal)));
    }
    std::string hex = code;
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex = hex.substr(2);
    const bool isHex = !hex.empty() && hex.size() <= 4 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (isHex && (hex != code || hex.size() == 4 || !isDecimal)) {
        const uint16_t status = static_cast<uint16_t>(std::strtoul(hex.c_str(), nullptr, 16));
        const char* meaning = tessera::StatusMeaning(status);
        if (meaning != nullptr) {
            char text[160];
            std::snprintf(text, sizeof text, "status word %04X (%u): %s", status, status, meaning);
            lines.push_back(text);
        }
    }
    if (!isDecimal && !isHex) {
        std::fprintf(stderr, "cardtool: --explain takes a result (-50, 25538) or a status word in hex (63C2), not \"%s\"\n",
                     code.c_str());
        return 2;
    }
    if (lines.empty()) {
        std::printf("%s: no meaning known\n", code.c_str());
        return 1;
    }
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
}

// The result codes of the card libraries as Markdown tables (the README
// holds them as printed here).
void PrintResults(std::FILE* out) {
    std::fprintf(out, "Tessera: 0, a card status word (SW1 x 256 + SW2, e.g. 27266 for 6A82), or its own code:\n\n"
                      "| Code | Meaning |\n|---|---|\n");
    size_t count = 0;
    const tessera::ResultRow* rows = tessera::ResultTable(count);
    for (size_t i = 0; i < count; ++i) std::fprintf(out, "| %d | %s |\n", rows[i].code, rows[i].meaning);
    std::fprintf(out, "\nKestrel: most exports give 0 or 1; after a 1 the thread's last-error value holds a\n"
                      "status word, one of these codes, or none when the failure came from Tessera:\n\n"
                      "| Code | Meaning |\n|---|---|\n");
    for (const KestrelError& e : KestrelErrors()) std::fprintf(out, "| %u | %s |\n", e.code, e.text);
    std::fprintf(out, "\nVivify:\n\n| Code | Meaning |\n|---|---|\n"
                      "| 0 | the activation code was written |\n"
                      "| %d | the setting %s is not 16 printable characters; nothing was written |\n"
                      "| %d | the input or the output pointer is null; nothing was written |\n",
                 kActivationKeyMalformed, kActivationKeyVariable, kActivationNullPointer);
}

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cardtool [--sim] [--card N] [--trace] [--label] EXPORT [ARG...]...\n"
                 "       cardtool kestrel [--sim] [--card N] [--trace] [--label] EXPORT [ARG...]...\n"
                 "       cardtool kestrelt [--sim] [--card N] [--state FILE] [--trace] [--label] EXPORT [ARG...]...\n"
                 "       cardtool vivify [--key TEXT16] HEX16\n"
                 "       cardtool --explain CODE | --version | --help | help [kestrel|kestrelt|vivify|results]\n\n"
                 "Calls Tessera's exports (or with kestrel, Kestrel's) in the order given; prints\n"
                 "each result, then its outputs.\n"
                 "  --sim    Tessera: open the reader (iDOpenPort 100 1), activate the card in the\n"
                 "           field, power the PSAM in slot 13, make it the PSAM slot (SetPSAMSlot 13)\n"
                 "           and select its purse application DF01 first.\n"
                 "           Kestrel: OpenReader with the reader enabled, barback ID \"000\" and the\n"
                 "           card activated first\n"
                 "  --card N the simulated card in the field: 1 type 1 as delivered (the default),\n"
                 "           2 a blank card of type 2, 3 type 2 without EF06, 4 a second type-1 card\n"
                 "  --state FILE  cards from a simulator state file (sim/cardsim/state_file.h)\n"
                 "  --trace  every APDU and reply on stderr, with the status word's meaning;\n"
                 "           PIN and key bytes are masked\n"
                 "  --label  \"EXPORT: RESULT\" lines, the outputs indented under them\n"
                 "  vivify   the activation code of 8 bytes (the configured key, or --key)\n"
                 "  --explain CODE  the meaning of a result, last-error code or status word\n"
                 "           (-50, 25538, 5128, 63C2)\n\n"
                 "Exit status: 0 when every call succeeded, 1 when a call failed (a non-zero\n"
                 "result; its meaning, and for Kestrel the last-error code, goes to stderr), 2 for\n"
                 "a command line that cannot be run.\n\n"
                 "Numbers are decimal (0012 is 12) or hex with 0x, and must fit 32 bits.\n\n"
                 "Tessera's exports (i number of 32 bits, h hex bytes, hN of N bytes, d the 8 bytes of\n"
                 "diversification data in hex, s text; B I U T X oN R are outputs; cardtool help kestrel\n"
                 "lists Kestrel's):\n");
    PrintExportList(out, TesseraExports());
}

void PrintKestrelUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cardtool kestrel [--sim] [--card N] [--trace] [--label] EXPORT [ARG...]...\n\n"
                 "Calls Kestrel's exports; values they ignore are not asked for. After a failing\n"
                 "call the thread's last-error code and its meaning go to stderr (\"none\" when the\n"
                 "failure came from Tessera, which sets none).\n\n"
                 "Issuing a user card (ID 7 bytes in hex), then its records:\n"
                 "  SetUserID ID EraseCard BasedFile InstallKey 0xADF1 InstallKey 0xADF2\n"
                 "  InstallKey 0xDF03 WriteBasicInfo RECORD SetAppNo 1 WriteOwnerInfo RECORD\n"
                 "A configuration card:\n"
                 "  SetConfigureCardID ID 11 ConfigureCardErase ConfigureCardBasedFile 11\n"
                 "  ConfigureCardInstallKey 0xADF1 ConfigureCardInstallKey 0xDF03\n"
                 "  WriteConfigureCardID ID 11 WriteConfigureInfo RECORD 11 MODE\n"
                 "InitKey (ConfigureCardInitKey) is no step of issuing: it writes the initial keys\n"
                 "back over installed ones, taking a used card back to its transport keys, and\n"
                 "refuses a card being issued (5133) before writing any key.\n\n"
                 "Kestrel's exports (i number of 32 bits, hN hex of N bytes, dN hex of exactly N bytes,\n"
                 "x hex; oN B I R are outputs):\n");
    PrintExportList(out, KestrelExports());
}

// The library a command line addresses.
enum class Kind { Tessera, Kestrel, KestrelT };

void PrintKestrelTUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cardtool kestrelt [--sim] [--card N] [--state FILE] [--trace] [--label] EXPORT [ARG...]...\n\n"
                 "Calls KestrelT's operations over the second reader library (trf32, the simulator's\n"
                 "second face); --sim calls OpenReader. KestrelT keeps no last-error code: a read\n"
                 "returns 1 when the reader fails or the card answers anything but 90 00, and then\n"
                 "leaves the buffer as it was; on success the buffer holds the data and 90 00.\n\n"
                 "KestrelT's exports (i number; oN B I are outputs):\n");
    PrintExportList(out, KestrelTExports());
}

void PrintLibraryUsage(std::FILE* out, Kind kind) {
    if (kind == Kind::Kestrel) {
        PrintKestrelUsage(out);
    } else if (kind == Kind::KestrelT) {
        PrintKestrelTUsage(out);
    } else {
        PrintUsage(out);
    }
}

// How the tool runs one library's exports.
struct Library {
    const std::vector<Export>& table;
    Kind kind;
    bool kestrel = kind == Kind::Kestrel;  // calls leave last-error codes
    bool simulatorTrace = kind != Kind::Tessera;  // past Tessera's observer
};

// The simulated reader's APDUs since the last call, as the trace shows them
// (Kestrel talks to the reader itself, past Tessera's observer).
void TraceSimulatorLog() {
    for (int i = 0; i < cardsim_apdu_count(); ++i) {
        unsigned char command[CARDSIM_MAX_APDU], reply[CARDSIM_MAX_APDU];
        int commandLength = 0, replyLength = 0;
        const int slot = cardsim_apdu_entry(i, command, &commandLength, reply, &replyLength);
        TraceApdu(slot, command, commandLength, reply, replyLength, 0);
    }
    cardsim_clear_logs();
}

// The last-error code a failing Kestrel call left, in words.
std::string LastErrorText(uint32_t code) {
    if (code == 0) return "last error: none (the failure came from Tessera, which sets no code)";
    char text[200];
    const char* meaning = KestrelErrorMeaning(code);
    if (meaning == nullptr && code <= 0xFFFF) meaning = card::StatusWordMeaning(static_cast<uint16_t>(code));
    std::snprintf(text, sizeof text, "last error %u: %s", code, meaning ? meaning : "no meaning known");
    return text;
}

Handle OpenSimulated(const Library& library) {
    if (library.kind == Kind::KestrelT) {
        const kestrel_t::Handle handle = kestrel_t::OpenReader();
        if (handle <= 0) std::fprintf(stderr, "cardtool: OpenReader (trf32) failed (%ld)\n", static_cast<long>(handle));
        return handle > 0 ? handle : 0;
    }
    if (library.kestrel) {
        unsigned char barback[3] = {'0', '0', '0'};
        const KestrelHandle handle = OpenReader(0, 1, barback, 1);
        if (handle == 0) {
            std::fprintf(stderr, "cardtool: OpenReader failed: %s\n", LastErrorText(platform::ThreadLastError()).c_str());
        }
        return handle;
    }
    const int32_t opened = iDOpenPort(100, 1);
    if (opened <= 0) {
        std::fprintf(stderr, "cardtool: the reader did not open (%d)\n", opened);
        return 0;
    }
    if (!ActivateCard(opened)) std::fprintf(stderr, "cardtool: no card answered in the field\n");
    if (!PowerPsam(opened)) std::fprintf(stderr, "cardtool: no PSAM in slot %d\n", kPsamSlot);
    return opened;
}

// What the options before the first export ask for.
struct CallOptions {
    Kind kind;  // for the usage --help prints
    bool simulate = false;
    bool trace = false;
    bool label = false;
    int card = 0;
    const char* state = nullptr;
};

// An option's work: kGoOn to read on, or the exit status to end with.
constexpr int kGoOn = -1;

int SetCard(CallOptions& o, const char* value) {
    o.card = std::atoi(value);
    if (o.card >= 1 && o.card <= 4) return kGoOn;
    std::fprintf(stderr, "cardtool: --card takes 1 to 4, not %s (cardtool --help)\n", value);
    return 2;
}

int ShowLibraryUsage(CallOptions& o, const char*) {
    PrintLibraryUsage(stdout, o.kind);
    return 0;
}

int ShowVersion(CallOptions&, const char*) {
    std::printf("cardtool %s\n", YKT_VERSION);
    return 0;
}

struct CallOption {
    const char* name;
    bool takesValue;  // an option without its value is an unknown one
    int (*apply)(CallOptions& options, const char* value);
};

const CallOption kCallOptions[] = {
    {"--sim", false, [](CallOptions& o, const char*) { o.simulate = true; return kGoOn; }},
    {"--state", true, [](CallOptions& o, const char* path) { o.state = path; return kGoOn; }},
    {"--card", true, SetCard},
    {"--trace", false, [](CallOptions& o, const char*) { o.trace = true; return kGoOn; }},
    {"--label", false, [](CallOptions& o, const char*) { o.label = true; return kGoOn; }},
    {"--help", false, ShowLibraryUsage},
    {"-h", false, ShowLibraryUsage},
    {"--version", false, ShowVersion},
    {"--explain", true, [](CallOptions&, const char* code) { return ExplainCommand(code); }},
};

// Reads the options up to the first export, in order: kGoOn with `*next`
// at the first export, or the exit status to end with.
int ReadCallOptions(int argc, char** argv, CallOptions& options, int* next) {
    int i = 0;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const CallOption* row = tools::FindRow(kCallOptions, argv[i]);
        if (row != nullptr && row->takesValue && i + 1 >= argc) row = nullptr;
        if (row == nullptr) {
            std::fprintf(stderr, "cardtool: unknown option %s (cardtool --help lists them)\n", argv[i]);
            return 2;
        }
        const int status = row->apply(options, row->takesValue ? argv[++i] : nullptr);
        if (status != kGoOn) return status;
    }
    *next = i;
    return kGoOn;
}

// The simulated card in the field: a card of the built-in set, or the
// cards of a state file. False after saying why.
bool ChooseSimulatedCards(const CallOptions& options) {
    if (options.card != 0) cardsim_use_user_card(options.card);
    if (options.state == nullptr) return true;
    const int bad = cardsim_load_state(options.state);
    if (bad == 0) return true;
    std::fprintf(stderr, "cardtool: %s: %s\n", options.state,
                 bad < 0 ? "cannot be read" : ("line " + std::to_string(bad) + " is not understood").c_str());
    return false;
}

// Why a failed call failed, for stderr.
std::string FailureText(const Library& library, int32_t result, uint32_t lastError) {
    if (library.kestrel) return LastErrorText(lastError);
    if (library.kind == Kind::KestrelT) return "result " + std::to_string(result) + " (KestrelT keeps no last-error code)";
    return Explain(result);
}

// Runs one call and prints its result and outputs; false when it failed.
// A call that opens the reader makes its result the handle.
bool RunCall(const Library& library, const CallOptions& options, Call& call, Handle& handle) {
    if (options.trace) std::fprintf(stderr, "%s\n", call.target->name);
    platform::SetThreadLastError(0);  // a code left over must not be taken for this call's
    const int32_t result = call.target->call(handle, call.args);
    const uint32_t lastError = platform::ThreadLastError();
    if (options.trace && library.simulatorTrace) TraceSimulatorLog();
    if (options.label) std::printf("%s: ", call.target->name);
    std::printf("%d\n", result);
    if (result == 0) PrintOutputs(call, options.label);
    const bool failed = call.target->zeroIsSuccess ? result != 0 : result == 0 && library.kestrel;
    if (failed) {
        std::fflush(stdout);
        std::fprintf(stderr, "cardtool: %s failed: %s\n", call.target->name,
                     FailureText(library, result, lastError).c_str());
    }
    const bool opens =
        std::strcmp(call.target->name, "iDOpenPort") == 0 || std::strcmp(call.target->name, "OpenReader") == 0;
    if (opens && result > 0) handle = result;
    if (options.trace && library.kind == Kind::Tessera) {
        const char* meaning = tessera::ResultMeaning(result);
        if (meaning == nullptr && result > 0) meaning = tessera::StatusMeaning(static_cast<uint16_t>(result));
        if (meaning) std::fprintf(stderr, "  = %d (%s)\n", result, meaning);
    }
    std::fflush(stdout);
    return !failed;
}

int RunCalls(const Library& library, int argc, char** argv) {
    CallOptions options{library.kind};
    int next = 0;
    const int status = ReadCallOptions(argc, argv, options, &next);
    if (status != kGoOn) return status;
    std::vector<Call> calls;
    if (!ParseCalls(library.table, argc - next, argv + next, &calls)) return 2;
    if (calls.empty()) {
        PrintLibraryUsage(stderr, library.kind);
        return 2;
    }
    if (options.trace && !library.simulatorTrace) tessera::SetApduObserver(TraceApdu);
    if (!ChooseSimulatedCards(options)) return 2;
    Handle handle = 0;
    if (options.simulate) {
        handle = OpenSimulated(library);
        if (handle == 0) return 1;
    }
    if (options.trace && library.simulatorTrace) {
        if (options.simulate) std::fprintf(stderr, "OpenReader\n");
        TraceSimulatorLog();
    }
    bool failed = false;
    for (Call& call : calls) {
        if (!RunCall(library, options, call, handle)) failed = true;
    }
    return failed ? 1 : 0;
}

int Help(int argc, char** argv) {
    static const tools::HelpTopic kTopics[] = {
        {"vivify", PrintVivifyUsage},
        {"kestrel", PrintKestrelUsage},
        {"kestrelt", PrintKestrelTUsage},
        {"results", PrintResults},
    };
    if (argc < 1) {
        PrintUsage(stdout);
        return 0;
    }
    if (const tools::HelpTopic* topic = tools::FindRow(kTopics, argv[0])) {
        topic->print(stdout);
        return 0;
    }
    std::fprintf(stderr, "cardtool help: no subcommand %s (there are kestrel, kestrelt, vivify and results)\n",
                 argv[0]);
    return 2;
}

// The sub-commands; without one, Tessera's exports are called.
const tools::SubCommand kSubCommands[] = {
    {"vivify", Vivify},
    {"help", Help},
    {"kestrel", [](int argc, char** argv) { return RunCalls(Library{KestrelExports(), Kind::Kestrel}, argc, argv); }},
    {"kestrelt",
     [](int argc, char** argv) { return RunCalls(Library{KestrelTExports(), Kind::KestrelT}, argc, argv); }},
};

}  // namespace

int main(int argc, char** argv) {
    tools::UseUserLocale();
    const tools::SubCommand* sub = argc > 1 ? tools::FindRow(kSubCommands, argv[1]) : nullptr;
    if (sub != nullptr) return sub->run(argc - 2, argv + 2);
    return RunCalls(Library{TesseraExports(), Kind::Tessera}, argc - 1, argv + 1);
}
