// Model 9000: the Beatlog application's databases on the terminal's drive.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/family/terminals/app_source_support.h"
#include "bridge/family/terminals/app_sources.h"
#include "bridge/family/terminals/app_texts.h"
#include "bridge/result_codes.h"

namespace bridge {

using app_source::AsWrittenWithSixDecimals;
using app_source::Column;
using app_source::Format;
using app_source::HasTable;
using app_source::HighestId;
using app_source::Inserted;
using app_source::kTermnoChars;
using app_source::Transaction;

namespace {

constexpr const char* kBeatlogProgram = "Beatlog\\Beatlog.exe";
constexpr const char* kBeatlogDatabase = "Beatlog\\log.s3db";
constexpr const char* kBeatlogSites = "Beatlog\\gsitedb.s3db";
constexpr const char* kBeatlogTermno = "Beatlog\\tno";
constexpr size_t kBeatlogEventsAtMost = 32;
constexpr size_t kBeatlogGuardIdChars = 15;
constexpr const char* kBeatlogNoTermno = "0000:00000000000";
// What an operation gives when its database cannot be read or changed: the
// value of the model's failed deletions; the plan's own -1; the texts the
// record and site downloads give for a failure.
constexpr long kBeatlogFailed = 0;
constexpr long kPlanFailed = -1;
constexpr const char* kRecordsFailed = "readerror";
constexpr const char* kSitesFailed = "error";
// The two tables of collected sites; a terminal whose application lacks
// one of them has no sites of that kind.
constexpr const char* kSiteTables[] = {"GSITES", "RFIDSITE"};

}  // namespace

long BeatlogSource::Open() {
    if (!FindAppDrive(kBeatlogProgram)) return kNoDrive;
    sqlite_ = SqliteLibrary::Load(libraries_);
    return sqlite_ ? kOpened : kNoLibrary;
}

std::string BeatlogSource::ExportRecords() {
    Database db = OpenDatabase(kBeatlogDatabase);
    const auto rows = db.Query(
        "select [recordsid],[Equid],[Situscode],[Patroltime],[Events],[EventType],[Longitude],[Latitude],[HumanID] "
        "from TRecords;");
    if (!rows) return kRecordsFailed;
    std::string text;  // UTF-8, as the database holds it
    for (const SqlRow& row : *rows) {
        const Stamp t = ParseStamp(Column(row, 3));
        std::string events = Column(row, 4);
        for (char& c : events) {
            if (c == ',') c = '.';
        }
        const std::string human = Column(row, 8);
        switch (LeadingInt(Column(row, 5))) {
            case 0:
                text += Format("2,%s,FFFF,%s,%s,%04d%02d%02d%02d%02d%02d,()\r\n", human.c_str(), Column(row, 6).c_str(),
                               Column(row, 7).c_str(), t.year, t.month, t.day, t.hour, t.minute, t.second);
                break;
            case 1:
            case 2:
                text += Format("%d,%s,%s,0,0,%04d%02d%02d%02d%02d%02d,(%s)\r\n", LeadingInt(Column(row, 5)) - 1,
                               human.c_str(), Column(row, 2).c_str(), t.year, t.month, t.day, t.hour, t.minute, t.second,
                               events.c_str());
                break;
            default:
                break;  // no line for other kinds
        }
    }
    return ToCaller(text).value_or(kRecordsFailed);
}

long BeatlogSource::DeleteRecords() {
    Database db = OpenDatabase(kBeatlogDatabase);
    return db.Exec("delete from TRecords") ? 1 : kBeatlogFailed;
}

std::string BeatlogSource::ExportSites() {
    Database db = OpenDatabase(kBeatlogSites);
    if (!db.Open()) return kSitesFailed;
    const bool gpsTable = HasTable(db, kSiteTables[0]);
    const bool tagTable = HasTable(db, kSiteTables[1]);
    if (!gpsTable && !tagTable) return kSitesFailed;
    std::string text;  // UTF-8
    if (gpsTable) {
        const auto gps = db.Query("select [Lng],[Lat],[GTime] from GSITES;");
        if (!gps) return kSitesFailed;
        for (const SqlRow& row : *gps) {
            const Stamp t = ParseStamp(Column(row, 2));
            text += Format("GPS:FFFF,%s,%s,%02d%02d%02d%02d%02d\r\n", Column(row, 0).c_str(), Column(row, 1).c_str(),
                           t.month, t.day, t.hour, t.minute, t.second);
        }
    }
    if (tagTable) {
        const auto tags = db.Query("select [TagID],[ReadTime] from RFIDSITE;");
        if (!tags) return kSitesFailed;
        for (const SqlRow& row : *tags) {
            const Stamp t = ParseStamp(Column(row, 1));
            text += Format("EM:%s,0,0,%02d%02d%02d%02d%02d\r\n", Column(row, 0).c_str(), t.month, t.day, t.hour,
                           t.minute, t.second);
        }
    }
    return ToCaller(text).value_or(kSitesFailed);
}

// Both tables cleared in one transaction; a table the application lacks has
// nothing to clear, but at least one must be there.
long BeatlogSource::DeleteSites() {
    Database db = OpenDatabase(kBeatlogSites);
    Transaction transaction(db);
    if (!transaction.Began()) return kBeatlogFailed;
    const bool gpsTable = HasTable(db, kSiteTables[0]);
    const bool tagTable = HasTable(db, kSiteTables[1]);
    if (!gpsTable && !tagTable) return kBeatlogFailed;
    if (gpsTable && !db.Exec("delete from GSITES")) return kBeatlogFailed;
    if (tagTable && !db.Exec("delete from RFIDSITE")) return kBeatlogFailed;
    return transaction.Commit() ? 1 : kBeatlogFailed;
}

long BeatlogSource::SetSites(const std::string& text) {
    const bool tags = text.rfind("EM", 0) == 0;
    if (text.size() < 2 || (!tags && text.rfind("GPS", 0) != 0)) return -1005;
    const int style = tags ? 1 : 0;
    if (text.size() <= 5) {
        Database db = OpenDatabase(kBeatlogDatabase);
        return db.Run("DELETE FROM [TSites] WHERE styleid=?", {style}) ? 1 : kBeatlogFailed;
    }

    std::vector<std::string_view> lines = Entries(text);
    if (!lines.empty()) lines.erase(lines.begin());  // the header
    const auto sites = SiteEntries(lines);
    if (!sites) return kResultOutOfRange;

    Database db = OpenDatabase(kBeatlogDatabase);
    Transaction transaction(db);
    int n = 0;
    if (!transaction.Began() || !HighestId(db, "select MAX(situsid) from TSites;", &n)) return kBeatlogFailed;
    for (const SiteEntry& site : *sites) {
        ++n;
        if (!Inserted(db,
                      "INSERT INTO TSites([situsid],[lineid],[situscode],[situsname],[styleid],[longitude],"
                      "[latitude],[nextdistance])VALUES(?,0,?,?,?,?,?,?)",
                      {n, site.code, site.name, style, AsWrittenWithSixDecimals(site.longitude),
                       AsWrittenWithSixDecimals(site.latitude), AsWrittenWithSixDecimals(site.distance * 0.1)})) {
            return kBeatlogFailed;
        }
    }
    return transaction.Commit() ? static_cast<long>(sites->size()) : kBeatlogFailed;
}

// The deletion and the new names in one transaction: a failure keeps the old names.
long BeatlogSource::ReplaceEvents(long eventType, const std::string& text) {
    const auto names = EventEntries(text, kBeatlogEventsAtMost);
    if (!names) return kResultOutOfRange;
    Database db = OpenDatabase(kBeatlogDatabase);
    const int type = static_cast<int>(eventType);
    Transaction transaction(db);
    if (!transaction.Began() || !db.Run("DELETE FROM TEvents WHERE EventType=?", {type})) return kBeatlogFailed;
    int id = 0;
    for (const std::string& name : *names) {
        ++id;
        if (!Inserted(db, "INSERT INTO TEvents([ID],[EventType],[EventName],[Selected])VALUES(?,?,?,0)",
                      {id, type, name})) {
            return kBeatlogFailed;
        }
    }
    return transaction.Commit() ? id + 1 : kBeatlogFailed;
}

long BeatlogSource::SetGuards(const std::string& text) {
    if (text.size() < 2) {
        Database db = OpenDatabase(kBeatlogDatabase);
        return db.Exec("delete from TEmployees") ? 1 : kBeatlogFailed;
    }
    const auto guards = GuardEntries(text, kBeatlogGuardIdChars);
    if (!guards) return kResultOutOfRange;
    Database db = OpenDatabase(kBeatlogDatabase);
    Transaction transaction(db);
    if (!transaction.Began()) return kBeatlogFailed;
    for (const auto& [id, name] : *guards) {
        if (!Inserted(db, "INSERT INTO [TEmployees]([ID],[EmployeeName])VALUES(?,?)", {id, name})) return kBeatlogFailed;
    }
    return transaction.Commit() ? 1 : kBeatlogFailed;
}

std::string BeatlogSource::Termno() {
    const std::optional<std::string> path =
        drives_ != nullptr && !driveRoot_.empty() ? drives_->FindFile(driveRoot_, kBeatlogTermno) : std::nullopt;
    std::ifstream file;
    if (path) file.open(*path, std::ios::binary);
    if (!file.is_open()) return kBeatlogNoTermno;
    // The first line as a text-mode read gives it: CR LF reads as LF, and the
    // line feed is kept when it fits in the 31 characters.
    std::string line;
    char c;
    while (line.size() < kTermnoChars && file.get(c)) {
        if (c == '\r' && file.peek() == '\n') continue;
        line += c;
        if (c == '\n') break;
    }
    return line;
}

// The table made when missing, the old plan deleted and the new one
// written, all in one transaction.
long BeatlogSource::ReplacePlan(const std::string& text) {
    std::vector<PlanEntry> plan;
    for (std::string_view line : Entries(text)) {
        if (IsBlank(line)) continue;
        std::optional<PlanEntry> entry = ParsePlan(line);
        if (!entry) return kResultOutOfRange;
        const auto begin = ToDatabase(entry->begin);
        const auto end = ToDatabase(entry->end);
        if (!begin || !end) return kResultOutOfRange;
        entry->begin = *begin;
        entry->end = *end;
        plan.push_back(std::move(*entry));
    }
    Database db = OpenDatabase(kBeatlogDatabase);
    Transaction transaction(db);
    if (!transaction.Began() ||
        !db.Exec("CREATE TABLE IF NOT EXISTS [Plan] ([ID] INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT,[BeginTime] "
                 "NVARCHAR(5)  NULL, [IsNextDay1] INTEGER DEFAULT '0' NULL,[EndTime] NVARCHAR(5)  NULL,[IsNextDay2] "
                 "INTEGER DEFAULT '0' NULL)") ||
        !db.Exec("DELETE FROM Plan")) {
        return kPlanFailed;
    }
    for (const PlanEntry& entry : plan) {
        if (!Inserted(db, "INSERT INTO [Plan]([BeginTime],[IsNextDay1],[EndTime],[IsNextDay2])VALUES(?,?,?,?)",
                      {entry.begin, entry.nextDay1, entry.end, entry.nextDay2})) {
            return kPlanFailed;
        }
    }
    return transaction.Commit() ? 1 : kPlanFailed;
}

}  // namespace bridge
