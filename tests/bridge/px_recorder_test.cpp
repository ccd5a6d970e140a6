// Model 6001 through the bridge object, over a fake of the PX device library
// whose answers each test chooses. What the bridge does on its own side of
// the library: reading Watch.log beside the host program, coping with a
// library that is missing or lacks a function, the terminal number's two
// outcomes, and the signal id the search leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/family/px/pacer_library.h"
#include "bridge/family/px/px_device.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/files.h"
#include "platform/locale_info.h"
#include "tests/bridge/scripted_serial.h"

namespace {

// What the fake library answers, and every call it got.
struct PacerScript {
    enum class Signal { Set, Leave, Null };
    PxBool opencomm = 1;
    PxBool search = 1;
    Signal signal = Signal::Set;  // what the search does with the text pointer
    const char* signalId = "PX-0001";
    const char* termNo = "00001234";  // nullptr: a null pointer
    PxBool setTermNo = 1;
    PxBool setDateTime = 1;
    PxBool clearRecords = 1;
    int32_t records = 2;
    std::set<std::string> missing;  // functions the library does not export
    std::vector<std::string> calls;
};

PacerScript* script = nullptr;  // the one the functions below answer from

void Called(const std::string& call) { script->calls.push_back(call); }

PxBool PACERLIB_API Opencomm(int32_t port) {
    Called("PX_Opencomm(" + std::to_string(port) + ")");
    return script->opencomm;
}
PxBool PACERLIB_API SearchsignalAuto(char** signalId) {
    Called("PX_SearchsignalAuto");
    if (script->signal == PacerScript::Signal::Set) *signalId = const_cast<char*>(script->signalId);
    if (script->signal == PacerScript::Signal::Null) *signalId = nullptr;
    return script->search;
}
void PACERLIB_API Closecomm(int32_t port) { Called("PX_Closecomm(" + std::to_string(port) + ")"); }
void PACERLIB_API CloseEquipment() { Called("PX_CloseEquipment"); }
const char* PACERLIB_API GetTermNo() {
    Called("PX_GetTermNo");
    return script->termNo;
}
PxBool PACERLIB_API SetTermNo(const char* termNo) {
    Called(std::string("PX_SetTermNo(") + termNo + ")");
    return script->setTermNo;
}
PxBool PACERLIB_API SetDatetimeWeb(int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi, int32_t s) {
    Called("PX_SetDatetimeWeb(" + std::to_string(y) + "," + std::to_string(m) + "," + std::to_string(d) + "," +
           std::to_string(h) + "," + std::to_string(mi) + "," + std::to_string(s) + ")");
    return script->setDateTime;
}
PxBool PACERLIB_API ClearRecords() {
    Called("PX_ClearRecords");
    return script->clearRecords;
}
int32_t PACERLIB_API GetRecords(int32_t* count, char* buffer) {
    Called("PX_GetRecords");
    // The whole buffer the contract promises, as the library may fill it.
    std::memset(buffer, 'H', bridge::kPacerRecordBufferSize - 1);
    buffer[bridge::kPacerRecordBufferSize - 1] = '\0';
    *count = script->records;
    return script->records;
}

class FakePacerLibrary : public platform::DynamicLibrary {
public:
    void* Symbol(const char* name) override {
        struct Export {
            const char* name;
            void* address;
        };
        const Export exports[] = {
            {"PX_Opencomm", reinterpret_cast<void*>(&Opencomm)},
            {"PX_SearchsignalAuto", reinterpret_cast<void*>(&SearchsignalAuto)},
            {"PX_Closecomm", reinterpret_cast<void*>(&Closecomm)},
            {"PX_CloseEquipment", reinterpret_cast<void*>(&CloseEquipment)},
            {"PX_GetTermNo", reinterpret_cast<void*>(&GetTermNo)},
            {"PX_SetTermNo", reinterpret_cast<void*>(&SetTermNo)},
            {"PX_SetDatetimeWeb", reinterpret_cast<void*>(&SetDatetimeWeb)},
            {"PX_ClearRecords", reinterpret_cast<void*>(&ClearRecords)},
            {"PX_GetRecords", reinterpret_cast<void*>(&GetRecords)},
        };
        if (script->missing.count(name) != 0) return nullptr;
        for (const Export& e : exports) {
            if (std::strcmp(e.name, name) == 0) return e.address;
        }
        return nullptr;
    }
};

class FakePacerLoader : public platform::LibraryLoader {
public:
    std::unique_ptr<platform::DynamicLibrary> Load(const std::string& fileName) override {
        loaded.push_back(fileName);
        if (!present) return nullptr;
        return std::make_unique<FakePacerLibrary>();
    }
    bool present = true;
    std::vector<std::string> loaded;
};

// Files in memory that count what is read.
class WatchedFiles : public platform::MemoryFiles {
public:
    std::optional<std::string> ReadPrivate(const std::string& name) override {
        reads.push_back("private " + name);
        return MemoryFiles::ReadPrivate(name);
    }
    std::optional<std::string> ReadBesideProgram(const std::string& name) override {
        reads.push_back("beside program " + name);
        return MemoryFiles::ReadBesideProgram(name);
    }
    std::vector<std::string> reads;
};

// A bridge object with the fake library behind model 6001, on a fake clock;
// no serial port answers.
struct Bench {
    Bench() : serial(portScript, clock), previous(script) {
        script = &pacer;
        environment.clock = &clock;
        environment.serial = &serial;
        environment.locale = &locale;
        environment.files = &files;
        environment.pacer = &library;
        gate = std::make_unique<bridge::Tgate>(environment);
    }
    ~Bench() {
        gate.reset();  // its last calls still reach this script
        script = previous;
    }
    void WatchLog(const std::string& text) { files.programFiles[bridge::kPacerWatchLog] = text; }
    std::string Calls() const {
        std::string all;
        for (const std::string& call : pacer.calls) all += (all.empty() ? "" : " ") + call;
        return all;
    }

    PacerScript pacer;
    platform::FakeClock clock;
    testing_support::PortScript portScript;
    testing_support::ScriptedSerialSystem serial;
    platform::FixedLocale locale{0x0804};
    WatchedFiles files;
    FakePacerLoader loader;
    bridge::PacerLibrary library{&loader};
    bridge::BridgeEnvironment environment;
    std::unique_ptr<bridge::Tgate> gate;
    PacerScript* previous;
};

const std::string kTen = "          ";  // ten blanks

TEST(PxRecorder, OpensThroughTheLibraryAndEndsTheConnectionOnClose) {
    struct Case {
        PxBool opencomm;
        PxBool search;
        long result;
        const char* calls;
    };
    const Case cases[] = {
        {1, 1, 1, "PX_Opencomm(0) PX_SearchsignalAuto"},
        {1, 0, 0, "PX_Opencomm(0) PX_SearchsignalAuto"},
        {0, 1, 0, "PX_Opencomm(0)"},  // no link: no search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("open " + std::to_string(c.opencomm) + ", search " + std::to_string(c.search));
        Bench bench;
        bench.pacer.opencomm = c.opencomm;
        bench.pacer.search = c.search;
        EXPECT_EQ(bench.gate->OpenUsb(6001), c.result);
        EXPECT_EQ(bench.Calls(), c.calls);
        EXPECT_EQ(bench.loader.loaded, std::vector<std::string>{"Pacerlib.dll"});
        bench.pacer.calls.clear();
        EXPECT_EQ(bench.gate->CloseUsb(), 1);
        EXPECT_EQ(bench.Calls(), "PX_CloseEquipment PX_Closecomm(1)");
        EXPECT_TRUE(bench.serial.opened.empty());  // the library owns the link
    }
}

// Watch.log as the bridge reads it: pieces of at most 63 characters, only
// those with ten blanks in a row, "%24s%8s" into A and B, and the line
// "B,first 10 characters of A\r\n".
TEST(PxRecorder, WatchLogLines) {
    struct Case {
        const char* what;
        std::string log;
        std::string lines;
    };
    const Case cases[] = {
        {"a record line", "ABCDEFGHJKLM NPQRSTUV" + kTen + "\n", "NPQRSTUV,ABCDEFGHJK\r\n"},
        {"a header without ten blanks, then records",
         "PX TERMNO 00000001 CLOCK 2026-12-13 08:30:00 COUNT 2\n261213083000 0000A1B2" + kTen +
             "\n261213090512 0000A1B3" + kTen + "\n",
         "0000A1B2,2612130830\r\n0000A1B3,2612130905\r\n"},
        {"nine blanks", "A1 B1         \n", ""},
        {"ten blanks broken by a tab", "A1 B1     \t     \n", ""},
        {"blanks only", kTen + kTen + "\n", ""},
        {"the ten blanks first", kTen + "A1 B1\n", "B1,A1\r\n"},
        {"words between tabs", "\tA1\tB1\t" + kTen + "\n", "B1,A1\r\n"},
        {"A of more than 24: the rest of it is B", "ABCDEFGHIJKLMNOPQRSTUVWXYZ12 C1" + kTen + "\n",
         "YZ12,ABCDEFGHIJ\r\n"},
        {"B of more than 8", "A1 B123456789" + kTen + "\n", "B1234567,A1\r\n"},
        {"CR LF line ends", "A1 B1" + kTen + "\r\nA2 B2" + kTen + "\r\n", "B1,A1\r\nB2,A2\r\n"},
        {"a last line without its line feed", "A1 B1" + kTen, "B1,A1\r\n"},
        // Longer lines come in pieces of 63, each judged on its own.
        {"a long line: both pieces are records",
         "ABCDEFGHJKLM NPQRSTUV" + std::string(42, ' ') + "TAIL00000001 TAG2" + kTen + "\n",
         "NPQRSTUV,ABCDEFGHJK\r\nTAG2,TAIL000000\r\n"},
        {"a long line: only the second piece is one",
         std::string(63, 'y') + "Q1 R1" + kTen + "\n", "R1,Q1\r\n"},
        {"a long line: the ten blanks cut in two",
         "A1 B1 " + std::string(52, 'x') + kTen + "C1 D1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        bench.WatchLog(c.log);
        ASSERT_EQ(bench.gate->OpenUsb(6001), 1);
        EXPECT_EQ(bench.gate->GetRecords(), c.lines);
    }
}

// The record count decides whether Watch.log is read, and it is read from
// the host program's directory only.
TEST(PxRecorder, RecordCountAndWhereWatchLogIs) {
    const std::string log = "A1 B1" + kTen + "\n";
    struct Case {
        const char* what;
        int32_t records;
        bool besideProgram;  // Watch.log beside the program, else among the private files
        int count;
        const char* lines;
        std::vector<std::string> reads;
    };
    const std::vector<std::string> readBeside = {"beside program Watch.log"};
    const Case cases[] = {
        {"records", 2, true, 2, "B1,A1\r\n", readBeside},
        {"no records", 0, true, 0, "", {}},
        {"the library failed", -1, true, -1, "", {}},
        {"no Watch.log beside the program", 3, false, 3, "", readBeside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The bridge object: the lines.
            Bench bench;
            bench.pacer.records = c.records;
            (c.besideProgram ? bench.files.programFiles : bench.files.privateFiles)[bridge::kPacerWatchLog] = log;
            ASSERT_EQ(bench.gate->OpenUsb(6001), 1);
            EXPECT_EQ(bench.gate->GetRecords(), c.lines);
            EXPECT_EQ(bench.files.reads, c.reads);
        }
        {
            // The device object under it: the count as well.
            Bench bench;
            bench.pacer.records = c.records;
            (c.besideProgram ? bench.files.programFiles : bench.files.privateFiles)[bridge::kPacerWatchLog] = log;
            bridge::PxDevice device(&bench.library, &bench.files);
            std::string text;
            EXPECT_EQ(device.PxReadRecords(&text), c.count);
            EXPECT_EQ(text, c.lines);
            EXPECT_EQ(bench.files.reads, c.reads);
        }
    }
}

// No library: nothing opens, every operation answers at once, and nothing
// of a library is called.
TEST(PxRecorder, WithoutTheLibrary) {
    Bench bench;
    bench.loader.present = false;
    bench.WatchLog("A1 B1" + kTen + "\n");
    EXPECT_EQ(bench.gate->OpenUsb(6001), 0);
    EXPECT_EQ(bench.gate->GetTermno(), "");
    EXPECT_EQ(bench.gate->SetTermno("00001234"), 0);
    EXPECT_EQ(bench.gate->SetDateTime(2026, 12, 13, 8, 30, 0), 0);
    EXPECT_EQ(bench.gate->ErasureRecords(), 0);
    EXPECT_EQ(bench.gate->GetRecords(), "");
    EXPECT_EQ(bench.gate->CloseUsb(), 1);

    bridge::PxDevice device(&bench.library, &bench.files);
    std::string text = "stale";
    EXPECT_EQ(device.PxOpen(), 0);
    EXPECT_EQ(device.PxGetTermNo(&text), -1111);
    EXPECT_EQ(text, "");
    EXPECT_EQ(device.PxSetTermNo("00001234"), 0);
    EXPECT_EQ(device.PxSetDateTime(2026, 12, 13, 8, 30, 0), 0);
    EXPECT_EQ(device.PxClearRecords(), 0);
    EXPECT_EQ(device.PxReadRecords(&text), 0);
    EXPECT_EQ(text, "");

    EXPECT_TRUE(bench.pacer.calls.empty());
    EXPECT_TRUE(bench.files.reads.empty());
    EXPECT_FALSE(bench.loader.loaded.empty());  // it was looked for

    // A machine where the library cannot be loaded at all (no loader).
    Bench none;
    none.environment.pacer = nullptr;
    bridge::Tgate gate(none.environment);
    EXPECT_EQ(gate.OpenUsb(6001), 0);
    EXPECT_EQ(gate.GetTermno(), "");
    EXPECT_EQ(gate.GetRecords(), "");
    EXPECT_EQ(gate.CloseUsb(), 1);
    EXPECT_TRUE(none.pacer.calls.empty());
}

// A library without one of its functions: the operation that needs it
// answers false or empty, and every other one goes on as usual.
TEST(PxRecorder, ALibraryWithoutOneFunction) {
    const std::string lines = "B1,A1\r\n";
    // The calls of a whole library, in the order the operations below make them.
    const std::vector<std::string> allCalls = {"PX_Opencomm(0)",
                                               "PX_SearchsignalAuto",
                                               "PX_GetTermNo",
                                               "PX_SetTermNo(00001234)",
                                               "PX_SetDatetimeWeb(2026,12,13,8,30,0)",
                                               "PX_ClearRecords",
                                               "PX_GetRecords",
                                               "PX_CloseEquipment",
                                               "PX_Closecomm(1)"};
    struct Case {
        const char* missing;
        // OpenUsb | GetTermno | SetTermno | SetDateTime | ErasureRecords | GetRecords | CloseUsb
        std::string answers;
        std::set<std::string> notCalled;  // the calls that do not happen
    };
    const Case cases[] = {
        {"", "1|00001234|1|1|1|" + lines + "|1", {}},
        {"PX_Opencomm", "0|00001234|1|1|1|" + lines + "|1", {"PX_Opencomm(0)", "PX_SearchsignalAuto"}},
        {"PX_SearchsignalAuto", "0|00001234|1|1|1|" + lines + "|1", {"PX_SearchsignalAuto"}},
        {"PX_GetTermNo", "1||1|1|1|" + lines + "|1", {"PX_GetTermNo"}},
        {"PX_SetTermNo", "1|00001234|0|1|1|" + lines + "|1", {"PX_SetTermNo(00001234)"}},
        {"PX_SetDatetimeWeb", "1|00001234|1|0|1|" + lines + "|1", {"PX_SetDatetimeWeb(2026,12,13,8,30,0)"}},
        {"PX_ClearRecords", "1|00001234|1|1|0|" + lines + "|1", {"PX_ClearRecords"}},
        {"PX_GetRecords", "1|00001234|1|1|1||1", {"PX_GetRecords"}},
        {"PX_CloseEquipment", "1|00001234|1|1|1|" + lines + "|1", {"PX_CloseEquipment"}},
        {"PX_Closecomm", "1|00001234|1|1|1|" + lines + "|1", {"PX_Closecomm(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("without ") + c.missing);
        Bench bench;
        bench.pacer.missing = {c.missing};
        bench.WatchLog("A1 B1" + kTen + "\n");
        bridge::Tgate& gate = *bench.gate;
        std::string answers = std::to_string(gate.OpenUsb(6001));
        answers += "|" + gate.GetTermno();
        answers += "|" + std::to_string(gate.SetTermno("00001234"));
        answers += "|" + std::to_string(gate.SetDateTime(2026, 12, 13, 8, 30, 0));
        answers += "|" + std::to_string(gate.ErasureRecords());
        answers += "|" + gate.GetRecords();
        answers += "|" + std::to_string(gate.CloseUsb());
        EXPECT_EQ(answers, c.answers);
        std::vector<std::string> calls;
        for (const std::string& call : allCalls) {
            if (c.notCalled.count(call) == 0) calls.push_back(call);
        }
        EXPECT_EQ(bench.pacer.calls, calls);
    }
}

// The terminal number: 1111 and the library's text, or -1111 and an empty
// text, which is what GetTermno returns then.
TEST(PxRecorder, TerminalNumber) {
    struct Case {
        const char* library;  // nullptr: a null pointer
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"00001234", 1111, "00001234"},
        {"", -1111, ""},
        {nullptr, -1111, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library != nullptr ? "\"" + std::string(c.library) + "\"" : "null");
        Bench bench;
        bench.pacer.termNo = c.library;
        ASSERT_EQ(bench.gate->OpenUsb(6001), 1);
        EXPECT_EQ(bench.gate->GetTermno(), c.text);

        bridge::PxDevice device(&bench.library, &bench.files);
        std::string text = "stale";
        EXPECT_EQ(device.PxGetTermNo(&text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

// A signal id of exactly 15 characters and no terminating NUL: read
// further and the sanitizer sees it.
char unterminatedSignal[15] = {'S', 'I', 'G', 'N', 'A', 'L', '-', '1', '5', '-', 'C', 'H', 'A', 'R', 'S'};

// The signal id the search leaves: at most 15 characters, and none left
// from an earlier open when this one gives none.
TEST(PxRecorder, SignalId) {
    using Signal = PacerScript::Signal;
    struct Case {
        const char* what;
        Signal signal;
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {"an id", Signal::Set, "PX-0001", "PX-0001"},
        {"an id of 20 characters", Signal::Set, "0123456789ABCDEFGHIJ", "0123456789ABCDE"},
        {"15 characters without a NUL", Signal::Set, unterminatedSignal, "SIGNAL-15-CHARS"},
        {"the pointer left as it was", Signal::Leave, nullptr, ""},
        {"the pointer set null", Signal::Null, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        bridge::PxDevice device(&bench.library, &bench.files);
        bench.pacer.signalId = "EARLIER";
        ASSERT_EQ(device.PxOpen(), 1);
        ASSERT_EQ(device.SignalId(), "EARLIER");
        bench.pacer.signal = c.signal;
        bench.pacer.signalId = c.id;
        EXPECT_EQ(device.PxOpen(), 1);
        EXPECT_EQ(device.SignalId(), c.expected);
    }

    // An open that fails before the search leaves no id either.
    Bench bench;
    bridge::PxDevice device(&bench.library, &bench.files);
    ASSERT_EQ(device.PxOpen(), 1);
    ASSERT_EQ(device.SignalId(), "PX-0001");
    bench.pacer.opencomm = 0;
    EXPECT_EQ(device.PxOpen(), 0);
    EXPECT_EQ(device.SignalId(), "");
}

}  // namespace
