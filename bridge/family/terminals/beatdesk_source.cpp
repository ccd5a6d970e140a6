// Model 9001: the Beatdesk application's database on the terminal's drive.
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

using app_source::Column;
using app_source::Format;
using app_source::kTermnoChars;
using app_source::Transaction;

namespace {

constexpr const char* kBeatdeskProgram = "beatdesk\\Beatdesk.exe";
constexpr const char* kBeatdeskDatabase = "Beatdesk\\DATA.s3db";
constexpr size_t kEventTextBytes = 1023;
constexpr const char* kBeatdeskNoTermno = "000000";
constexpr const char* kNoLibraryText = "-9000";
constexpr long kNoLibrary = -9000;
// What an operation gives when its database cannot be opened or its
// transaction cannot commit: the value of the model's failed deletions.
constexpr long kBeatdeskFailed = -1;

}  // namespace

BeatdeskSource::BeatdeskSource(platform::Drives* drives, platform::LibraryLoader* libraries,
                               platform::TextCodePages* codePages, platform::Clock& clock)
    : AppSource(drives, codePages, clock) {
    sqlite_ = SqliteLibrary::Load(libraries);
}

long BeatdeskSource::Open() {
    FindAppDrive(kBeatdeskProgram);
    return 1;
}

std::string BeatdeskSource::ExportRecords() {
    if (!HasLibrary()) return kNoLibraryText;
    Database db = OpenDatabase(kBeatdeskDatabase);
    const auto rows = db.Query("select [ID],[SiteCode],[EmployeeCode],[ReadDataTime],[Event] from DATAS;");
    std::string text;
    if (!rows) return text;
    for (const SqlRow& row : *rows) {
        const Stamp t = ParseStamp(Column(row, 3));
        const std::string event = ToAnsi(Column(row, 4)).substr(0, kEventTextBytes);
        text += Format("%s\t%s\t%02d%02d%02d%02d\t%s\r\n", Column(row, 1).c_str(), Column(row, 2).c_str(), t.month,
                       t.day, t.hour, t.minute, event.c_str());
    }
    return text;
}

long BeatdeskSource::DeleteRecords() {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    return db.Exec("delete from DATAS") ? 1 : -1;
}

std::string BeatdeskSource::ExportCodes() {
    if (!HasLibrary()) return kNoLibraryText;
    Database db = OpenDatabase(kBeatdeskDatabase);
    std::string text;
    if (const auto rows = db.Query("select [Code],[ReadTime] from [NEWCODE];")) {
        for (const SqlRow& row : *rows) {
            const std::string code = Column(row, 0);
            if (!code.empty()) text += code + "\r\n";
        }
    }
    return text;
}

long BeatdeskSource::DeleteCodes() {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    return db.Exec("delete from NEWCODE;") ? 1 : -1;
}

long BeatdeskSource::SetSites(const std::string& text) {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    if (text.size() <= 1) return db.Exec("DELETE FROM [SITES]") ? 1 : kBeatdeskFailed;
    if (!db.Open()) return kBeatdeskFailed;
    int n = 0;
    if (const auto rows = db.Query("select MAX(SiteID) from SITES;"); rows && !rows->empty()) {
        n = LeadingInt(Column(rows->front(), 0));
    }
    Transaction transaction(db);
    for (std::string_view line : Entries(text)) {
        if (IsBlank(line)) continue;
        const std::optional<SiteEntry> site = ParseSite(line);
        if (!site) continue;
        ++n;
        db.Run("INSERT INTO SITES([SiteID],[SiteName],[SiteCode],[Events])VALUES(?,?,?,?)",
               {n, ToUtf8(site->name), ToUtf8(site->code), ToUtf8(site->events)});
    }
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

long BeatdeskSource::ReplaceEvents(const std::string& text) {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    if (!db.Open()) return kBeatdeskFailed;
    {
        Transaction transaction(db);
        db.Exec("DELETE FROM EVENTS");
        if (!transaction.Commit()) return kBeatdeskFailed;
    }
    if (text.empty()) return 1;
    int i = 0;
    Transaction transaction(db);
    for (std::string_view line : Entries(text)) {
        const std::optional<std::string> name = ParseEvent(line);
        if (!name) continue;
        ++i;
        db.Run("INSERT INTO Events([EventID],[EventName],[EventSN])VALUES(?,?,?)", {i, ToUtf8(*name), i});
    }
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

long BeatdeskSource::SetGuards(const std::string& text) {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    if (text.size() < 2) return db.Exec("delete from EMPLOYEES") ? 1 : kBeatdeskFailed;
    if (!db.Open()) return kBeatdeskFailed;
    Transaction transaction(db);
    for (std::string_view line : Entries(text)) {
        if (IsBlank(line)) continue;
        if (const auto guard = ParseGuard(line, 31)) {
            db.Run("INSERT INTO [EMPLOYEES]([EmployeeCode],[EmployeeName])VALUES(?,?)",
                   {ToUtf8(guard->first), ToUtf8(guard->second)});
        }
    }
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

std::string BeatdeskSource::Termno() {
    if (!HasLibrary()) return kNoLibraryText;
    Database db = OpenDatabase(kBeatdeskDatabase);
    const auto rows = db.Query("SELECT [EquipmentCode] FROM [PARAMETERS];");
    if (!rows) return "";
    const std::string code = rows->empty() ? "" : Column(rows->front(), 0);
    return code.empty() ? kBeatdeskNoTermno : code.substr(0, kTermnoChars);
}

long BeatdeskSource::SetTermno(const std::string& termno) {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    if (!db.Open()) return kBeatdeskFailed;
    Transaction transaction(db);
    if (!db.Run("UPDATE [PARAMETERS] SET [EquipmentCode]=?", {ToUtf8(termno)})) return kBeatdeskFailed;
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

}  // namespace bridge
