/*
 * Reads and writes the SQLite databases of two desktop applications found on a removable drive,
 * turning their rows into record and site lines and turning the bridge's text lists into rows.
 * FindAppDrive must succeed first, because it sets driveRoot_, which OpenDatabase and Termno use
 * to locate files. BeatlogSource (model 9000) and BeatdeskSource (model 9001) share that drive
 * search and the ANSI/UTF-8 conversion. Each import runs its inserts inside a Transaction that
 * rolls back unless it is committed. Success is 1 or a count, and failure is a per-model code.
 */
#include "bridge/family/app_sources.h"

#include "bridge/family/app_texts.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace bridge {

namespace {

constexpr const char* kBeatlogProgram = "Beatlog\\Beatlog.exe";
constexpr const char* kBeatlogDatabase = "Beatlog\\log.s3db";
constexpr const char* kBeatlogSites = "Beatlog\\gsitedb.s3db";
constexpr const char* kBeatlogTermno = "Beatlog\\tno";
constexpr const char* kBeatdeskProgram = "beatdesk\\Beatdesk.exe";
constexpr const char* kBeatdeskDatabase = "Beatdesk\\DATA.s3db";

// Up to ten passes, one second apart, before the drive search gives up.
constexpr int kDrivePasses = 10;
constexpr int kDrivePassPauseMs = 1000;
// Beatlog keeps at most 32 events of one type.
constexpr int kBeatlogEventsAtMost = 32;
// Both Termno readers return at most 31 characters.
constexpr size_t kTermnoChars = 31;
// Beatdesk event text is cut to 1023 bytes after conversion to ANSI.
constexpr size_t kEventTextBytes = 1023;
constexpr const char* kBeatlogNoTermno = "0000:00000000000";
constexpr const char* kBeatdeskNoTermno = "000000";
// Returned, as text or as a number, when the SQLite library was not loaded.
constexpr const char* kNoLibraryText = "-9000";
constexpr long kNoLibrary = -9000;
// What an operation gives when its database cannot be opened or its
// transaction cannot commit: the value of the model's failed deletions.
constexpr long kBeatlogFailed = 0;
constexpr long kBeatdeskFailed = -1;
constexpr long kPlanFailed = -1;

// A column as text; NULL reads as empty.
std::string Column(const SqlRow& row, size_t column) {
    // A column past the end of the row also reads as empty.
    return column < row.size() && row[column] ? *row[column] : std::string();
}

// The value that printf's "%f" would have written into the statement.
double AsWrittenWithSixDecimals(double value) {
    // Example: 116.3974539 is written as 116.397454 and read back as that value; if the fixed form
    // does not fit in 64 characters, the value is returned unchanged.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) return value;
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

// The attribute lets the compiler check the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, using a copy of the arguments because a va_list cannot be
    // reused; a negative result gives an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // size + 1 lets vsnprintf write its terminator into the string's own end slot.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// Statements between "begin transaction;" and "commit transaction;"; rolled
// back when the commit fails or the import ends without reaching it.
class Transaction {
public:
    // The transaction starts as soon as the object is made, before any insert.
    explicit Transaction(Database& db) : db_(db) { db_.Exec("begin transaction;"); }
    // Also runs after a failed Commit, since committed_ then stays false.
    ~Transaction() {
        if (!committed_) db_.Exec("rollback transaction;");
    }
    // True when the statements are in the database.
    bool Commit() {
        committed_ = db_.Exec("commit transaction;");
        return committed_;
    }

private:
    Database& db_;
    bool committed_ = false;
};

}  // namespace

// Skips roots that are empty, begin with A or are not removable, and the first drive holding
// applicationPath wins. The pause follows every pass that finds nothing, the last pass included.
bool AppSource::FindAppDrive(const char* applicationPath) {
    if (drives_ == nullptr) return false;
    for (int pass = 0; pass < kDrivePasses; ++pass) {
        for (const platform::DriveRoot& drive : drives_->LogicalDrives()) {
            if (drive.root.empty() || drive.root[0] == 'A' || !drive.removable) continue;
            if (drives_->FindFile(drive.root, applicationPath)) {
                driveRoot_ = drive.root;
                return true;
            }
        }
        clock_.Sleep(kDrivePassPauseMs);
    }
    return false;
}

Database AppSource::OpenDatabase(const char* relativePath) {
    std::optional<std::string> path;
    // A path is looked up only when the library is loaded and a drive was found; otherwise no file
    // is looked up.
    if (sqlite_ && drives_ != nullptr && !driveRoot_.empty()) path = drives_->FindFile(driveRoot_, relativePath);
    return Database(sqlite_.get(), path.value_or(""));
}

std::string AppSource::ToUtf8(const std::string& ansi) const {
    if (codePages_ == nullptr) return ansi;
    // Converts through UTF-16 from code page 0 to code page 65001, passing '?' as the last
    // argument; with no code-page service the text is returned unchanged.
    return codePages_->FromUtf16(65001, codePages_->ToUtf16(0, ansi), '?');
}

std::string AppSource::ToAnsi(const std::string& utf8) const {
    if (codePages_ == nullptr) return utf8;
    // The reverse of ToUtf8: from 65001 through UTF-16 to code page 0.
    return codePages_->FromUtf16(0, codePages_->ToUtf16(65001, utf8), '?');
}

// ----- model 9000 -----

long BeatlogSource::Open() {
    // The library is loaded only after the drive is found, so the results are checked in the order
    // kNoDrive, kNoLibrary, kOpened.
    if (!FindAppDrive(kBeatlogProgram)) return kNoDrive;
    sqlite_ = SqliteLibrary::Load(libraries_);
    return sqlite_ ? kOpened : kNoLibrary;
}

// EventType 0 gives a kind 2 line with longitude and latitude, and 1 and 2 give kinds 0 and 1 with
// the site code and events; a failed query gives empty text.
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
            // Commas would split the comma-separated line, so the event list uses dots instead.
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
    // 1 when the delete ran, 0 otherwise.
    return db.Exec("delete from TRecords") ? 1 : 0;
}

std::string BeatlogSource::ExportSites() {
    Database db = OpenDatabase(kBeatlogSites);
    std::string text;
    // GPS sites come first, then tag sites; a failed query just leaves its lines out.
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
    // 1 when either table was cleared.
    return gps || tags ? 1 : 0;
}

long BeatlogSource::SetSites(const std::string& text) {
    // The text must start with EM (tag sites, style 1) or GPS (style 0); anything else returns
    // -1005.
    const bool tags = text.rfind("EM", 0) == 0;
    if (text.size() < 2 || (!tags && text.rfind("GPS", 0) != 0)) return -1005;
    const int style = tags ? 1 : 0;
    Database db = OpenDatabase(kBeatlogDatabase);
    // Text of at most five characters only deletes the sites of that style.
    if (text.size() <= 5) return db.Run("DELETE FROM [TSites] WHERE styleid=?", {style}) ? 1 : kBeatlogFailed;
    if (!db.Open()) return kBeatlogFailed;

    int n = 0;
    // New situsid values continue after the largest one already stored.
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
        // n advances only for parsed lines, so the IDs stay consecutive; the distance is stored
        // times 0.1, so 125 becomes 12.5.
        ++n;
        // Only the rows that went in are counted.
        processed += db.Run("INSERT INTO TSites([situsid],[lineid],[situscode],[situsname],[styleid],[longitude],"
                            "[latitude],[nextdistance])VALUES(?,0,?,?,?,?,?,?)",
                            {n, ToUtf8(site->code), ToUtf8(site->name), style,
                             AsWrittenWithSixDecimals(site->longitude), AsWrittenWithSixDecimals(site->latitude),
                             AsWrittenWithSixDecimals(site->distance * 0.1)});
    }
    // Returns the inserted count, or kBeatlogFailed when the commit fails and the inserts are
    // rolled back.
    return transaction.Commit() ? processed : kBeatlogFailed;
}

long BeatlogSource::ReplaceEvents(long eventType, const std::string& text) {
    Database db = OpenDatabase(kBeatlogDatabase);
    if (!db.Open()) return kBeatlogFailed;
    const int type = static_cast<int>(eventType);
    {
        // The delete commits on its own, so it stands even if the later inserts are rolled back.
        Transaction transaction(db);
        db.Run("DELETE FROM TEvents WHERE EventType=?", {type});
        if (!transaction.Commit()) return kBeatlogFailed;
    }
    // Empty text only clears the events of this type.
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
    // Returns one more than the inserted count, so three events give 4.
    return transaction.Commit() ? inserted + 1 : kBeatlogFailed;
}

long BeatlogSource::SetGuards(const std::string& text) {
    Database db = OpenDatabase(kBeatlogDatabase);
    // Text shorter than two characters clears every employee.
    if (text.size() < 2) return db.Exec("delete from TEmployees") ? 1 : kBeatlogFailed;
    if (!db.Open()) return kBeatlogFailed;
    Transaction transaction(db);
    for (std::string_view line : Entries(text)) {
        if (IsBlank(line)) continue;
        // Beatlog passes 15 to ParseGuard, where Beatdesk passes 31.
        if (const auto guard = ParseGuard(line, 15)) {
            db.Run("INSERT INTO [TEmployees]([ID],[EmployeeName])VALUES(?,?)",
                   {ToUtf8(guard->first), ToUtf8(guard->second)});
        }
    }
    return transaction.Commit() ? 1 : kBeatlogFailed;
}

// Example: a file starting with 12345 CR LF gives 12345 followed by LF; a missing file gives
// kBeatlogNoTermno.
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
        // A CR is dropped only when it comes directly before LF; a lone CR is kept.
        if (c == '\r' && file.peek() == '\n') continue;
        line += c;
        if (c == '\n') break;
    }
    return line;
}

// Returns kPlanFailed when the database cannot open, the delete fails or the commit fails.
long BeatlogSource::ReplacePlan(const std::string& text) {
    Database db = OpenDatabase(kBeatlogDatabase);
    if (!db.Open()) return kPlanFailed;
    // Creates the Plan table when it is absent, so the delete below has a table to clear.
    db.Exec("CREATE TABLE IF NOT EXISTS [Plan] ([ID] INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT,[BeginTime] "
            "NVARCHAR(5)  NULL, [IsNextDay1] INTEGER DEFAULT '0' NULL,[EndTime] NVARCHAR(5)  NULL,[IsNextDay2] "
            "INTEGER DEFAULT '0' NULL)");
    // The delete runs outside the transaction, so it stands even when the inserts are rolled back.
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

// ----- model 9001 -----

BeatdeskSource::BeatdeskSource(platform::Drives* drives, platform::LibraryLoader* libraries,
                               platform::TextCodePages* codePages, platform::Clock& clock)
    : AppSource(drives, codePages, clock) {
    // Beatdesk loads the library when it is constructed, so its operations check HasLibrary rather
    // than rely on Open.
    sqlite_ = SqliteLibrary::Load(libraries);
}

// Returns 1 whether or not the drive was found; without a drive, OpenDatabase looks up no file.
long BeatdeskSource::Open() {
    FindAppDrive(kBeatdeskProgram);
    return 1;
}

// Tab-separated lines with the site code, employee code, a month-day-hour-minute stamp and the
// event; a missing library gives -9000 as text.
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

// Gives -1 when the delete fails.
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
            // Each non-empty code goes on its own line; empty codes are skipped.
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
    // Text of zero or one character clears every site.
    if (text.size() <= 1) return db.Exec("DELETE FROM [SITES]") ? 1 : kBeatdeskFailed;
    if (!db.Open()) return kBeatdeskFailed;
    int n = 0;
    if (const auto rows = db.Query("select MAX(SiteID) from SITES;"); rows && !rows->empty()) {
        n = LeadingInt(Column(rows->front(), 0));
    }
    Transaction transaction(db);
    // Unlike Beatlog, every line is parsed and no header line is skipped; new SiteID values
    // continue after the stored maximum.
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

// Same steps as Beatlog's ReplaceEvents but without the 32-event cap; EventSN repeats the ID, and
// success is always 1.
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
    // A failed query gives empty text, and no rows or an empty code give kBeatdeskNoTermno.
    if (!rows) return "";
    const std::string code = rows->empty() ? "" : Column(rows->front(), 0);
    return code.empty() ? kBeatdeskNoTermno : code.substr(0, kTermnoChars);
}

long BeatdeskSource::SetTermno(const std::string& termno) {
    if (!HasLibrary()) return kNoLibrary;
    Database db = OpenDatabase(kBeatdeskDatabase);
    if (!db.Open()) return kBeatdeskFailed;
    Transaction transaction(db);
    // The update has no WHERE, so every PARAMETERS row gets the code; a failed update returns at
    // once and the destructor rolls back.
    if (!db.Run("UPDATE [PARAMETERS] SET [EquipmentCode]=?", {ToUtf8(termno)})) return kBeatdeskFailed;
    return transaction.Commit() ? 1 : kBeatdeskFailed;
}

}  // namespace bridge
