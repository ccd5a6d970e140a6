// cardtool: runs Tessera's exports by name, in the order given, and prints
// each call's result and then its outputs, one per line.
//
//   cardtool [--sim] [--trace] [--label] EXPORT [ARG...]...
//   cardtool vivify [--key TEXT16] HEX16
//   cardtool --explain CODE | --version | --help | help [vivify]
//
// Exit status: 0 when every call succeeded, 1 when one failed (its meaning
// goes to stderr), 2 for a command line that cannot be run.
//
// The reader handle is implicit: --sim opens the reader (iDOpenPort 100, 1),
// activates the card in the field, powers the PSAM in slot 13, makes it
// the PSAM slot and selects its purse application first;
// otherwise the result of an iDOpenPort call given on the command line
// becomes the handle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "activation/activation_key.h"
#include "cardcore/dcrf32.h"
#include "cardcore/result_codes.h"
#include "cardcore/session.h"
#include "cardcore/tessera.h"
#include "platform/hex_text.h"

namespace {

// One argument slot of a call: inputs come from the command line, outputs
// are filled by the export and printed after its result.
struct Arg {
    int32_t number = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    uint8_t outByte = 0;
    int32_t outInt = 0;
    uint32_t outUnsigned = 0;
    std::vector<char> outText = std::vector<char>(4096, '\0');
    std::vector<uint8_t> outBytes = std::vector<uint8_t>(4096, 0);
    char* Text() { return text.empty() && !given ? nullptr : &text[0]; }
    bool given = false;
};

// Parameter kinds: i int, h hex bytes, s text, then outputs: B byte, I int,
// U unsigned, T text, X bytes (as many as the preceding int says).
struct Export {
    const char* name;
    const char* params;
    std::function<int32_t(TesseraHandle, std::vector<Arg>&)> call;
    // Whether a non-zero result is a failure; false where the result is a
    // handle or a status that cannot tell (iDOpenPort).
    bool zeroIsSuccess = true;
};

uint8_t* Hex(Arg& a) { return a.bytes.empty() ? nullptr : a.bytes.data(); }

const std::vector<Export>& Exports() {
    using A = std::vector<Arg>;
    static const std::vector<Export> exports = {
        {"iDOpenPort", "ii", [](TesseraHandle, A& a) { return iDOpenPort(a[0].number, a[1].number); }, false},
        {"iDClosePort", "", [](TesseraHandle h, A&) { return iDClosePort(h); }},
        {"ReaderBeep", "i", [](TesseraHandle h, A& a) { return ReaderBeep(h, a[0].number); }},
        {"PersonFile", "", [](TesseraHandle h, A&) { return PersonFile(h); }},
        {"EraseFile", "h", [](TesseraHandle h, A& a) { return EraseFile(h, Hex(a[0])); }},
        {"CheckCardType", "B", [](TesseraHandle h, A& a) { return CheckCardType(h, &a[0].outByte); }},
        {"LoadKey", "ih", [](TesseraHandle h, A& a) { return LoadKey(h, a[0].number, Hex(a[1])); }},
        {"LoadInitKey", "ih", [](TesseraHandle h, A& a) { return LoadInitKey(h, a[0].number, Hex(a[1])); }},
        {"ExecuteCmd", "isTU", [](TesseraHandle h, A& a) {
             return ExecuteCmd(h, a[0].number, a[1].Text(), static_cast<uint32_t>(a[1].text.size()),
                               a[2].outText.data(), &a[3].outUnsigned);
         }},
        {"GetCardNO", "T", [](TesseraHandle h, A& a) { return GetCardNO(h, a[0].outText.data()); }},
        {"LoadKey_LSK", "ih", [](TesseraHandle h, A& a) { return LoadKey_LSK(h, a[0].number, Hex(a[1])); }},
        {"ReadBaseInfo", "iiX", [](TesseraHandle h, A& a) {
             return ReadBaseInfo(h, a[0].number, a[1].number, a[2].outBytes.data());
         }},
        {"ReadBaseInfoVar", "TT", [](TesseraHandle h, A& a) {
             return ReadBaseInfoVar(h, a[0].outText.data(), a[1].outText.data());
         }},
        {"ReadPublicInfo", "iiX", [](TesseraHandle h, A& a) {
             return ReadPublicInfo(h, a[0].number, a[1].number, a[2].outBytes.data());
         }},
        {"ReadPublicInfoVar", "TTTTTT", [](TesseraHandle h, A& a) {
             return ReadPublicInfoVar(h, a[0].outText.data(), a[1].outText.data(), a[2].outText.data(),
                                      a[3].outText.data(), a[4].outText.data(), a[5].outText.data());
         }},
        {"WriteBaseInfo", "iih", [](TesseraHandle h, A& a) {
             return WriteBaseInfo(h, a[0].number, a[1].number, Hex(a[2]));
         }},
        {"WriteBaseInfoVar", "ss", [](TesseraHandle h, A& a) {
             return WriteBaseInfoVar(h, a[0].Text(), a[1].Text());
         }},
        {"WritePublicInfo", "iih", [](TesseraHandle h, A& a) {
             return WritePublicInfo(h, a[0].number, a[1].number, Hex(a[2]));
         }},
        {"WritePublicInfoVar", "ssssss", [](TesseraHandle h, A& a) {
             return WritePublicInfoVar(h, a[0].Text(), a[1].Text(), a[2].Text(), a[3].Text(), a[4].Text(),
                                       a[5].Text());
         }},
        {"CreditBalance", "iih", [](TesseraHandle h, A& a) {
             return CreditBalance(h, a[0].number, a[1].number, Hex(a[2]));
         }},
        {"DebitBalance", "iih", [](TesseraHandle h, A& a) {
             return DebitBalance(h, a[0].number, a[1].number, Hex(a[2]));
         }},
        {"GetBalance", "iI", [](TesseraHandle h, A& a) { return GetBalance(h, a[0].number, &a[1].outInt); }},
        {"SetPSAMSlot", "i", [](TesseraHandle h, A& a) { return SetPSAMSlot(h, a[0].number); }},
        {"GetPSAMSlot", "B", [](TesseraHandle h, A& a) { return GetPSAMSlot(h, &a[0].outByte); }},
        {"GetMuCardInfo", "sTTI", [](TesseraHandle h, A& a) {
             return GetMuCardInfo(h, a[0].Text(), a[1].outText.data(), a[2].outText.data(), &a[3].outInt);
         }},
        {"MuCardSetCount", "si", [](TesseraHandle h, A& a) { return MuCardSetCount(h, a[0].Text(), a[1].number); }},
        {"GetSAMCardID", "TT", [](TesseraHandle h, A& a) {
             return GetSAMCardID(h, a[0].outText.data(), a[1].outText.data());
         }},
        {"GetCardType", "I", [](TesseraHandle h, A& a) { return GetCardType(h, &a[0].outInt); }},
        {"DebitBalance_ED", "iih", [](TesseraHandle h, A& a) {
             return DebitBalance_ED(h, a[0].number, a[1].number, Hex(a[2]));
         }},
        {"CreditBalance_ED", "iih", [](TesseraHandle h, A& a) {
             return CreditBalance_ED(h, a[0].number, a[1].number, Hex(a[2]));
         }},
        {"GetBalance_ED", "iI", [](TesseraHandle h, A& a) { return GetBalance_ED(h, a[0].number, &a[1].outInt); }},
        {"PersonFile_TestCard", "", [](TesseraHandle h, A&) { return PersonFile_TestCard(h); }},
        {"PersonFile_ConfigureCard", "", [](TesseraHandle h, A&) { return PersonFile_ConfigureCard(h); }},
        {"CardAuthentication", "ih", [](TesseraHandle h, A& a) {
             return CardAuthentication(h, a[0].number, Hex(a[1]));
         }},
    };
    return exports;
}

const Export* FindExport(const std::string& name) {
    for (const Export& e : Exports()) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

bool IsInput(char kind) { return kind == 'i' || kind == 'h' || kind == 's'; }

struct Call {
    const Export* target;
    std::vector<Arg> args;
};

bool ParseCalls(int argc, char** argv, std::vector<Call>* calls) {
    for (int i = 0; i < argc;) {
        const Export* target = FindExport(argv[i]);
        if (target == nullptr) {
            std::fprintf(stderr, "cardtool: unknown export %s (cardtool --help lists them)\n", argv[i]);
            return false;
        }
        ++i;
        Call call{target, std::vector<Arg>(std::strlen(target->params))};
        for (size_t p = 0; target->params[p]; ++p) {
            const char kind = target->params[p];
            if (!IsInput(kind)) continue;
            if (i >= argc) {
                std::fprintf(stderr, "cardtool: %s needs more arguments (%s)\n", target->name, target->params);
                return false;
            }
            Arg& arg = call.args[p];
            arg.given = true;
            if (kind == 'i') {
                char* end = nullptr;
                arg.number = static_cast<int32_t>(std::strtol(argv[i], &end, 0));
                if (end == argv[i] || *end) {
                    std::fprintf(stderr, "cardtool: %s: \"%s\" is not a number\n", target->name, argv[i]);
                    return false;
                }
            } else if (kind == 'h') {
                auto bytes = platform::hex::Decode(argv[i], platform::hex::Blanks::BetweenBytes);
                if (!bytes) {
                    std::fprintf(stderr, "cardtool: %s: \"%s\" is not hex\n", target->name, argv[i]);
                    return false;
                }
                arg.bytes = *bytes;
                arg.bytes.resize(std::max<size_t>(arg.bytes.size(), 8), 0);
            } else {
                arg.text = argv[i];
            }
            ++i;
        }
        calls->push_back(std::move(call));
    }
    return true;
}

// With `label`, each output line starts with two blanks, under the
// "NAME: RESULT" line of its call.
void PrintOutputs(const Call& call, bool label) {
    int lastNumber = 0;
    for (size_t p = 0; call.target->params[p]; ++p) {
        const Arg& a = call.args[p];
        const char kind = call.target->params[p];
        if (label && kind != 'i' && !IsInput(kind)) std::printf("  ");
        switch (kind) {
            case 'i': lastNumber = a.number; break;
            case 'B': std::printf("%u\n", a.outByte); break;
            case 'I': std::printf("%d\n", a.outInt); break;
            case 'U': std::printf("%u\n", a.outUnsigned); break;
            case 'T': std::printf("%s\n", a.outText.data()); break;
            case 'X': {
                const int n = std::max(0, std::min(lastNumber, static_cast<int>(a.outBytes.size())));
                std::printf("%s\n", platform::hex::Encode(a.outBytes.data(), static_cast<size_t>(n)).c_str());
                break;
            }
            default: break;
        }
    }
}

// Data bytes that must not reach a trace: PINs (VERIFY, the plain PIN
// command), key records (key writes, the PSAM's key export) and the PSAM's
// DES computations, which carry key records and give session keys.
bool HidesData(const uint8_t* command, int length) {
    if (length < 5) return false;
    const uint8_t ins = command[1];
    return ins == 0x20 || ins == 0xD4 || ins == 0xF6 || ins == 0xFA || (command[0] == 0x06 && ins == 0xA1);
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
// application (DF01), where the keys of key loading, the purse and card
// authentication live: what a management program does at start.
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

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cardtool [--sim] [--trace] [--label] EXPORT [ARG...]...\n"
                 "       cardtool vivify [--key TEXT16] HEX16\n"
                 "       cardtool --explain CODE | --version | --help | help [vivify]\n\n"
                 "Calls Tessera's exports in the order given; prints each result, then its outputs.\n"
                 "  --sim    open the reader (iDOpenPort 100 1), activate the card in the field,\n"
                 "           power the PSAM in slot 13, make it the PSAM slot (SetPSAMSlot 13)\n"
                 "           and select its purse application DF01 first\n"
                 "  --trace  every APDU and reply on stderr, with the status word's meaning;\n"
                 "           PIN and key bytes are masked\n"
                 "  --label  \"EXPORT: RESULT\" lines, the outputs indented under them\n"
                 "  vivify   the activation code of 8 bytes (the configured key, or --key)\n"
                 "  --explain CODE  the meaning of a result or status word (-50, 25538, 63C2)\n\n"
                 "Exit status: 0 when every call succeeded, 1 when a call failed (a non-zero\n"
                 "result; its meaning goes to stderr), 2 for a command line that cannot be run.\n\n"
                 "Exports (i number, h hex bytes, s text; B I U T X are outputs):\n");
    for (const Export& e : Exports()) std::fprintf(out, "  %-26s %s\n", e.name, e.params);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "vivify") == 0) return Vivify(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "help") == 0) {
        if (argc > 2 && std::strcmp(argv[2], "vivify") == 0) {
            PrintVivifyUsage(stdout);
        } else if (argc > 2) {
            std::fprintf(stderr, "cardtool help: no subcommand %s (there is vivify)\n", argv[2]);
            return 2;
        } else {
            PrintUsage(stdout);
        }
        return 0;
    }
    bool simulate = false;
    bool trace = false;
    bool label = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "--sim") {
            simulate = true;
        } else if (option == "--trace") {
            trace = true;
        } else if (option == "--label") {
            label = true;
        } else if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        } else if (option == "--version") {
            std::printf("cardtool %s\n", YKT_VERSION);
            return 0;
        } else if (option == "--explain" && i + 1 < argc) {
            return ExplainCommand(argv[i + 1]);
        } else {
            std::fprintf(stderr, "cardtool: unknown option %s (cardtool --help lists them)\n", argv[i]);
            return 2;
        }
    }
    std::vector<Call> calls;
    if (!ParseCalls(argc - i, argv + i, &calls)) return 2;
    if (calls.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    if (trace) tessera::SetApduObserver(TraceApdu);

    TesseraHandle handle = 0;
    if (simulate) {
        const int32_t opened = iDOpenPort(100, 1);
        if (opened <= 0) {
            std::fprintf(stderr, "cardtool: the reader did not open (%d)\n", opened);
            return 1;
        }
        handle = opened;
        if (!ActivateCard(handle)) std::fprintf(stderr, "cardtool: no card answered in the field\n");
        if (!PowerPsam(handle)) std::fprintf(stderr, "cardtool: no PSAM in slot %d\n", kPsamSlot);
    }
    bool failed = false;
    for (Call& call : calls) {
        if (trace) std::fprintf(stderr, "%s\n", call.target->name);
        const int32_t result = call.target->call(handle, call.args);
        if (label) std::printf("%s: ", call.target->name);
        std::printf("%d\n", result);
        if (result == 0) PrintOutputs(call, label);
        if (result != 0 && call.target->zeroIsSuccess) {
            failed = true;
            std::fflush(stdout);
            std::fprintf(stderr, "cardtool: %s failed: %s\n", call.target->name, Explain(result).c_str());
        }
        if (std::strcmp(call.target->name, "iDOpenPort") == 0 && result > 0) handle = result;
        if (trace) {
            const char* meaning = tessera::ResultMeaning(result);
            if (meaning == nullptr && result > 0) meaning = tessera::StatusMeaning(static_cast<uint16_t>(result));
            if (meaning) std::fprintf(stderr, "  = %d (%s)\n", result, meaning);
        }
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
