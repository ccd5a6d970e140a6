// Models 9000 and 9001 through the bridge object, against real database
// files on a directory that stands for the terminal's removable drive
// (scripts/make_terminal_drive.py lays it out), with the system's SQLite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bridge/family/terminals/sqlite_database.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "tests/scripted_serial.h"

namespace {

namespace fs = std::filesystem;

// Latin-1 as the ANSI code page (0) and UTF-8 (65001), for the conversions
// between the caller's texts and the databases.
class Latin1CodePages : public platform::TextCodePages {
public:
    std::u16string ToUtf16(unsigned codePage, const std::string& text) override {
        std::u16string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (codePage == 65001 && c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
                out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (text[++i] & 0x3F)));
            } else if (codePage == 65001 && c >= 0xE0 && i + 2 < text.size()) {
                out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F)));
                i += 2;
            } else {
                out.push_back(c);
            }
        }
        return out;
    }
    std::string FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) override {
        std::string out;
        for (char16_t c : text) {
            if (codePage != 65001) {
                out.push_back(c < 0x100 ? static_cast<char>(c) : defaultChar);
            } else if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }
    std::string MapToSimplified(const std::string& text) override { return text; }
};

// A terminal's drive in a fresh temporary directory, and a bridge object that finds it.
class Terminal {
public:
    explicit Terminal(const std::string& app, const std::string& options = "", bool withLibrary = true)
        : dir_(fs::temp_directory_path() / ("ykt-terminal-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))),
          serial_(script_, clock_),
          drives_(dir_.string(), "/dev/null") {
        fs::remove_all(dir_);
        const std::string command = "python3 " YKT_SOURCE_DIR "/scripts/make_terminal_drive.py '" + dir_.string() +
                                    "' --app " + app + " " + options;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        environment_.clock = &clock_;
        environment_.serial = &serial_;
        environment_.locale = &locale_;
        environment_.drives = &drives_;
        environment_.libraries = withLibrary ? &libraries_ : nullptr;
        environment_.codePages = &codePages_;
        gate = std::make_unique<bridge::Tgate>(environment_);
        sqlite_ = bridge::SqliteLibrary::Load(&libraries_);
    }
    ~Terminal() {
        gate.reset();
        fs::remove_all(dir_);
    }

    // Every row of a query on a database of the drive, columns joined by '|'.
    std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
        bridge::Database db(sqlite_.get(), (dir_ / file).string());
        std::vector<std::string> out;
        const auto rows = db.Query(sql);
        if (!rows) return {"query failed"};
        for (const bridge::SqlRow& row : *rows) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i].value_or("NULL");
            out.push_back(line);
        }
        return out;
    }
    void Remove(const std::string& file) { fs::remove(dir_ / file); }
    // Replaces a file with bytes that are not a database.
    void Spoil(const std::string& file) { std::ofstream(dir_ / file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }
    const std::vector<uint32_t>& Sleeps() const { return clock_.Sleeps(); }

    std::unique_ptr<bridge::Tgate> gate;

private:
    static inline int count_ = 0;
    fs::path dir_;
    platform::FakeClock clock_;
    testing_support::PortScript script_;
    testing_support::ScriptedSerialSystem serial_;
    platform::FixedLocale locale_{0x0409};
    platform::PosixDrives drives_;
    platform::PosixLibraryLoader libraries_;
    Latin1CodePages codePages_;
    std::unique_ptr<bridge::SqliteLibrary> sqlite_;
    bridge::BridgeEnvironment environment_;
};

using Lines = std::vector<std::string>;

TEST(BeatlogSource, OpensOnTheDriveThatCarriesTheApplication) {
    Terminal t("beatlog");
    EXPECT_EQ(t.gate->OpenUsb(9000), 5);
    EXPECT_TRUE(t.Sleeps().empty() || t.Sleeps().back() != 1000);  // found on the first pass
}

TEST(BeatlogSource, NoDriveAfterTenPassesASecondApart) {
    Terminal t("beatdesk");  // a drive, but not with Beatlog on it
    EXPECT_EQ(t.gate->OpenUsb(9000), 0);
    size_t passes = 0;
    for (uint32_t ms : t.Sleeps()) passes += ms == 1000;
    EXPECT_EQ(passes, 10u);
    // No source: the methods answer without touching any database.
    EXPECT_EQ(t.gate->GetRecords(), "");
    EXPECT_EQ(t.gate->GetTermno(), "");
    EXPECT_EQ(t.gate->ErasureSitus(), -1);
    EXPECT_EQ(t.gate->ErasureEvents(), -1);
    EXPECT_EQ(t.gate->SetParamter(0, "0,08:00,0,09:00\r\n"), -1);
    EXPECT_EQ(t.gate->SetSitus("GPS\r\n"), -1);
}

TEST(BeatlogSource, RecordExportOneLinePerKnownKind) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    EXPECT_EQ(t.gate->GetRecords(),
              "2,7,FFFF,116.397128,39.916527,20130507080005,()\r\n"
              "0,7,A01,0,0,20130507083000,(1.2)\r\n"
              "1,12,B02,0,0,20131231235959,(3)\r\n"
              // kind 5 gives no line; NULL events read as empty; a time that
              // does not read gives zeros
              "0,7,A02,0,0,20130602111530,()\r\n"
              "0,8,A03,0,0,00000000000000,(4)\r\n");
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select count(*) from TRecords").front(), "6");  // export leaves them
    EXPECT_EQ(t.gate->ErasureRecords(), 1);
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select count(*) from TRecords").front(), "0");
}

TEST(BeatlogSource, SiteExportThenErasure) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    EXPECT_EQ(t.gate->GetSitus(),
              "GPS:FFFF,116.397128,39.916527,0507080005\r\n"
              "GPS:FFFF,121.473701,31.230416,1120174509\r\n"
              "EM:00A1B2C3D4,0,0,0507091011\r\n"
              "EM:0012345678,0,0,1201090500\r\n");
    EXPECT_EQ(t.gate->ErasureSitus(), 1);
    EXPECT_EQ(t.gate->GetSitus(), "");
}

TEST(BeatlogSource, SiteImportAndDeletionByStyle) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    const std::string sites = "Beatlog/log.s3db";
    const std::string all = "select situsid,lineid,situscode,situsname,styleid,longitude,latitude,nextdistance from TSites order by situsid";

    // Header, one entry, and an entry without its line feed, which is not one.
    EXPECT_EQ(t.gate->SetSitus("GPS\r\nA01,Gate,116.3,39.9,125(1)\r\nA02,Tail,1,2,3(4)"), 1);
    EXPECT_EQ(t.Rows(sites, all).back(), "8|0|A01|Gate|0|116.3|39.9|12.5");
    EXPECT_EQ(t.Rows(sites, all).size(), 5u);

    EXPECT_EQ(t.gate->SetSitus("GPS\r\n"), 1);  // deletes the GPS sites
    EXPECT_EQ(t.Rows(sites, "select situsid from TSites order by situsid"), (Lines{"1", "2", "5"}));
    EXPECT_EQ(t.gate->SetSitus("EM"), 1);  // and the tag sites
    EXPECT_TRUE(t.Rows(sites, all).empty());

    for (const char* bad : {"", "E", "XYZ\r\nA01,Gate,1,2,3(1)\r\n", "GP"}) {
        EXPECT_EQ(t.gate->SetSitus(bad), -1005) << bad;
    }
}

TEST(BeatlogSource, EventsReplacedPerTypeAtMost32) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += "Event" + std::to_string(i) + " extra words\r\n";
    EXPECT_EQ(t.gate->SetEvents(3, forty), 33);
    const Lines ids = t.Rows("Beatlog/log.s3db", "select ID, EventName from TEvents where EventType=3 order by ID");
    ASSERT_EQ(ids.size(), 32u);
    EXPECT_EQ(ids.front(), "1|Event1");
    EXPECT_EQ(ids.back(), "32|Event32");

    EXPECT_EQ(t.gate->ErasureEvents(), 1);  // type 0 only
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select count(*) from TEvents where EventType=0").front(), "0");
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select count(*) from TEvents where EventType=3").front(), "32");
}

TEST(BeatlogSource, GuardsArriveLiterallyWhateverTheirText) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    // A quote in a name is a character of the name, never part of a statement.
    EXPECT_EQ(t.gate->SetGuard("21,O'Brien\r\n\r\n22,x');DELETE FROM TEmployees;--\r\n"), 1);
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select ID, EmployeeName from TEmployees order by rowid"),
              (Lines{"7|Zhang Wei", "12|Li Na", "21|O'Brien", "22|x');DELETE FROM TEmployees;--"}));
    EXPECT_EQ(t.gate->SetGuard(""), 1);
    EXPECT_TRUE(t.Rows("Beatlog/log.s3db", "select * from TEmployees").empty());
}

TEST(BeatlogSource, PlanTableCreatedAndReplaced) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    EXPECT_EQ(t.gate->SetParamter(0, "0,08:00,0,09:30\r\n1,23:00,1,01:00\r\n"), 1);
    EXPECT_EQ(t.gate->SetParamter(0, "0,07:00,1,02:00\r\n"), 1);
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select BeginTime,IsNextDay1,EndTime,IsNextDay2 from Plan"),
              (Lines{"07:00|0|02:00|1"}));
}

TEST(BeatlogSource, TerminalNumberIsTheTnoFilesFirstLine) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    EXPECT_EQ(t.gate->GetTermno(), "0021:00000000017\n");  // CR LF reads as a line feed
    t.Remove("Beatlog/tno");
    EXPECT_EQ(t.gate->GetTermno(), "0000:00000000000");
}

TEST(BeatlogSource, UnpluggedTerminalFailsItsOperations) {
    Terminal t("beatlog");
    ASSERT_EQ(t.gate->OpenUsb(9000), 5);
    t.Remove("Beatlog/log.s3db");
    EXPECT_EQ(t.gate->GetRecords(), "");
    EXPECT_EQ(t.gate->ErasureRecords(), 0);
    EXPECT_EQ(t.gate->SetSitus("GPS\r\n"), 0);
    // and no empty database appeared in its place
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select 1"), (Lines{"query failed"}));
    EXPECT_EQ(t.gate->CloseUsb(), 1);
    EXPECT_EQ(t.gate->GetRecords(), "");
}

TEST(BeatdeskSource, RecordAndCodeExports) {
    Terminal t("beatdesk");
    ASSERT_EQ(t.gate->OpenUsb(9001), 1);
    const std::string records = t.gate->GetRecords();
    std::string expected = "S001\tE01\t12010905\tNormal\r\nS002\tE01\t12010920\t??\r\nS003\tE02\t12021400\t";
    for (int i = 0; i < 102; ++i) expected += "0123456789";
    expected += "012\r\n";  // cut to 1023 bytes
    EXPECT_EQ(records, expected);
    EXPECT_EQ(t.gate->GetSitus(), "00A1B2C3D4\r\n00FFEE0011\r\n");  // the empty code gives no line
    EXPECT_EQ(t.gate->ErasureSitus(), 1);
    EXPECT_EQ(t.gate->GetSitus(), "");
    EXPECT_EQ(t.gate->ErasureRecords(), 1);
    EXPECT_EQ(t.gate->GetRecords(), "");
}

TEST(BeatdeskSource, ListsImportedAndReplaced) {
    Terminal t("beatdesk");
    ASSERT_EQ(t.gate->OpenUsb(9001), 1);
    const std::string data = "Beatdesk/DATA.s3db";
    EXPECT_EQ(t.gate->SetSitus("S009,North gate,116.3,39.9,10(1,2)\r\n"), 1);
    EXPECT_EQ(t.Rows(data, "select * from SITES where SiteID=4"), (Lines{"4|North gate|S009|1,2"}));
    EXPECT_EQ(t.gate->SetSitus(""), 1);
    EXPECT_TRUE(t.Rows(data, "select * from SITES").empty());

    EXPECT_EQ(t.gate->SetEvents(99, "Fire\r\nSmoke\r\n"), 1);
    EXPECT_EQ(t.Rows(data, "select * from EVENTS order by EventID"), (Lines{"1|Fire|1", "2|Smoke|2"}));
    EXPECT_EQ(t.gate->ErasureEvents(), 1);
    EXPECT_TRUE(t.Rows(data, "select * from EVENTS").empty());

    EXPECT_EQ(t.gate->SetGuard("E03,Sun Li\r\n"), 1);  // added to the existing guards
    EXPECT_EQ(t.Rows(data, "select count(*) from EMPLOYEES").front(), "3");
    EXPECT_EQ(t.gate->SetGuard("x"), 1);
    EXPECT_TRUE(t.Rows(data, "select * from EMPLOYEES").empty());
}

TEST(BeatdeskSource, TerminalNumberReadAndWritten) {
    Terminal t("beatdesk");
    ASSERT_EQ(t.gate->OpenUsb(9001), 1);
    EXPECT_EQ(t.gate->GetTermno(), "000123");
    EXPECT_EQ(t.gate->SetTermno("7'7"), 1);
    EXPECT_EQ(t.gate->GetTermno(), "7'7");
    EXPECT_EQ(t.gate->CloseUsb(), 1);
    EXPECT_EQ(t.gate->SetTermno("1"), -9);  // no source
    EXPECT_EQ(t.gate->GetTermno(), "");
}

TEST(BeatdeskSource, EmptyParametersGiveTheDefaultNumber) {
    Terminal t("beatdesk", "--empty");
    ASSERT_EQ(t.gate->OpenUsb(9001), 1);
    EXPECT_EQ(t.gate->GetTermno(), "000000");
    EXPECT_EQ(t.gate->GetRecords(), "");
}

TEST(BeatdeskSource, WithoutItsDriveEveryOperationFails) {
    Terminal t("beatlog");
    EXPECT_EQ(t.gate->OpenUsb(9001), 1);  // opened, as the model always answers
    EXPECT_EQ(t.gate->GetRecords(), "");
    EXPECT_EQ(t.gate->ErasureRecords(), -1);
    EXPECT_EQ(t.gate->ErasureSitus(), -1);
    EXPECT_EQ(t.gate->GetTermno(), "");
}

}  // namespace

namespace {

TEST(AppSources, CallerTextIsStoredAsTextAndNothingElseRuns) {
    Terminal log("beatlog");
    ASSERT_EQ(log.gate->OpenUsb(9000), 5);
    EXPECT_EQ(log.gate->SetSitus("EM\r\nT9,O'Neil,1,2,3(1)\r\nT8,x');DELETE FROM TSites;--,1,2,3\r\n"), 2);
    EXPECT_EQ(log.Rows("Beatlog/log.s3db", "select situsname from TSites where situsid>7 order by situsid"),
              (Lines{"O'Neil", "x');DELETE FROM TSites;--"}));
    EXPECT_EQ(log.Rows("Beatlog/log.s3db", "select count(*) from TSites").front(), "6");

    Terminal desk("beatdesk");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    EXPECT_EQ(desk.gate->SetTermno("1';DELETE FROM DATAS;--"), 1);
    EXPECT_EQ(desk.gate->GetTermno(), "1';DELETE FROM DATAS;--");
    EXPECT_EQ(desk.Rows("Beatdesk/DATA.s3db", "select count(*) from DATAS").front(), "3");
}

// A database that cannot be opened gives each method its failure value:
// model 9000's failed deletion (0), model 9001's (-1), the plan's -1.
TEST(AppSources, ACorruptDatabaseGivesTheFailureValues) {
    Terminal log("beatlog");
    ASSERT_EQ(log.gate->OpenUsb(9000), 5);
    log.Spoil("Beatlog/log.s3db");
    EXPECT_EQ(log.gate->GetRecords(), "");
    EXPECT_EQ(log.gate->ErasureRecords(), 0);
    EXPECT_EQ(log.gate->SetSitus("GPS\r\nA01,Gate,116.3,39.9,125(1)\r\n"), 0);
    EXPECT_EQ(log.gate->SetEvents(0, "Fire\r\n"), 0);
    EXPECT_EQ(log.gate->ErasureEvents(), 0);
    EXPECT_EQ(log.gate->SetGuard("1,A\r\n"), 0);
    EXPECT_EQ(log.gate->SetParamter(0, "0,08:00,0,09:00\r\n"), -1);

    Terminal desk("beatdesk");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    desk.Spoil("Beatdesk/DATA.s3db");
    EXPECT_EQ(desk.gate->GetRecords(), "");
    EXPECT_EQ(desk.gate->GetSitus(), "");
    EXPECT_EQ(desk.gate->GetTermno(), "");
    for (long r : {desk.gate->ErasureRecords(), desk.gate->ErasureSitus(), desk.gate->SetSitus("S1,A,1,2,3(1)\r\n"),
                   desk.gate->SetSitus(""), desk.gate->SetEvents(0, "Fire\r\n"), desk.gate->ErasureEvents(),
                   desk.gate->SetGuard("E1,A\r\n"), desk.gate->SetGuard(""), desk.gate->SetTermno("9")}) {
        EXPECT_EQ(r, -1);
    }
}

TEST(AppSources, WithoutTheLibrary) {
    Terminal log("beatlog", "", false);
    EXPECT_EQ(log.gate->OpenUsb(9000), -1);  // and the source is gone again
    EXPECT_EQ(log.gate->ErasureSitus(), -1);

    Terminal desk("beatdesk", "", false);
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    EXPECT_EQ(desk.gate->GetSitus(), "-9000");
    EXPECT_EQ(desk.gate->GetRecords(), "-9000");
    EXPECT_EQ(desk.gate->GetTermno(), "-9000");
    EXPECT_EQ(desk.gate->ErasureRecords(), -9000);
    EXPECT_EQ(desk.gate->SetGuard("E1,A\r\n"), -9000);
}

}  // namespace

namespace {

// Caller text is ANSI, database text UTF-8: names go in converted, the
// 9001 event texts come out converted (characters ANSI lacks become '?').
TEST(AppSources, TextsCrossBetweenTheCodePages) {
    Terminal log("beatlog");
    ASSERT_EQ(log.gate->OpenUsb(9000), 5);
    EXPECT_EQ(log.gate->SetGuard("30,Jos\xE9\r\n"), 1);
    EXPECT_EQ(log.Rows("Beatlog/log.s3db", "select EmployeeName from TEmployees where ID='30'"), (Lines{"Jos\xC3\xA9"}));

    Terminal desk("beatdesk");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    const std::string records = desk.gate->GetRecords();
    EXPECT_NE(records.find("S002\tE01\t12010920\t??\r\n"), std::string::npos) << records;
}

}  // namespace
