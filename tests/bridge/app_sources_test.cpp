// Models 9000 and 9001 through the bridge object, against real database
// files on a directory that stands for the terminal's removable drive
// (scripts/make_terminal_drive.py lays it out), with the system's SQLite
// and the system's code pages: the process's LC_CTYPE is the bridge's ANSI
// code page, C.UTF-8 unless a test chooses zh_CN.GBK.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "bridge/family/terminals/sqlite_database.h"
#include "bridge/tgate.h"
#include "platform/fake_clock.h"
#include "platform/posix/posix_platform.h"
#include "tests/bridge/scripted_serial.h"

namespace {

namespace fs = std::filesystem;

// LC_CTYPE set for the life of the object (the test command installs zh_CN.GBK).
class CharacterSet {
public:
    explicit CharacterSet(const char* locale) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        if (std::setlocale(LC_CTYPE, locale) == nullptr) {
            ADD_FAILURE() << "locale " << locale << " is not installed (bash scripts/test.sh installs it)";
        }
    }
    ~CharacterSet() { std::setlocale(LC_CTYPE, previous_.c_str()); }

private:
    std::string previous_;
};

// The sample drive of each application, made once per test program and copied for every terminal.
fs::path SampleDrive(const std::string& app, const std::string& options) {
    static std::map<std::string, fs::path> made;
    const std::string key = app + " " + options;
    if (auto found = made.find(key); found != made.end()) return found->second;
    const fs::path dir = fs::temp_directory_path() /
                         ("ykt-terminal-sample-" + std::to_string(::getpid()) + "-" + std::to_string(made.size()));
    fs::remove_all(dir);
    const std::string command = "python3 " YKT_SOURCE_DIR "/scripts/make_terminal_drive.py '" + dir.string() +
                                "' --app " + app + " " + options;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    static struct Cleanup {
        ~Cleanup() {
            for (const auto& [key, dir] : made) fs::remove_all(dir);
        }
    } cleanup;
    return made.emplace(key, dir).first->second;
}

// A terminal's drive in a fresh temporary directory, and a bridge object that finds it.
class Terminal {
public:
    explicit Terminal(const std::string& app, const std::string& options = "", bool withLibrary = true,
                      const char* locale = "C.UTF-8")
        : characterSet_(locale),
          dir_(fs::temp_directory_path() / ("ykt-terminal-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))),
          serial_(script_, clock_),
          drives_(dir_.string(), "/dev/null") {
        fs::remove_all(dir_);
        fs::copy(SampleDrive(app, options), dir_, fs::copy_options::recursive);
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
    // Runs statements on a database of the drive, as another program would.
    void Exec(const std::string& file, const std::string& sql) {
        bridge::Database db(sqlite_.get(), (dir_ / file).string());
        EXPECT_TRUE(db.Exec(sql)) << sql;
    }
    // Every table of a database with all its rows, for "nothing changed".
    std::string Dump(const std::string& file) {
        std::string dump;
        for (const std::string& table : Rows(file, "select name from sqlite_master where type='table' order by name")) {
            dump += "[" + table + "]\n";
            for (const std::string& row : Rows(file, "select * from [" + table + "] order by rowid")) dump += row + "\n";
        }
        return dump;
    }
    // A second connection, for locks held by another program.
    std::unique_ptr<bridge::Database> Connect(const std::string& file) {
        return std::make_unique<bridge::Database>(sqlite_.get(), (dir_ / file).string());
    }
    fs::path Path(const std::string& file) const { return dir_ / file; }
    void Remove(const std::string& file) { fs::remove(dir_ / file); }
    void RemoveAll() { fs::remove_all(dir_); }
    // Replaces a file with bytes that are not a database.
    void Spoil(const std::string& file) { std::ofstream(dir_ / file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }
    // Marks a database as one this SQLite may read but not write (a write
    // version above 2 in its header): read-only even for root.
    void MakeReadOnly(const std::string& file) {
        std::fstream f(dir_ / file, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(18);
        f.put(3);
    }
    const std::vector<uint32_t>& Sleeps() const { return clock_.Sleeps(); }
    void ClearSleeps() { clock_.ClearSleeps(); }

    std::unique_ptr<bridge::Tgate> gate;

private:
    static inline int count_ = 0;
    CharacterSet characterSet_;
    fs::path dir_;
    platform::FakeClock clock_;
    testing_support::PortScript script_;
    testing_support::ScriptedSerialSystem serial_;
    platform::FixedLocale locale_{0x0409};
    platform::PosixDrives drives_;
    platform::PosixLibraryLoader libraries_;
    platform::PosixTextCodePages codePages_;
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
    EXPECT_EQ(t.gate->GetRecords(), "readerror");
    EXPECT_EQ(t.gate->ErasureRecords(), 0);
    EXPECT_EQ(t.gate->SetSitus("GPS\r\n"), 0);
    // and no empty database appeared in its place
    EXPECT_EQ(t.Rows("Beatlog/log.s3db", "select 1"), (Lines{"query failed"}));
    EXPECT_EQ(t.gate->CloseUsb(), 1);
    EXPECT_EQ(t.gate->GetRecords(), "");  // no source: the result is left as it was
}

TEST(BeatdeskSource, RecordAndCodeExports) {
    Terminal t("beatdesk");
    ASSERT_EQ(t.gate->OpenUsb(9001), 1);
    const std::string records = t.gate->GetRecords();
    std::string expected = "S001\tE01\t12010905\tNormal\r\nS002\tE01\t12010920\t漏水\r\nS003\tE02\t12021400\t";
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
    EXPECT_EQ(t.gate->GetRecords(), "readerror");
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
    EXPECT_EQ(log.gate->GetRecords(), "readerror");
    EXPECT_EQ(log.gate->ErasureRecords(), 0);
    EXPECT_EQ(log.gate->SetSitus("GPS\r\nA01,Gate,116.3,39.9,125(1)\r\n"), 0);
    EXPECT_EQ(log.gate->SetEvents(0, "Fire\r\n"), 0);
    EXPECT_EQ(log.gate->ErasureEvents(), 0);
    EXPECT_EQ(log.gate->SetGuard("1,A\r\n"), 0);
    EXPECT_EQ(log.gate->SetParamter(0, "0,08:00,0,09:00\r\n"), -1);

    Terminal desk("beatdesk");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    desk.Spoil("Beatdesk/DATA.s3db");
    EXPECT_EQ(desk.gate->GetRecords(), "readerror");
    EXPECT_EQ(desk.gate->GetSitus(), "error");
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
    EXPECT_EQ(desk.gate->GetRecords(), "readerror");  // not a record line
    EXPECT_EQ(desk.gate->GetTermno(), "");
    EXPECT_EQ(desk.gate->ErasureRecords(), -9000);
    EXPECT_EQ(desk.gate->SetGuard("E1,A\r\n"), -9000);
}

}  // namespace

namespace {

// GBK bytes of the texts below, written out so that the expected values do
// not come from the conversions under test.
constexpr const char* kZhangSanGbk = "\xD5\xC5\xC8\xFD";      // 张三
constexpr const char* kLeakGbk = "\xC2\xA9\xCB\xAE";          // 漏水
constexpr const char* kMissedCheckGbk = "\xC2\xA9\xBC\xEC";   // 漏检
constexpr const char* kStationGbk = "\xD5\xBE\xB5\xE3";       // 站点
constexpr const char* kNumberGbk = "\xB1\xE0\xBA\xC5";        // 编号
constexpr const char* kMatterGbk = "\xCA\xC2";                // 事

// With GBK as the code page: caller text is stored as UTF-8, database text
// comes back as GBK.
TEST(AppSources, ChineseTextCrossesBetweenGbkAndTheDatabases) {
    Terminal log("beatlog", "", true, "zh_CN.GBK");
    ASSERT_EQ(log.gate->OpenUsb(9000), 5);
    EXPECT_EQ(log.gate->SetGuard(std::string("G77,") + kZhangSanGbk + "\r\n"), 1);
    EXPECT_EQ(log.Rows("Beatlog/log.s3db", "select EmployeeName from TEmployees where ID='G77'"), (Lines{"张三"}));
    EXPECT_EQ(log.gate->SetEvents(3, std::string(kMissedCheckGbk) + "\r\n"), 2);
    EXPECT_EQ(log.Rows("Beatlog/log.s3db", "select EventName from TEvents where EventType=3"), (Lines{"漏检"}));
    EXPECT_EQ(log.gate->SetSitus(std::string("GPS\r\nA09,") + kStationGbk + ",1,2,3(1)\r\n"), 1);
    EXPECT_EQ(log.Rows("Beatlog/log.s3db", "select situsname from TSites where situscode='A09'"), (Lines{"站点"}));
    log.Exec("Beatlog/log.s3db", "update TRecords set Situscode='站点' where recordsid=2");
    EXPECT_NE(log.gate->GetRecords().find(std::string("0,7,") + kStationGbk + ",0,0,20130507083000,(1.2)\r\n"),
              std::string::npos);
    log.Exec("Beatlog/gsitedb.s3db", "update RFIDSITE set TagID='编号'");
    EXPECT_NE(log.gate->GetSitus().find(std::string("EM:") + kNumberGbk + ",0,0,"), std::string::npos);

    Terminal desk("beatdesk", "", true, "zh_CN.GBK");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    EXPECT_NE(desk.gate->GetRecords().find(std::string("S002\tE01\t12010920\t") + kLeakGbk + "\r\n"), std::string::npos);
    EXPECT_EQ(desk.gate->SetSitus(std::string("S9,") + kStationGbk + ",1,2,3(" + kMatterGbk + ")\r\n"), 1);
    EXPECT_EQ(desk.Rows("Beatdesk/DATA.s3db", "select SiteName, Events from SITES where SiteCode='S9'"),
              (Lines{"站点|事"}));
    EXPECT_EQ(desk.gate->SetTermno(kNumberGbk), 1);
    EXPECT_EQ(desk.Rows("Beatdesk/DATA.s3db", "select EquipmentCode from PARAMETERS"), (Lines{"编号"}));
    EXPECT_EQ(desk.gate->GetTermno(), kNumberGbk);
    desk.Exec("Beatdesk/DATA.s3db", "update NEWCODE set Code='编号' where Code='00A1B2C3D4'");
    EXPECT_EQ(desk.gate->GetSitus(), std::string(kNumberGbk) + "\r\n00FFEE0011\r\n");
}

// A character the caller's code page lacks fails the call instead of
// arriving as '?'; so does caller text that is not text of its code page.
TEST(AppSources, TextThatCannotBeRepresentedFailsTheCall) {
    Terminal desk("beatdesk", "", true, "zh_CN.GBK");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    const std::string data = "Beatdesk/DATA.s3db";
    desk.Exec(data, "update DATAS set Event='한' where ID=2");
    EXPECT_EQ(desk.gate->GetRecords(), "readerror");
    desk.Exec(data, "update NEWCODE set Code='한' where Code='00A1B2C3D4'");
    EXPECT_EQ(desk.gate->GetSitus(), "error");
    desk.Exec(data, "update PARAMETERS set EquipmentCode='한'");
    EXPECT_EQ(desk.gate->GetTermno(), "");

    const std::string before = desk.Dump(data);
    // A lead byte without its trail byte is no GBK character.
    EXPECT_EQ(desk.gate->SetGuard("E9,\x81\r\n"), -1006);
    EXPECT_EQ(desk.gate->SetSitus("S9,A\x81,1,2,3\r\n"), -1006);
    EXPECT_EQ(desk.gate->SetEvents(0, "\x81\r\n"), -1006);
    EXPECT_EQ(desk.gate->SetTermno("12\x81"), -1006);
    EXPECT_EQ(desk.Dump(data), before);

    Terminal log("beatlog", "", true, "zh_CN.GBK");
    ASSERT_EQ(log.gate->OpenUsb(9000), 5);
    log.Exec("Beatlog/log.s3db", "update TRecords set HumanID='한' where recordsid=2");
    EXPECT_EQ(log.gate->GetRecords(), "readerror");
    log.Exec("Beatlog/gsitedb.s3db", "update GSITES set Lng='한'");
    EXPECT_EQ(log.gate->GetSitus(), "error");
}

// A long event is cut to 1023 bytes of the caller's code page on a character
// boundary: no half character swallows the line end.
TEST(AppSources, LongEventsAreCutOnACharacterBoundary) {
    Terminal desk("beatdesk", "", true, "zh_CN.GBK");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    std::string longEvent;
    for (int i = 0; i < 600; ++i) longEvent += "事";
    desk.Exec("Beatdesk/DATA.s3db", "update DATAS set Event='" + longEvent + "' where ID=2");
    std::string cut;
    for (int i = 0; i < 511; ++i) cut += kMatterGbk;  // 1022 bytes: a 512th character would need 1024
    const std::string records = desk.gate->GetRecords();
    EXPECT_NE(records.find("S002\tE01\t12010920\t" + cut + "\r\nS003\t"), std::string::npos);
}

// Each way a database can fail, for each operation that reads or changes
// it: the operation gives its failure value and the database stays as it
// was. Writes wait for a lock held by another program (on the injected
// clock) and then give up.
enum class Fault { WriteLock, ExclusiveLock, ReadOnly, MissingTable, Corrupt, DriveRemoved };

struct DatabaseOperation {
    const char* app;
    long model;
    const char* name;
    const char* file;
    std::vector<const char*> tables;  // what MissingTable drops
    bool writes;
    std::function<std::string(bridge::Tgate&)> call;
    std::string failure;
};

std::string Long(long value) { return std::to_string(value); }

const std::vector<DatabaseOperation>& DatabaseOperations() {
    static const std::vector<DatabaseOperation> operations = {
        {"beatlog", 9000, "GetRecords", "Beatlog/log.s3db", {"TRecords"}, false,
         [](bridge::Tgate& g) { return g.GetRecords(); }, "readerror"},
        {"beatlog", 9000, "ErasureRecords", "Beatlog/log.s3db", {"TRecords"}, true,
         [](bridge::Tgate& g) { return Long(g.ErasureRecords()); }, "0"},
        {"beatlog", 9000, "GetSitus", "Beatlog/gsitedb.s3db", {"GSITES", "RFIDSITE"}, false,
         [](bridge::Tgate& g) { return g.GetSitus(); }, "error"},
        {"beatlog", 9000, "ErasureSitus", "Beatlog/gsitedb.s3db", {"GSITES", "RFIDSITE"}, true,
         [](bridge::Tgate& g) { return Long(g.ErasureSitus()); }, "0"},
        {"beatlog", 9000, "SetSitus (delete)", "Beatlog/log.s3db", {"TSites"}, true,
         [](bridge::Tgate& g) { return Long(g.SetSitus("GPS\r\n")); }, "0"},
        {"beatlog", 9000, "SetSitus (import)", "Beatlog/log.s3db", {"TSites"}, true,
         [](bridge::Tgate& g) { return Long(g.SetSitus("GPS\r\nA01,Gate,1,2,3(1)\r\nA02,Hall,1,2,3\r\n")); }, "0"},
        {"beatlog", 9000, "SetEvents", "Beatlog/log.s3db", {"TEvents"}, true,
         [](bridge::Tgate& g) { return Long(g.SetEvents(0, "Fire\r\nSmoke\r\n")); }, "0"},
        {"beatlog", 9000, "ErasureEvents", "Beatlog/log.s3db", {"TEvents"}, true,
         [](bridge::Tgate& g) { return Long(g.ErasureEvents()); }, "0"},
        {"beatlog", 9000, "SetGuard (import)", "Beatlog/log.s3db", {"TEmployees"}, true,
         [](bridge::Tgate& g) { return Long(g.SetGuard("G1,A\r\nG2,B\r\n")); }, "0"},
        {"beatlog", 9000, "SetGuard (delete)", "Beatlog/log.s3db", {"TEmployees"}, true,
         [](bridge::Tgate& g) { return Long(g.SetGuard("")); }, "0"},
        {"beatlog", 9000, "SetParamter", "Beatlog/log.s3db", {}, true,
         [](bridge::Tgate& g) { return Long(g.SetParamter(0, "0,08:00,0,09:00\r\n")); }, "-1"},
        {"beatdesk", 9001, "GetRecords", "Beatdesk/DATA.s3db", {"DATAS"}, false,
         [](bridge::Tgate& g) { return g.GetRecords(); }, "readerror"},
        {"beatdesk", 9001, "ErasureRecords", "Beatdesk/DATA.s3db", {"DATAS"}, true,
         [](bridge::Tgate& g) { return Long(g.ErasureRecords()); }, "-1"},
        {"beatdesk", 9001, "GetSitus", "Beatdesk/DATA.s3db", {"NEWCODE"}, false,
         [](bridge::Tgate& g) { return g.GetSitus(); }, "error"},
        {"beatdesk", 9001, "ErasureSitus", "Beatdesk/DATA.s3db", {"NEWCODE"}, true,
         [](bridge::Tgate& g) { return Long(g.ErasureSitus()); }, "-1"},
        {"beatdesk", 9001, "SetSitus (import)", "Beatdesk/DATA.s3db", {"SITES"}, true,
         [](bridge::Tgate& g) { return Long(g.SetSitus("S1,A,1,2,3(1)\r\nS2,B,1,2,3\r\n")); }, "-1"},
        {"beatdesk", 9001, "SetSitus (delete)", "Beatdesk/DATA.s3db", {"SITES"}, true,
         [](bridge::Tgate& g) { return Long(g.SetSitus("")); }, "-1"},
        {"beatdesk", 9001, "SetEvents", "Beatdesk/DATA.s3db", {"EVENTS"}, true,
         [](bridge::Tgate& g) { return Long(g.SetEvents(0, "Fire\r\nSmoke\r\n")); }, "-1"},
        {"beatdesk", 9001, "ErasureEvents", "Beatdesk/DATA.s3db", {"EVENTS"}, true,
         [](bridge::Tgate& g) { return Long(g.ErasureEvents()); }, "-1"},
        {"beatdesk", 9001, "SetGuard (import)", "Beatdesk/DATA.s3db", {"EMPLOYEES"}, true,
         [](bridge::Tgate& g) { return Long(g.SetGuard("E1,A\r\nE2,B\r\n")); }, "-1"},
        {"beatdesk", 9001, "SetGuard (delete)", "Beatdesk/DATA.s3db", {"EMPLOYEES"}, true,
         [](bridge::Tgate& g) { return Long(g.SetGuard("x")); }, "-1"},
        {"beatdesk", 9001, "GetTermno", "Beatdesk/DATA.s3db", {"PARAMETERS"}, false,
         [](bridge::Tgate& g) { return g.GetTermno(); }, ""},
        {"beatdesk", 9001, "SetTermno", "Beatdesk/DATA.s3db", {"PARAMETERS"}, true,
         [](bridge::Tgate& g) { return Long(g.SetTermno("9")); }, "-1"},
    };
    return operations;
}

TEST(AppSources, EveryDatabaseFailureGivesAFailureAndChangesNothing) {
    const std::vector<std::pair<Fault, const char*>> faults = {
        {Fault::WriteLock, "another program holds a write lock"},
        {Fault::ExclusiveLock, "another program holds an exclusive lock"},
        {Fault::ReadOnly, "read-only database"},
        {Fault::MissingTable, "table missing"},
        {Fault::Corrupt, "not a database"},
        {Fault::DriveRemoved, "drive removed"},
    };
    for (const auto& [fault, faultName] : faults) {
        for (const DatabaseOperation& op : DatabaseOperations()) {
            // A write lock still lets readers read; read-only files too; the plan table is made when missing.
            if (!op.writes && (fault == Fault::WriteLock || fault == Fault::ReadOnly)) continue;
            if (fault == Fault::MissingTable && op.tables.empty()) continue;
            SCOPED_TRACE(std::string(op.name) + " of model " + std::to_string(op.model) + ", " + faultName);
            Terminal t(op.app);
            ASSERT_GT(t.gate->OpenUsb(op.model), 0);
            std::unique_ptr<bridge::Database> holder;
            // Taken before a lock, which would keep this reader out too.
            std::string before = t.Dump(op.file);
            switch (fault) {
                case Fault::WriteLock:
                case Fault::ExclusiveLock:
                    holder = t.Connect(op.file);
                    ASSERT_TRUE(holder->Exec(fault == Fault::WriteLock ? "BEGIN IMMEDIATE;" : "BEGIN EXCLUSIVE;"));
                    break;
                case Fault::ReadOnly: t.MakeReadOnly(op.file); break;
                case Fault::MissingTable:
                    for (const char* table : op.tables) t.Exec(op.file, std::string("DROP TABLE ") + table);
                    break;
                case Fault::Corrupt: t.Spoil(op.file); break;
                case Fault::DriveRemoved: t.RemoveAll(); break;
            }
            if (fault != Fault::WriteLock && fault != Fault::ExclusiveLock) {
                before = fault == Fault::DriveRemoved ? "" : t.Dump(op.file);
            }
            EXPECT_EQ(op.call(*t.gate), op.failure);
            holder.reset();  // the other program ends its transaction without a change
            EXPECT_EQ(fault == Fault::DriveRemoved ? "" : t.Dump(op.file), before);
            if (fault == Fault::DriveRemoved) {
                EXPECT_FALSE(fs::exists(t.Path(op.file)));
            }
        }
    }
}

TEST(AppSources, ALockedDatabaseIsWaitedForThenRefused) {
    Terminal t("beatdesk");
    ASSERT_EQ(t.gate->OpenUsb(9001), 1);
    auto holder = t.Connect("Beatdesk/DATA.s3db");
    ASSERT_TRUE(holder->Exec("BEGIN IMMEDIATE;"));
    t.ClearSleeps();
    EXPECT_EQ(t.gate->SetTermno("77"), -1);
    uint32_t waited = 0;
    for (uint32_t ms : t.Sleeps()) waited += ms;
    EXPECT_EQ(waited, bridge::Database::kBusyWaitMs);  // in steps, on the injected clock
    EXPECT_EQ(t.Sleeps().front(), bridge::Database::kBusyStepMs);
    EXPECT_EQ(t.gate->GetTermno(), "000123");  // a reader is not kept out by a write lock

    holder.reset();
    EXPECT_EQ(t.gate->SetTermno("77"), 1);
    EXPECT_EQ(t.gate->GetTermno(), "77");
}

// A statement that fails halfway (here a trigger of the application's own
// refuses one row) takes the whole call back, the deletion before it too.
TEST(AppSources, AStatementFailingHalfwayTakesTheWholeCallBack) {
    Terminal log("beatlog");
    ASSERT_EQ(log.gate->OpenUsb(9000), 5);
    const std::string db = "Beatlog/log.s3db";
    for (const char* table : {"TEvents", "TEmployees", "TSites", "Plan"}) {
        if (std::string(table) == "Plan") {
            ASSERT_EQ(log.gate->SetParamter(0, "0,07:00,0,08:00\r\n"), 1);
            log.Exec(db, "CREATE TRIGGER refuse_plan BEFORE INSERT ON Plan WHEN NEW.BeginTime='BAD' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
            continue;
        }
        const std::string column = table == std::string("TEvents")      ? "EventName"
                                   : table == std::string("TEmployees") ? "EmployeeName"
                                                                       : "situsname";
        log.Exec(db, std::string("CREATE TRIGGER refuse_") + table + " BEFORE INSERT ON " + table + " WHEN NEW." +
                         column + "='BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    const std::string before = log.Dump(db);
    EXPECT_EQ(log.gate->SetEvents(0, "Fire\r\nBAD\r\n"), 0);
    EXPECT_EQ(log.gate->SetGuard("G1,Ann\r\nG2,BAD\r\n"), 0);
    EXPECT_EQ(log.gate->SetSitus("GPS\r\nA01,Gate,1,2,3\r\nA02,BAD,1,2,3\r\n"), 0);
    EXPECT_EQ(log.gate->SetParamter(0, "0,09:00,0,10:00\r\n0,BAD,0,10:00\r\n"), -1);
    EXPECT_EQ(log.Dump(db), before);

    Terminal desk("beatdesk");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    desk.Exec("Beatdesk/DATA.s3db", "CREATE TRIGGER refuse BEFORE INSERT ON EVENTS WHEN NEW.EventName='BAD' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(desk.gate->SetEvents(0, "Fire\r\nBAD\r\n"), -1);
    EXPECT_EQ(desk.Rows("Beatdesk/DATA.s3db", "select EventName from EVENTS order by EventID"), (Lines{"Normal", "Leak"}));
}

TEST(AppSources, SetTermnoNeedsTheParametersRow) {
    Terminal desk("beatdesk", "--empty");
    ASSERT_EQ(desk.gate->OpenUsb(9001), 1);
    EXPECT_EQ(desk.gate->SetTermno("42"), -1);  // nothing to update: not stored
    EXPECT_TRUE(desk.Rows("Beatdesk/DATA.s3db", "select * from PARAMETERS").empty());
    EXPECT_EQ(desk.gate->GetTermno(), "000000");
}

// Entries that do not fit their fields, or are not entries, refuse the whole
// list with -1006 before anything is written; entries at the limits fit.
TEST(AppSources, ListsAreTakenWholeOrRefused) {
    const std::string x15(15, 'x'), x31(31, 'x'), x63(63, 'n'), x127(127, 'e');
    struct Case {
        const char* app;
        long model;
        const char* file;
        std::function<long(bridge::Tgate&)> call;
        long expected;
    };
    const std::vector<Case> cases = {
        // Site codes up to 15 characters, names up to 63, events up to 127, closed.
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetSitus("GPS\r\n" + x15 + "," + x63 + ",1,2,3(" + x127 + ")\r\n"); }, 1},
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetSitus("GPS\r\n" + x15 + "x,Gate,1,2,3\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetSitus("GPS\r\nA01," + x63 + "n,1,2,3\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetSitus("GPS\r\nA01,Gate,1,2,3(" + x127 + "e)\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetSitus("GPS\r\nA01,Gate,1,2,3(1\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetSitus("GPS\r\nA01,Gate,east,2,3\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetSitus("GPS\r\nA01,Gate,1,2,99999999999\r\n"); }, -1006},
        // A good entry before a bad one is not written either.
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetSitus("EM\r\nA01,Gate,1,2,3\r\nA02\r\n"); }, -1006},
        // Guard ids up to 15 characters on model 9000, codes up to 31 on 9001; names up to 63, not empty.
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetGuard(x15 + "," + x63 + "\r\n"); }, 1},
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetGuard(x15 + "x,Ann\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetGuard("G1," + x63 + "n\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetGuard("G1,Ann\r\nG2,\r\n"); }, -1006},
        {"beatdesk", 9001, "Beatdesk/DATA.s3db", [&](bridge::Tgate& g) { return g.SetGuard(x31 + ",Ann\r\n"); }, 1},
        {"beatdesk", 9001, "Beatdesk/DATA.s3db", [&](bridge::Tgate& g) { return g.SetGuard(x31 + "x,Ann\r\n"); }, -1006},
        // Event names up to 12 characters (the first word of the line).
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetEvents(0, "TwelveLetter more\r\n"); }, 2},
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetEvents(0, "ThirteenChars\r\n"); }, -1006},
        {"beatdesk", 9001, "Beatdesk/DATA.s3db", [](bridge::Tgate& g) { return g.SetEvents(0, "Fire\r\nThirteenChars\r\n"); }, -1006},
        {"beatdesk", 9001, "Beatdesk/DATA.s3db", [](bridge::Tgate& g) { return g.SetSitus("S1,A,1,2,3(1\r\n"); }, -1006},
        // Plan times up to 31 characters; terminal numbers up to 31.
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetParamter(0, "0," + x31 + ",0," + x31 + "\r\n"); }, 1},
        {"beatlog", 9000, "Beatlog/log.s3db", [&](bridge::Tgate& g) { return g.SetParamter(0, "0," + x31 + "x,0,09:00\r\n"); }, -1006},
        {"beatlog", 9000, "Beatlog/log.s3db", [](bridge::Tgate& g) { return g.SetParamter(0, "0,08:00\r\n"); }, -1006},
        {"beatdesk", 9001, "Beatdesk/DATA.s3db", [&](bridge::Tgate& g) { return g.SetTermno(x31); }, 1},
        {"beatdesk", 9001, "Beatdesk/DATA.s3db", [&](bridge::Tgate& g) { return g.SetTermno(x31 + "x"); }, -1006},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        Terminal t(cases[i].app);
        ASSERT_GT(t.gate->OpenUsb(cases[i].model), 0);
        const std::string before = t.Dump(cases[i].file);
        EXPECT_EQ(cases[i].call(*t.gate), cases[i].expected);
        if (cases[i].expected < 0) {
            EXPECT_EQ(t.Dump(cases[i].file), before);
        } else {
            EXPECT_NE(t.Dump(cases[i].file), before);
        }
    }
}

}  // namespace
