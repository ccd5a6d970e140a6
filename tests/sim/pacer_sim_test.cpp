// The PX device library stand-in as the bridge sees it: loaded with dlopen
// by path, settings from the environment, driven through the nine PX_*
// functions, watched through Watch.log and the call log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bridge/family/px/pacer_library.h"
#include "tests/sim/stand_in.h"
#include "tests/support/scoped_env.h"

namespace {

constexpr const char* kSignalId = "PX6001-SIM-0001";

using testing_support::ReadLines;
using testing_support::SetOrUnsetEnv;

std::string TempPath(const std::string& name) { return testing_support::TestTempPath("pacersim_", name); }

// A path exists here if it can be opened for reading.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Watch.log read the way the bridge reads it, written here on its own:
// pieces of at most 63 characters, only those with ten blanks in a row,
// "%24s%8s" into A and B, then B "," and the first 10 characters of A.
std::vector<std::string> BridgeLines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return lines;
    // fgets reads at most 63 characters per piece, so a longer line splits into pieces that are
    // each tested for the ten blanks on their own.
    char piece[64];
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        // The header line has no run of ten blanks, so it is skipped; a record line such as
        // "261213083000 0000A1B2          " passes.
        if (std::strstr(piece, "          ") == nullptr) continue;
        // Zeroed so b stays empty when a piece holds only one word; the sizes leave room for %24s
        // and %8s plus the terminator.
        char a[25] = {};
        char b[9] = {};
        if (std::sscanf(piece, "%24s%8s", a, b) < 1) continue;
        // For the piece above, a is "261213083000" and b is "0000A1B2", giving
        // "0000A1B2,2612130830"; the last two time digits are dropped.
        lines.push_back(std::string(b) + "," + std::string(a).substr(0, 10));
    }
    std::fclose(file);
    return lines;
}

// The settings of one load. An unset terminal number leaves the variable
// unset; the other empty texts too. Watch.log goes to a file of the test's
// own unless a test says otherwise.
struct Settings {
    std::optional<std::string> termNo;
    std::string records;
    std::string faults;
    std::string log;
    std::string watchLog;

    void Apply() const {
        if (termNo) {
            setenv("YKT_PACER_SIM_TERMNO", termNo->c_str(), 1);
        } else {
            unsetenv("YKT_PACER_SIM_TERMNO");
        }
        SetOrUnsetEnv("YKT_PACER_SIM_RECORDS", records);
        SetOrUnsetEnv("YKT_PACER_SIM_FAULTS", faults);
        SetOrUnsetEnv("YKT_PACER_SIM_LOG", log);
        SetOrUnsetEnv("YKT_PACER_SIM_WATCHLOG", watchLog);
    }
};

// Loads the library at path with the given settings and resolves the nine PX_* entry points by
// name. Tests close a scope to unload the library before they read its log.
class Pacerlib : public testing_support::LoadedStandIn {
public:
    explicit Pacerlib(const Settings& settings = {}, const char* path = PACER_SIM_PATH)
        : LoadedStandIn(path, settings) {
        opencomm = Get<PxOpencommFn>("PX_Opencomm");
        searchsignalAuto = Get<PxSearchsignalAutoFn>("PX_SearchsignalAuto");
        closecomm = Get<PxClosecommFn>("PX_Closecomm");
        closeEquipment = Get<PxCloseEquipmentFn>("PX_CloseEquipment");
        getTermNo = Get<PxGetTermNoFn>("PX_GetTermNo");
        setTermNo = Get<PxSetTermNoFn>("PX_SetTermNo");
        setDatetimeWeb = Get<PxSetDatetimeWebFn>("PX_SetDatetimeWeb");
        clearRecords = Get<PxClearRecordsFn>("PX_ClearRecords");
        getRecords = Get<PxGetRecordsFn>("PX_GetRecords");
    }
    // PxOpen of the bridge: open the link, then look for the recorder.
    bool Connect() {
        // Opencomm returning 0 means the link did not open, so the search is never tried.
        if (opencomm(0) == 0) return false;
        char* text = nullptr;
        // Only the search result matters here; the identifier text is thrown away.
        return searchsignalAuto(&text) != 0;
    }

    // PX_GetTermNo with a null answer shown as "null".
    std::string TermNo() {
        const char* text = getTermNo();
        // Printing a null answer as "null" keeps it apart from an empty terminal number.
        return text == nullptr ? "null" : text;
    }

    struct Read {
        int32_t result;
        int32_t count;
        std::string buffer;
    };
    Read Records() {
        // Zeroed, and count preset to 12345, so a call that leaves either unwritten shows in the
        // checks; the tests expect count to equal the result.
        char buffer[bridge::kPacerRecordBufferSize];
        std::memset(buffer, 0, sizeof buffer);
        int32_t count = 12345;
        const int32_t result = getRecords(&count, buffer);
        // The buffer must hold a terminator before it is turned into a std::string; otherwise the
        // copy would read past its end.
        EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr);
        return {result, count, buffer};
    }

    PxOpencommFn opencomm;
    PxSearchsignalAutoFn searchsignalAuto;
    PxClosecommFn closecomm;
    PxCloseEquipmentFn closeEquipment;
    PxGetTermNoFn getTermNo;
    PxSetTermNoFn setTermNo;
    PxSetDatetimeWebFn setDatetimeWeb;
    PxClearRecordsFn clearRecords;
    PxGetRecordsFn getRecords;
};

std::string WriteRecords(const std::string& path, const std::string& text) {
    // Written in binary mode, so line endings such as "\r\n" reach the library exactly as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Two valid records; a loaded recorder reports COUNT 2 and writes two Watch.log record lines.
const char kTwoRecords[] =
    "2026-12-13 08:30:00 0000A1B2\n"
    "2026-12-13 09:05:12 0000A1B3\n";

// ---------------------------------------------------------------------------
// Link and recorder

TEST(PacerSimLink, OpenThenSearchReportsTheSignalId) {
    // Opencomm and search both return 1 once the recorder is found.
    Pacerlib lib;
    EXPECT_EQ(lib.opencomm(0), 1);
    char* text = nullptr;
    EXPECT_EQ(lib.searchsignalAuto(&text), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, kSignalId);
    // The identifier must fit the bridge's signal identifier buffer together with its terminator.
    EXPECT_LT(std::strlen(text), bridge::kPacerSignalIdSize);
    // The text is the library's own and stays put across other calls.
    lib.getTermNo();
    EXPECT_STREQ(text, kSignalId);
}

TEST(PacerSimLink, OperationsNeedAFoundRecorder) {
    // Each case replays a sequence of link and recorder calls, and then checks whether every
    // operation treats the recorder as found.
    enum Step { Open, Search, CloseEquipment, CloseComm };
    struct Case {
        const char* when;
        std::vector<Step> steps;
        bool found;
    };
    const Case cases[] = {
        {"nothing called", {}, false},
        {"search without the link", {Search}, false},
        {"link only", {Open}, false},
        {"found", {Open, Search}, true},
        {"equipment closed", {Open, Search, CloseEquipment}, false},
        {"link closed", {Open, Search, CloseComm}, false},
        {"closed and found again", {Open, Search, CloseEquipment, CloseComm, Open, Search}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const std::string watchLog = TempPath("Watch.log");
        // Settings are given in member order: terminal number, records file, faults, call log,
        // Watch.log path.
        Pacerlib lib({std::nullopt, WriteRecords(TempPath("records.txt"), kTwoRecords), "", "", watchLog});
        char untouched[] = "untouched";
        char* text = untouched;
        for (Step step : c.steps) {
            switch (step) {
                case Open: ASSERT_EQ(lib.opencomm(0), 1); break;
                case Search: lib.searchsignalAuto(&text); break;
                case CloseEquipment: lib.closeEquipment(); break;
                case CloseComm: lib.closecomm(1); break;
            }
        }
        // A recorder that is not found answers an empty terminal number, 0 for setting and
        // clearing, -1 records, and leaves Watch.log unwritten.
        EXPECT_EQ(lib.TermNo(), c.found ? "00000001" : "");
        EXPECT_EQ(lib.setTermNo("12345678"), c.found ? 1 : 0);
        EXPECT_EQ(lib.setDatetimeWeb(2026, 12, 13, 8, 30, 0), c.found ? 1 : 0);
        const Pacerlib::Read read = lib.Records();
        EXPECT_EQ(read.result, c.found ? 2 : -1);
        EXPECT_EQ(read.count, read.result);
        EXPECT_EQ(Exists(watchLog), c.found);
        EXPECT_EQ(lib.clearRecords(), c.found ? 1 : 0);
        // Nothing refused changed the recorder: found now, it still has it all.
        if (!c.found) {
            // Connecting after the refused calls must show the default terminal number, the
            // default clock and both records, proving the refusals changed nothing.
            ASSERT_TRUE(lib.Connect());
            EXPECT_EQ(lib.TermNo(), "00000001");
            EXPECT_EQ(lib.Records().result, 2);
            EXPECT_EQ(lib.Records().buffer, "PX TERMNO 00000001 CLOCK 2000-01-01 00:00:00 COUNT 2");
        }
        // Removed so that the next case's Exists check starts from an absent file.
        std::remove(watchLog.c_str());
    }
}

// A search that finds nothing leaves the caller's pointer as it was.
TEST(PacerSimLink, SearchWithoutTheLinkLeavesThePointer) {
    Pacerlib lib;
    char untouched[] = "untouched";
    char* text = untouched;
    EXPECT_EQ(lib.searchsignalAuto(&text), 0);
    EXPECT_EQ(text, untouched);
    // A null pointer is refused in the same way when no link is open.
    EXPECT_EQ(lib.searchsignalAuto(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Terminal number

TEST(PacerSimTermNo, SetTakesOneToEightDigits) {
    struct Case {
        const char* text;  // nullptr: a null pointer
        bool accepted;
    };
    // Accepted are one to eight ASCII digits only; empty, nine digits, blanks, letters, non-ASCII
    // bytes and a null pointer are refused.
    const Case cases[] = {
        {"12345678", true}, {"1", true},          {"00000000", true}, {"", false},
        {"123456789", false}, {"1234 567", false}, {"12AB", false},   {" 1234", false},
        {"\xD6\xD0", false}, {nullptr, false},     {"87654321", true},
    };
    Pacerlib lib;
    ASSERT_TRUE(lib.Connect());
    // The default terminal number a fresh load reports once the recorder is found.
    std::string current = "00000001";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_EQ(lib.setTermNo(c.text), c.accepted ? 1 : 0);
        // Current moves only on an accepted value, so every refusal must leave the previous number
        // readable.
        if (c.accepted) current = c.text;
        EXPECT_EQ(lib.TermNo(), current);
    }
}

TEST(PacerSimTermNo, FirstValueFromTheEnvironment) {
    struct Case {
        std::optional<std::string> variable;
        std::string termNo;
        std::vector<std::string> logStart;
    };
    // Unset gives the default; empty gives an empty number logged as "-"; an invalid value falls
    // back to the default and logs "termno invalid" with the text as given, trailing blank
    // included.
    const Case cases[] = {
        {std::nullopt, "00000001", {"load Pacerlib termno 00000001", "PX_Opencomm 0 -> 1"}},
        {"", "", {"load Pacerlib termno -", "PX_Opencomm 0 -> 1"}},
        {"87654321", "87654321", {"load Pacerlib termno 87654321", "PX_Opencomm 0 -> 1"}},
        {"123456789", "00000001", {"load Pacerlib termno 00000001", "termno invalid 123456789"}},
        {"4711 ", "00000001", {"load Pacerlib termno 00000001", "termno invalid 4711 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.value_or("unset"));
        const std::string log = TempPath("log.txt");
        {
            Pacerlib lib({c.variable, "", "", log, TempPath("Watch.log")});
            ASSERT_TRUE(lib.Connect());
            EXPECT_EQ(lib.TermNo(), c.termNo);
        }
        const std::vector<std::string> lines = ReadLines(log);
        // No records file is set, so no records line comes between the load line and the first
        // call.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), c.logStart);
        std::remove(log.c_str());
    }
}

// ---------------------------------------------------------------------------
// Clock: it shows in the header PX_GetRecords writes and hands back.

TEST(PacerSimClock, SetDatetimeWebTakesRealTimesOnly) {
    struct Case {
        int32_t year, month, day, hour, minute, second;
        bool accepted;
    };
    // Years 2000 to 2099 only, with real month lengths and leap years: 2024-02-29 and 2000-02-29
    // pass, 2023-02-29 and 2026-04-31 fail, and hour 24, minute 60 and second 60 fail.
    const Case cases[] = {
        {2026, 12, 13, 8, 30, 0, true},   {2024, 2, 29, 23, 59, 59, true}, {2023, 2, 29, 0, 0, 0, false},
        {2000, 2, 29, 0, 0, 0, true},     {2026, 4, 31, 0, 0, 0, false},   {2026, 4, 30, 0, 0, 0, true},
        {2026, 13, 1, 0, 0, 0, false},    {2026, 0, 1, 0, 0, 0, false},    {2026, 1, 0, 0, 0, 0, false},
        {2026, 1, 32, 0, 0, 0, false},    {2026, 1, 1, 24, 0, 0, false},   {2026, 1, 1, 0, 60, 0, false},
        {2026, 1, 1, 0, 0, 60, false},    {2026, 1, 1, -1, 0, 0, false},   {1999, 12, 31, 0, 0, 0, false},
        {2100, 1, 1, 0, 0, 0, false},     {26, 12, 13, 8, 30, 0, false},   {2099, 12, 31, 23, 59, 59, true},
    };
    Pacerlib lib({std::nullopt, "", "", "", TempPath("Watch.log")});
    ASSERT_TRUE(lib.Connect());
    // A fresh load's clock starts at 2000-01-01 00:00:00, and the header shows it.
    EXPECT_EQ(lib.Records().buffer, "PX TERMNO 00000001 CLOCK 2000-01-01 00:00:00 COUNT 0");
    std::string clock = "2000-01-01 00:00:00";
    for (const Case& c : cases) {
        char text[64];
        // Formats the expected clock the way the header prints it, e.g. 2026 12 13 8 30 0 becomes
        // "2026-12-13 08:30:00".
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
        SCOPED_TRACE(text);
        EXPECT_EQ(lib.setDatetimeWeb(c.year, c.month, c.day, c.hour, c.minute, c.second), c.accepted ? 1 : 0);
        // A refused time must leave the last accepted clock in the header.
        if (c.accepted) clock = text;
        EXPECT_EQ(lib.Records().buffer, "PX TERMNO 00000001 CLOCK " + clock + " COUNT 0");
    }
}

// ---------------------------------------------------------------------------
// Records and Watch.log

TEST(PacerSimRecords, GetRecordsWritesWatchLogForTheBridge) {
    // Comment and blank lines are skipped, while a CRLF ending, leading blanks, a tab and extra
    // spaces still parse; tags of one to eight letters or digits, in either case, are kept as
    // written.
    const std::string records = WriteRecords(TempPath("records.txt"),
                                             "# comment\n"
                                             "\n"
                                             "2026-12-13 08:30:00 0000A1B2\r\n"
                                             "  2026-12-13\t09:05:12   7\n"
                                             "2099-01-31 23:59:59 ZZZZZZZZ\n"
                                             "2000-02-29 00:00:00 a1\n");
    const std::string watchLog = TempPath("Watch.log");
    Pacerlib lib({"4711", records, "", "", watchLog});
    ASSERT_TRUE(lib.Connect());
    ASSERT_EQ(lib.setDatetimeWeb(2026, 12, 14, 7, 0, 1), 1);

    // The header, then one line per record: the time as YYMMDDhhmmss, a blank, the tag, then ten
    // blanks; 2026-12-13 08:30:00 becomes 261213083000.
    const std::vector<std::string> expected = {
        "PX TERMNO 4711 CLOCK 2026-12-14 07:00:01 COUNT 4",
        "261213083000 0000A1B2          ",
        "261213090512 7          ",
        "990131235959 ZZZZZZZZ          ",
        "000229000000 a1          ",
    };
    const std::vector<std::string> bridgeLines = {
        "0000A1B2,2612130830",
        "7,2612130905",
        "ZZZZZZZZ,9901312359",
        "a1,0002290000",
    };
    // Reading does not take the records away.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Pacerlib::Read read = lib.Records();
        EXPECT_EQ(read.result, 4);
        EXPECT_EQ(read.count, 4);
        EXPECT_EQ(read.buffer, expected[0]);
        EXPECT_EQ(ReadLines(watchLog), expected);
        EXPECT_EQ(BridgeLines(watchLog), bridgeLines);
    }
    for (const std::string& line : ReadLines(watchLog)) {
        EXPECT_LE(line.size(), bridge::kPacerWatchLineMax) << line;
    }

    // After clearing, a read returns 0 and Watch.log holds only the header with COUNT 0.
    EXPECT_EQ(lib.clearRecords(), 1);
    const Pacerlib::Read read = lib.Records();
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.count, 0);
    EXPECT_EQ(ReadLines(watchLog), std::vector<std::string>{"PX TERMNO 4711 CLOCK 2026-12-14 07:00:01 COUNT 0"});
    EXPECT_TRUE(BridgeLines(watchLog).empty());
    std::remove(records.c_str());
    std::remove(watchLog.c_str());
}

// The header never counts as a record, also with no terminal number.
TEST(PacerSimRecords, HeaderWithoutTerminalNumber) {
    const std::string watchLog = TempPath("Watch.log");
    Pacerlib lib({"", WriteRecords(TempPath("records.txt"), kTwoRecords), "", "", watchLog});
    ASSERT_TRUE(lib.Connect());
    // An empty terminal number shows as "-" in the header, and BridgeLines still skips the header.
    EXPECT_EQ(lib.Records().buffer, "PX TERMNO - CLOCK 2000-01-01 00:00:00 COUNT 2");
    EXPECT_EQ(BridgeLines(watchLog), (std::vector<std::string>{"0000A1B2,2612130830", "0000A1B3,2612130905"}));
    std::remove(watchLog.c_str());
}

TEST(PacerSimRecords, NullArgumentsAreTolerated) {
    const std::string watchLog = TempPath("Watch.log");
    Pacerlib lib({std::nullopt, WriteRecords(TempPath("records.txt"), kTwoRecords), "", "", watchLog});
    ASSERT_TRUE(lib.Connect());
    // With null count and buffer, the call still returns the record count and writes Watch.log:
    // the header plus two records.
    EXPECT_EQ(lib.getRecords(nullptr, nullptr), 2);
    EXPECT_EQ(ReadLines(watchLog).size(), 3u);
    std::remove(watchLog.c_str());
}

TEST(PacerSimRecords, BadRecordFilesServeNone) {
    struct Case {
        const char* content;  // nullptr: no such file
        const char* error;    // after "records error: PATH"
    };
    // Each bad file leaves zero records; the error goes to the second log line, after the load
    // line, naming the file, the line number and the part that failed.
    const Case cases[] = {
        {nullptr, ""},
        {"2026-12-13 08:30:00\n", " line 1: expected YYYY-MM-DD hh:mm:ss TAG"},
        {"2026-12-13 08:30:00 A1 B2\n", " line 1: expected YYYY-MM-DD hh:mm:ss TAG"},
        {"# fine\n2026-12-13 08:30:00 A1\n2026-02-30 08:30:00 A2\n", " line 3: invalid time 2026-02-30 08:30:00"},
        {"2026-12-13 24:00:00 A1\n", " line 1: invalid time 2026-12-13 24:00:00"},
        {"2026/12/13 08:30:00 A1\n", " line 1: invalid time 2026/12/13 08:30:00"},
        {"26-12-13 08:30:00 A1\n", " line 1: invalid time 26-12-13 08:30:00"},
        {"2026-12-13 8:30:00 A1\n", " line 1: invalid time 2026-12-13 8:30:00"},
        {"2026-12-13 08:30:00 ABCDEFGHJ\n", " line 1: invalid tag ABCDEFGHJ"},
        {"2026-12-13 08:30:00 A-1\n", " line 1: invalid tag A-1"},
        {"2026-12-13 08:30:00 A,1\n", " line 1: invalid tag A,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content == nullptr ? "no file" : c.content);
        const std::string log = TempPath("log.txt");
        // A path in a directory that does not exist, for the "cannot read" case.
        const std::string records = c.content == nullptr ? "/nonexistent/pacersim/records.txt"
                                                         : WriteRecords(TempPath("records.txt"), c.content);
        {
            Pacerlib lib({std::nullopt, records, "", log, TempPath("Watch.log")});
            // A bad records file does not stop the recorder from being found; it only serves no
            // records.
            ASSERT_TRUE(lib.Connect());
            EXPECT_EQ(lib.Records().result, 0);
        }
        const std::string error = c.content == nullptr ? "records error: cannot read " + records
                                                       : "records error: " + records + c.error;
        const std::vector<std::string> lines = ReadLines(log);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], error);
        std::remove(log.c_str());
    }
}

TEST(PacerSimRecords, SampleFileLoads) {
    const std::string watchLog = TempPath("Watch.log");
    // The sample records file at the path the build supplies must load its four records.
    Pacerlib lib({std::nullopt, PACER_SIM_SAMPLE, "", "", watchLog});
    ASSERT_TRUE(lib.Connect());
    EXPECT_EQ(lib.Records().result, 4);
    EXPECT_EQ(BridgeLines(watchLog).size(), 4u);
    std::remove(watchLog.c_str());
}

// Without the override, Watch.log lands beside the host program, as the
// bridge expects it.
TEST(PacerSimWatchLog, DefaultIsBesideTheHostProgram) {
    char exe[4096];
    // readlink does not terminate its result, so one byte is kept free for the terminator added
    // after it.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    exe[length] = '\0';
    std::string watchLog = exe;
    // Keeps the directory with its trailing slash, then appends the file name, giving the path
    // beside the test executable.
    watchLog = watchLog.substr(0, watchLog.rfind('/') + 1) + "Watch.log";
    const std::string log = TempPath("log.txt");
    {
        Pacerlib lib({std::nullopt, WriteRecords(TempPath("records.txt"), kTwoRecords), "", log, ""});
        ASSERT_TRUE(lib.Connect());
        EXPECT_EQ(lib.Records().result, 2);
    }
    EXPECT_EQ(BridgeLines(watchLog), (std::vector<std::string>{"0000A1B2,2612130830", "0000A1B3,2612130905"}));
    const std::vector<std::string> lines = ReadLines(log);
    // The call log names the Watch.log path the library actually used.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PX_GetRecords -> 2 watchlog " + watchLog), lines.end());
    std::remove(watchLog.c_str());
    std::remove(log.c_str());
}

TEST(PacerSimWatchLog, UnwritableFileStillAnswersTheCount) {
    const std::string log = TempPath("log.txt");
    const std::string watchLog = "/nonexistent/pacersim/Watch.log";
    {
        Pacerlib lib({std::nullopt, WriteRecords(TempPath("records.txt"), kTwoRecords), "", log, watchLog});
        ASSERT_TRUE(lib.Connect());
        const Pacerlib::Read read = lib.Records();
        EXPECT_EQ(read.result, 2);
        EXPECT_EQ(read.count, 2);
    }
    const std::vector<std::string> lines = ReadLines(log);
    // A Watch.log that cannot be written is only noted in the log as "watchlog error"; the count
    // is still returned.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PX_GetRecords -> 2 watchlog error " + watchLog), lines.end());
    std::remove(log.c_str());
}

// ---------------------------------------------------------------------------
// Faults, each seen through the bridge's sequence of calls: open, search,
// set and read the terminal number, set the clock, read, clear, read again.

TEST(PacerSimFaults, EachFaultChangesItsCallOnly) {
    struct Case {
        const char* faults;
        int open;
        int search;
        const char* signal;  // "untouched" or "null" for the pointer
        int setTermNo;
        const char* termNo;  // after setting, "null" for a null pointer
        int setClock;
        int records;
        const char* header;  // handed back in the buffer
        int clear;
        int recordsAfterClear;
        // Watch.log ends in one of three states: written anew, still holding the pre-written
        // "stale" line, or removed.
        const char* watchLog;  // "written", "stale" (left alone), "absent"
    };
    const char* const kFull = "PX TERMNO 12345678 CLOCK 2026-12-13 08:30:00 COUNT 2";
    // Faults are comma-separated. Blanks around names and empty entries are ignored, unknown names
    // are skipped, and each fault changes only the call it names: nullsignal returns 1 but nulls
    // the pointer, and longsignal returns a longer identifier.
    const Case cases[] = {
        {"", 1, 1, kSignalId, 1, "12345678", 1, 2, kFull, 1, 0, "written"},
        {"noopen", 0, 0, "untouched", 0, "", 0, -1, "", 0, -1, "stale"},
        {"nosignal", 1, 0, "untouched", 0, "", 0, -1, "", 0, -1, "stale"},
        {"nullsignal", 1, 1, "null", 1, "12345678", 1, 2, kFull, 1, 0, "written"},
        {"longsignal", 1, 1, "PX6001-SIM-0001-LONG+", 1, "12345678", 1, 2, kFull, 1, 0, "written"},
        {"emptytermno", 1, 1, kSignalId, 1, "", 1, 2, kFull, 1, 0, "written"},
        {"nulltermno", 1, 1, kSignalId, 1, "null", 1, 2, kFull, 1, 0, "written"},
        {"nosettermno", 1, 1, kSignalId, 0, "00000001", 1, 2,
         "PX TERMNO 00000001 CLOCK 2026-12-13 08:30:00 COUNT 2", 1, 0, "written"},
        {"noclock", 1, 1, kSignalId, 1, "12345678", 0, 2, "PX TERMNO 12345678 CLOCK 2000-01-01 00:00:00 COUNT 2", 1,
         0, "written"},
        {"noclear", 1, 1, kSignalId, 1, "12345678", 1, 2, kFull, 0, 2, "written"},
        {"readfail", 1, 1, kSignalId, 1, "12345678", 1, -1, "", 1, -1, "stale"},
        {"nowatchlog", 1, 1, kSignalId, 1, "12345678", 1, 2, kFull, 1, 0, "absent"},
        {"bogus, noclear", 1, 1, kSignalId, 1, "12345678", 1, 2, kFull, 0, 2, "written"},
        {" nosignal ,,noopen", 0, 0, "untouched", 0, "", 0, -1, "", 0, -1, "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        const std::string watchLog = TempPath("Watch.log");
        // Pre-writing "stale" tells a file the library never touched apart from one it removed or
        // rewrote.
        std::ofstream(watchLog) << "stale\n";
        Pacerlib lib({std::nullopt, WriteRecords(TempPath("records.txt"), kTwoRecords), c.faults, "", watchLog});

        EXPECT_EQ(lib.opencomm(0), c.open);
        char untouched[] = "untouched";
        char* text = untouched;
        EXPECT_EQ(lib.searchsignalAuto(&text), c.search);
        EXPECT_STREQ(text == nullptr ? "null" : text, c.signal);
        EXPECT_EQ(lib.setTermNo("12345678"), c.setTermNo);
        EXPECT_EQ(lib.TermNo(), c.termNo);
        EXPECT_EQ(lib.setDatetimeWeb(2026, 12, 13, 8, 30, 0), c.setClock);
        const Pacerlib::Read read = lib.Records();
        EXPECT_EQ(read.result, c.records);
        EXPECT_EQ(read.count, c.records);
        EXPECT_EQ(read.buffer, c.header);

        const std::vector<std::string> lines = ReadLines(watchLog);
        // An empty read means the file is gone, because the library writes at least a header
        // whenever it writes the file.
        const std::string state =
            lines.empty() ? "absent" : lines == std::vector<std::string>{"stale"} ? "stale" : "written";
        EXPECT_EQ(state, c.watchLog);
        if (state == "written") {
            EXPECT_EQ(lines[0], c.header);
        }

        EXPECT_EQ(lib.clearRecords(), c.clear);
        // After a clear, a read returns 0 records, or 2 when noclear kept them, or -1 when reads
        // fail.
        EXPECT_EQ(lib.Records().result, c.recordsAfterClear);
        std::remove(watchLog.c_str());
    }
}

// ---------------------------------------------------------------------------
// The log and the library's lifetime

TEST(PacerSimLog, OneLinePerCallFromLoadToUnload) {
    const std::string log = TempPath("log.txt");
    const std::string records = WriteRecords(TempPath("records.txt"), kTwoRecords);
    const std::string watchLog = TempPath("Watch.log");
    {
        Pacerlib lib({std::nullopt, records, "", log, watchLog});
        char* text = nullptr;
        lib.getTermNo();
        lib.opencomm(0);
        lib.searchsignalAuto(&text);
        lib.getTermNo();
        lib.setTermNo("12345678");
        // The log quotes the text and writes bytes outside printable ASCII as \xHH, but leaves a
        // double quote as it is.
        lib.setTermNo("12\"3\x01\xD6");
        lib.setTermNo(nullptr);
        lib.setDatetimeWeb(2026, 12, 13, 8, 30, 0);
        // Refused times are logged with their values as given.
        lib.setDatetimeWeb(2026, 2, 30, -1, 0, 99);
        lib.getRecords(nullptr, nullptr);
        lib.clearRecords();
        lib.closeEquipment();
        lib.closecomm(1);
        lib.getRecords(nullptr, nullptr);
        lib.searchsignalAuto(nullptr);
    }
    {
        // Both loads append to the same log. This load has an empty terminal number and no records
        // file, so its records line is missing; nowatchlog removes Watch.log on reading.
        Pacerlib lib({"", "", "bogus,nowatchlog", log, watchLog});
        lib.Connect();
        lib.getRecords(nullptr, nullptr);
    }
    const std::vector<std::string> expected = {
        "load Pacerlib termno 00000001",
        "records " + records + ": 2 records",
        "PX_GetTermNo -> \"\"",
        "PX_Opencomm 0 -> 1",
        "PX_SearchsignalAuto -> 1 \"PX6001-SIM-0001\"",
        "PX_GetTermNo -> \"00000001\"",
        "PX_SetTermNo \"12345678\" -> 1",
        "PX_SetTermNo \"12\"3\\x01\\xD6\" -> 0",
        "PX_SetTermNo null -> 0",
        "PX_SetDatetimeWeb 2026 12 13 8 30 0 -> 1",
        "PX_SetDatetimeWeb 2026 2 30 -1 0 99 -> 0",
        "PX_GetRecords -> 2 watchlog " + watchLog,
        "PX_ClearRecords -> 1",
        "PX_CloseEquipment",
        "PX_Closecomm 1",
        "PX_GetRecords -> -1",
        "PX_SearchsignalAuto null -> 0",
        "unload Pacerlib",
        "load Pacerlib termno -",
        "fault unknown bogus",
        "fault nowatchlog",
        "PX_Opencomm 0 -> 1",
        "PX_SearchsignalAuto -> 1 \"PX6001-SIM-0001\"",
        "PX_GetRecords -> 0 watchlog removed " + watchLog,
        "unload Pacerlib",
    };
    EXPECT_EQ(ReadLines(log), expected);
    std::remove(log.c_str());
}

// The bridge may load the library again after unloading it: that starts
// from nothing, with the settings of then.
TEST(PacerSimLog, LoadingAgainStartsFresh) {
    // Clearing, a new terminal number and a new clock in the first load must not carry over: the
    // second load rereads the records file and takes its settings afresh.
    const std::string records = WriteRecords(TempPath("records.txt"), kTwoRecords);
    const std::string watchLog = TempPath("Watch.log");
    {
        Pacerlib lib({std::nullopt, records, "", "", watchLog});
        ASSERT_TRUE(lib.Connect());
        ASSERT_EQ(lib.setTermNo("12345678"), 1);
        ASSERT_EQ(lib.setDatetimeWeb(2026, 12, 13, 8, 30, 0), 1);
        ASSERT_EQ(lib.clearRecords(), 1);
    }
    {
        Pacerlib lib({"555", records, "", "", watchLog});
        // Before the search, a fresh load reports an empty terminal number even though "555" is
        // set.
        EXPECT_EQ(lib.TermNo(), "");  // not found yet
        ASSERT_TRUE(lib.Connect());
        EXPECT_EQ(lib.TermNo(), "555");
        EXPECT_EQ(lib.Records().buffer, "PX TERMNO 555 CLOCK 2000-01-01 00:00:00 COUNT 2");
    }
    std::remove(watchLog.c_str());
}

}  // namespace
