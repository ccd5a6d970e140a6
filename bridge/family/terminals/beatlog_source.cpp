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

namespace bridge {

using app_source::AsWrittenWithSixDecimals;
using app_source::Column;
using app_source::Format;
using app_source::kTermnoChars;
using app_source::Transaction;

namespace {

constexpr const char* kBeatlogProgram = "Beatlog\\Beatlog.exe";
constexpr const char* kBeatlogDatabase = "Beatlog\\log.s3db";
constexpr const char* kBeatlogSites = "Beatlog\\gsitedb.s3db";
constexpr const char* kBeatlogTermno = "Beatlog\\tno";
constexpr int kBeatlogEventsAtMost = 32;
constexpr const char* kBeatlogNoTermno = "0000:00000000000";
// What an operation gives when its database cannot be opened or its
// transaction cannot commit: the value of the model's failed deletions.
constexpr long kBeatlogFailed = 0;
constexpr long kPlanFailed = -1;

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
    std::string text;
    if (!rows) return text;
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
    return text;
}

long BeatlogSource::DeleteRecords() {
    Database db = OpenDatabase(kBeatlogDatabase);
    return db.Exec("delete from TRecords") ? 1 : 0;
}

std::string BeatlogSource::ExportSites() {
    Database db = OpenDatabase(kBeatlogSites);
    std::string text;
    if (const auto gps = db.Query("select [Lng],[Lat],[GTime] from GSITES;")) {
        for (const SqlRow& row : *gps) {
            const Stamp t = ParseStamp(Column(row, 2));
            text += Format("GPS:FFFF,%s,%s,%02d%02d%02d%02d%02d\r\n", Column(row, 0).c_str(), Column(row, 1).c_str(),
                           t.month, t.day, t.hour, t.minute, t.second);
        }
    }
    if (const auto tags = db.Query("select [TagID],[ReadTime] from RFIDSITE;")) {
        for (const SqlRow& row : *tags) {
            const Stamp t = ParseStamp(Column(row, 1));
            text += Format("EM:%s,0,0,%02d%02d%02d%02d%02d\r\n", Column(row, 0).c_str(), t.month, t.day, t.hour,
                           t.minute, t.second);
        }
    }
    return text;
}

long BeatlogSource::DeleteSites() {
    Database db = OpenDatabase(kBeatlogSites);
    const bool gps = db.Exec("delete from GSITES");
    const bool tags = db.Exec("delete from RFIDSITE");
    return gps || tags ? 1 : 0;
}

long BeatlogSource::SetSites(const std::string& text) {
    const bool tags = text.rfind("EM", 0) == 0;
    if (text.size() < 2 || (!tags && text.rfind("GPS", 0) != 0)) return -1005;
    const int style = tags ? 1 : 0;
    Database db = OpenDatabase(kBeatlogDatabase);
    if (text.size() <= 5) return db.Run("DELETE FROM [TSites] WHERE styleid=?", {style}) ? 1 : kBeatlogFailed;
    if (!db.Open()) return kBeatlogFailed;

    int n = 0;
    if (const auto rows = db.Query("select MAX(situsid) from TSites;"); rows && !rows->empty()) {
        n = LeadingInt(Column(rows->front(), 0));
    }
    std::vector<std::string_view> lines = Entries(text);
    long processed = 0;
    Transaction transaction(db);
    for (size_t i = 1; i < lines.size(); ++i) {  // the first line is the header
        if (IsBlank(lines[i])) continue;
        const std::optional<SiteEntry> site = ParseSite(lines[i]);
        if (!site) continue;
        ++n;
        // Only the rows that went in are counted.
        processed += db.Run("INSERT INTO TSites([situsid],[lineid],[situscode],[situsname],[styleid],[longitude],"
                            "[latitude],[nextdistance])VALUES(?,0,?,?,?,?,?,?)",
                            {n, ToUtf8(site->code), ToUtf8(site->name), style,
                             AsWrittenWithSixDecimals(site->longitude), AsWrittenWithSixDecimals(site->latitude),
                             AsWrittenWithSixDecimals(site->distance * 0.1)});
    }
    return transaction.Commit() ? processed : kBeatlogFailed;
}

long BeatlogSource::ReplaceEvents(long eventType, const std::string& text) {
    Database db = OpenDatabase(kBeatlogDatabase);
    if (!db.Open()) return kBeatlogFailed;
    const int type = static_cast<int>(eventType);
    {
        Transaction transaction(db);
        db.Run("DELETE FROM TEvents WHERE EventType=?", {type});
        if (!transaction.Commit()) return kBeatlogFailed;
    }
    if (text.empty()) return 1;
    int id = 0;
    int inserted = 0;
    Transaction transaction(db);
    for (std::string_view line : Entries(text)) {
        if (id == kBeatlogEventsAtMost) break;
        const std::optional<std::string> name = ParseEvent(line);
        if (!name) continue;
        ++id;
        inserted += db.Run("INSERT INTO TEvents([ID],[EventType],[EventName],[Selected])VALUES(?,?,?,0)",
                           {id, type, ToUtf8(*name)});
    }
    return transaction.Commit() ? inserted + 1 : kBeatlogFailed;
}

long BeatlogSource::SetGuards(const std::string& text) {
    Database db = OpenDatabase(kBeatlogDatabase);
    if (text.size() < 2) return db.Exec("delete from TEmployees") ? 1 : kBeatlogFailed;
    if (!db.Open()) return kBeatlogFailed;
    Transaction transaction(db);
    for (std::string_view line : Entries(text)) {
        if (IsBlank(line)) continue;
        if (const auto guard = ParseGuard(line, 15)) {
            db.Run("INSERT INTO [TEmployees]([ID],[EmployeeName])VALUES(?,?)",
                   {ToUtf8(guard->first), ToUtf8(guard->second)});
        }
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

long BeatlogSource::ReplacePlan(const std::string& text) {
    Database db = OpenDatabase(kBeatlogDatabase);
    if (!db.Open()) return kPlanFailed;
    db.Exec("CREATE TABLE IF NOT EXISTS [Plan] ([ID] INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT,[BeginTime] "
            "NVARCHAR(5)  NULL, [IsNextDay1] INTEGER DEFAULT '0' NULL,[EndTime] NVARCHAR(5)  NULL,[IsNextDay2] "
            "INTEGER DEFAULT '0' NULL)");
    if (!db.Exec("DELETE FROM Plan")) return kPlanFailed;
    Transaction transaction(db);
    for (std::string_view line : Entries(text)) {
        if (IsBlank(line)) continue;
        if (const auto plan = ParsePlan(line)) {
            db.Run("INSERT INTO [Plan]([BeginTime],[IsNextDay1],[EndTime],[IsNextDay2])VALUES(?,?,?,?)",
                   {plan->begin, plan->nextDay1, plan->end, plan->nextDay2});
        }
    }
    return transaction.Commit() ? 1 : kPlanFailed;
}

}  // namespace bridge
