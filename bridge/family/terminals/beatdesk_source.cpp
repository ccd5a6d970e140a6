// Model 9001: the Beatdesk application's database on the terminal's drive.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/family/terminals/app_source_support.h"
#include "bridge/family/terminals/app_sources.h"
#include "bridge/ansi_text.h"
#include "bridge/family/terminals/app_texts.h"
#include "bridge/result_codes.h"

namespace bridge {

using app_source::Column;
using app_source::Format;
using app_source::HighestId;
using app_source::Inserted;
using app_source::kTermnoChars;
using app_source::Transaction;

namespace {

constexpr const char* kBeatdeskProgram = "beatdesk\\Beatdesk.exe";
constexpr const char* kBeatdeskDatabase = "Beatdesk\\DATA.s3db";
constexpr size_t kEventTextBytes = 1023;
constexpr size_t kBeatdeskGuardCodeChars = 31;
constexpr size_t kNoLimit = static_cast<size_t>(-1);
constexpr const char* kBeatdeskNoTermno = "000000";
constexpr const char* kNoLibraryText = "-9000";
constexpr long kNoLibrary = -9000;
// What an operation gives when its database cannot be read or changed: the
// value of the model's failed deletions, and the failure texts of the
// record download, the code download and the terminal number.
constexpr long kBeatdeskFailed = -1;
constexpr const char* kRecordsFailed = "readerror";
constexpr const char* kCodesFailed = "error";
constexpr const char* kTermnoFailed = "";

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
    if (!HasLibrary()) return kRecordsFailed;
    Database db = OpenDatabase(kBeatdeskDatabase);
    const auto rows = db.Query("select [ID],[SiteCode],[EmployeeCode],[ReadDataTime],[Event] from DATAS;");
    if (!rows) return kRecordsFailed;
    std::string text;
    for (const SqlRow& row : *rows) {
        const Stamp t = ParseStamp(Column(row, 3));
        const auto site = ToCaller(Column(row, 1));
        const auto employee = ToCaller(Column(row, 2));
        const auto event = ToCaller(Column(row, 4));
        if (!site || !employee || !event) return kRecordsFailed;
        // Cut on a character boundary, so that the line still ends with its CR LF.
        text += Format("%s\t%s\t%02d%02d%02d%02d\t%s\r\n", site->c_str(), employee->c_str(), t.month, t.day, t.hour,
                       t.minute, CutAtCharacter(*event, kEventTextBytes, codePages_).c_str());
    }
    return text;
}

long BeatdeskSource::DeleteRecords() {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    return db.Exec("delete from DATAS") ? 1 : kBeatdeskFailed;
}

std::string BeatdeskSource::ExportCodes() {
    if (!HasLibrary()) return kNoLibraryText;
    Database db = OpenDatabase(kBeatdeskDatabase);
    const auto rows = db.Query("select [Code],[ReadTime] from [NEWCODE];");
    if (!rows) return kCodesFailed;
    std::string text;  // UTF-8
    for (const SqlRow& row : *rows) {
        const std::string code = Column(row, 0);
        if (!code.empty()) text += code + "\r\n";
    }
    return ToCaller(text).value_or(kCodesFailed);
}

long BeatdeskSource::DeleteCodes() {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    return db.Exec("delete from NEWCODE;") ? 1 : kBeatdeskFailed;
}

long BeatdeskSource::SetSites(const std::string& text) {
    if (!HasLibrary()) return kNoLibrary;
    if (text.size() <= 1) {
        Database db = OpenDatabase(kBeatdeskDatabase);
        return db.Exec("DELETE FROM [SITES]") ? 1 : kBeatdeskFailed;
    }
    const auto sites = SiteEntries(Entries(text));
    if (!sites) return kResultOutOfRange;
    Database db = OpenDatabase(kBeatdeskDatabase);
    Transaction transaction(db);
    int n = 0;
    if (!transaction.Began() || !HighestId(db, "select MAX(SiteID) from SITES;", &n)) return kBeatdeskFailed;
    for (const SiteEntry& site : *sites) {
        ++n;
        if (!Inserted(db, "INSERT INTO SITES([SiteID],[SiteName],[SiteCode],[Events])VALUES(?,?,?,?)",
                      {n, site.name, site.code, site.events})) {
            return kBeatdeskFailed;
        }
    }
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

// The deletion and the new names in one transaction: a failure keeps the old names.
long BeatdeskSource::ReplaceEvents(const std::string& text) {
    if (!HasLibrary()) return kNoLibrary;
    const auto names = EventEntries(text, kNoLimit);
    if (!names) return kResultOutOfRange;
    Database db = OpenDatabase(kBeatdeskDatabase);
    Transaction transaction(db);
    if (!transaction.Began() || !db.Exec("DELETE FROM EVENTS")) return kBeatdeskFailed;
    int i = 0;
    for (const std::string& name : *names) {
        ++i;
        if (!Inserted(db, "INSERT INTO Events([EventID],[EventName],[EventSN])VALUES(?,?,?)", {i, name, i})) {
            return kBeatdeskFailed;
        }
    }
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

long BeatdeskSource::SetGuards(const std::string& text) {
    if (!HasLibrary()) return kNoLibrary;
    if (text.size() < 2) {
        Database db = OpenDatabase(kBeatdeskDatabase);
        return db.Exec("delete from EMPLOYEES") ? 1 : kBeatdeskFailed;
    }
    const auto guards = GuardEntries(text, kBeatdeskGuardCodeChars);
    if (!guards) return kResultOutOfRange;
    Database db = OpenDatabase(kBeatdeskDatabase);
    Transaction transaction(db);
    if (!transaction.Began()) return kBeatdeskFailed;
    for (const auto& [code, name] : *guards) {
        if (!Inserted(db, "INSERT INTO [EMPLOYEES]([EmployeeCode],[EmployeeName])VALUES(?,?)", {code, name})) {
            return kBeatdeskFailed;
        }
    }
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

std::string BeatdeskSource::Termno() {
    if (!HasLibrary()) return kTermnoFailed;
    Database db = OpenDatabase(kBeatdeskDatabase);
    const auto rows = db.Query("SELECT [EquipmentCode] FROM [PARAMETERS];");
    if (!rows) return kTermnoFailed;
    const std::string code = rows->empty() ? "" : Column(rows->front(), 0);
    if (code.empty()) return kBeatdeskNoTermno;
    const auto forCaller = ToCaller(code);
    if (!forCaller) return kTermnoFailed;
    return CutAtCharacter(*forCaller, kTermnoChars, codePages_);
}

// Stored only when the table has its row, and only a number that reads back whole.
long BeatdeskSource::SetTermno(const std::string& termno) {
    if (!HasLibrary()) return kNoLibrary;
    const auto code = ToDatabase(termno);
    if (!code || termno.size() > kTermnoChars) return kResultOutOfRange;
    Database db = OpenDatabase(kBeatdeskDatabase);
    Transaction transaction(db);
    if (!transaction.Began() || !db.Run("UPDATE [PARAMETERS] SET [EquipmentCode]=?", {*code}) || db.Changes() == 0) {
        return kBeatdeskFailed;
    }
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

}  // namespace bridge
