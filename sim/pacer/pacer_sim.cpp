#include "sim/pacer/pacer_sim.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "bridge/family/pacer_library.h"
#include "sim/setting_list.h"

namespace pacersim {

namespace {
constexpr const char* kTermNoVariable = "YKT_PACER_SIM_TERMNO";
constexpr const char* kRecordsVariable = "YKT_PACER_SIM_RECORDS";
constexpr const char* kFaultsVariable = "YKT_PACER_SIM_FAULTS";
constexpr const char* kLogVariable = "YKT_PACER_SIM_LOG";
constexpr const char* kWatchLogVariable = "YKT_PACER_SIM_WATCHLOG";

constexpr const char* kDefaultTermNo = "00000001";
constexpr size_t kTermNoMax = 8;
constexpr size_t kTagMax = 8;
// Exactly 15 characters, the most the bridge keeps; the long one is for
// checking that it keeps no more.
constexpr const char* kSignalId = "PX6001-SIM-0001";
constexpr const char* kLongSignalId = "PX6001-SIM-0001-LONG+";
constexpr const char* kTenBlanks = "          ";

enum Fault : unsigned {
    kNoOpen = 1u << 0,
    kNoSignal = 1u << 1,
    kNullSignal = 1u << 2,
    kLongSignal = 1u << 3,
    kEmptyTermNo = 1u << 4,
    kNullTermNo = 1u << 5,
    kNoSetTermNo = 1u << 6,
    kNoClock = 1u << 7,
    kNoClear = 1u << 8,
    kReadFail = 1u << 9,
    kNoWatchLog = 1u << 10,
};

// Meanings are in pacer_sim.h.
constexpr struct {
    const char* name;
    Fault fault;
} kFaults[] = {
    {"noopen", kNoOpen},           {"nosignal", kNoSignal},       {"nullsignal", kNullSignal},
    {"longsignal", kLongSignal},   {"emptytermno", kEmptyTermNo}, {"nulltermno", kNullTermNo},
    {"nosettermno", kNoSetTermNo}, {"noclock", kNoClock},         {"noclear", kNoClear},
    {"readfail", kReadFail},       {"nowatchlog", kNoWatchLog},
};

// Heap-held so that nothing of it depends on the order of static
// destruction when the library goes away.
Library* g_library = nullptr;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsTermNo(const std::string& text) {
    if (text.empty() || text.size() > kTermNoMax) return false;
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

bool IsTag(const std::string& text) {
    if (text.empty() || text.size() > kTagMax) return false;
    for (char c : text) {
        if (!IsAlnum(c)) return false;
    }
    return true;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Digits at the given offsets of `text`, e.g. "YYYY" of "YYYY-MM-DD".
bool Number(const std::string& text, size_t offset, size_t length, int* value) {
    *value = 0;
    for (size_t i = offset; i < offset + length; ++i) {
        if (!IsDigit(text[i])) return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD" and "hh:mm:ss".
bool ParseTime(const std::string& date, const std::string& time, DateTime* out) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
    if (time.size() != 8 || time[2] != ':' || time[5] != ':') return false;
    return Number(date, 0, 4, &out->year) && Number(date, 5, 2, &out->month) && Number(date, 8, 2, &out->day) &&
           Number(time, 0, 2, &out->hour) && Number(time, 3, 2, &out->minute) && Number(time, 6, 2, &out->second) &&
           IsValid(*out);
}

// A text for the log: quoted, anything outside printable ASCII as \xNN.
std::string Quoted(const char* text) {
    if (text == nullptr) return "null";
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7E || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Bool(bool value) { return value ? "1" : "0"; }

// Copies as much of `from` as fits into `size` bytes, NUL-terminated.
void CopyText(char* to, size_t size, const std::string& from) {
    const size_t length = from.size() < size - 1 ? from.size() : size - 1;
    std::memcpy(to, from.data(), length);
    to[length] = '\0';
}
}  // namespace

bool IsValid(const DateTime& t) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 2000 || t.year > 2099 || t.month < 1 || t.month > 12) return false;
    const bool leap = t.year % 4 == 0;  // no century in range but 2000, a leap year
    const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    return t.day >= 1 && t.day <= days && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59;
}

std::optional<std::vector<Record>> LoadRecords(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<Record> records;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        Record record;
        if (words.size() != 3) {
            *error = where + "expected YYYY-MM-DD hh:mm:ss TAG";
            return std::nullopt;
        }
        if (!ParseTime(words[0], words[1], &record.time)) {
            *error = where + "invalid time " + words[0] + " " + words[1];
            return std::nullopt;
        }
        if (!IsTag(words[2])) {
            *error = where + "invalid tag " + words[2];
            return std::nullopt;
        }
        record.tag = words[2];
        records.push_back(std::move(record));
    }
    return records;
}

std::string WatchLogHeader(const std::string& termNo, const DateTime& c, size_t count) {
    char line[96];
    std::snprintf(line, sizeof line, "PX TERMNO %s CLOCK %04d-%02d-%02d %02d:%02d:%02d COUNT %zu\n",
                  termNo.empty() ? "-" : termNo.c_str(), c.year, c.month, c.day, c.hour, c.minute, c.second,
                  count);
    return line;
}

// "261213083000 0000A1B2" and ten blanks: the blanks make the bridge take
// the line as a record, the time first so that the 10 characters of it the
// bridge keeps are the time to the minute.
std::string WatchLogRecordLine(const Record& record) {
    const DateTime& t = record.time;
    char a[16];
    std::snprintf(a, sizeof a, "%02d%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour, t.minute,
                  t.second);
    return std::string(a) + " " + record.tag + kTenBlanks + "\n";
}

Library::Library() {
    logPath_ = EnvironmentValue(kLogVariable).value_or("");
    watchLogOverride_ = EnvironmentValue(kWatchLogVariable).value_or("");

    const std::optional<std::string> termNo = EnvironmentValue(kTermNoVariable);
    const bool termNoValid = termNo && (termNo->empty() || IsTermNo(*termNo));
    termNo_ = termNoValid ? *termNo : kDefaultTermNo;
    Log(std::string("load Pacerlib termno ") + (termNo_.empty() ? "-" : termNo_));
    if (termNo && !termNoValid) Log("termno invalid " + *termNo);

    const std::string recordsPath = EnvironmentValue(kRecordsVariable).value_or("");
    if (!recordsPath.empty()) {
        std::string error;
        std::optional<std::vector<Record>> records = LoadRecords(recordsPath, &error);
        if (records) {
            records_ = std::move(*records);
            Log("records " + recordsPath + ": " + std::to_string(records_.size()) + " records");
        } else {
            Log("records error: " + error);
        }
    }

    ApplyFaults(EnvironmentValue(kFaultsVariable).value_or(""));
}

void Library::ApplyFaults(const std::string& names) {
    for (const std::string& name : sim::SettingList(names)) {
        unsigned fault = 0;
        for (const auto& f : kFaults) {
            if (name == f.name) fault = f.fault;
        }
        if (fault == 0) {
            Log("fault unknown " + name);
            continue;
        }
        faults_ |= fault;
        Log("fault " + name);
    }
}

void Library::Log(const std::string& line) const {
    if (logPath_.empty()) return;
    // Opened per line, so that each line is on disk before the call returns,
    // whoever reads the file and whenever the library goes away.
    std::FILE* file = std::fopen(logPath_.c_str(), "ab");
    if (file == nullptr) return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
}

std::string Library::WatchLogPath() const {
    if (!watchLogOverride_.empty()) return watchLogOverride_;
    return HostProgramDirectory() + bridge::kPacerWatchLog;
}

bool Library::Opencomm(int32_t port) {
    if (!Has(kNoOpen)) linkOpen_ = true;
    Log("PX_Opencomm " + std::to_string(port) + " -> " + Bool(linkOpen_));
    return linkOpen_;
}

bool Library::SearchsignalAuto(char** signalId) {
    if (signalId == nullptr) {
        Log("PX_SearchsignalAuto null -> 0");
        return false;
    }
    recorderFound_ = linkOpen_ && !Has(kNoSignal);
    std::string set = "unset";
    if (recorderFound_) {
        CopyText(signalId_, sizeof signalId_, Has(kLongSignal) ? kLongSignalId : kSignalId);
        *signalId = Has(kNullSignal) ? nullptr : signalId_;
        set = Quoted(*signalId);
    }
    Log("PX_SearchsignalAuto -> " + Bool(recorderFound_) + " " + set);
    return recorderFound_;
}

void Library::Closecomm(int32_t port) {
    linkOpen_ = false;
    recorderFound_ = false;
    Log("PX_Closecomm " + std::to_string(port));
}

void Library::CloseEquipment() {
    recorderFound_ = false;
    Log("PX_CloseEquipment");
}

const char* Library::GetTermNo() {
    CopyText(termNoAnswer_, sizeof termNoAnswer_, recorderFound_ && !Has(kEmptyTermNo) ? termNo_ : std::string());
    const char* answer = Has(kNullTermNo) ? nullptr : termNoAnswer_;
    Log("PX_GetTermNo -> " + Quoted(answer));
    return answer;
}

bool Library::SetTermNo(const char* termNo) {
    const bool done = recorderFound_ && termNo != nullptr && IsTermNo(termNo) && !Has(kNoSetTermNo);
    if (done) termNo_ = termNo;
    Log("PX_SetTermNo " + Quoted(termNo) + " -> " + Bool(done));
    return done;
}

bool Library::SetDatetimeWeb(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second) {
    const DateTime time{year, month, day, hour, minute, second};
    const bool done = recorderFound_ && IsValid(time) && !Has(kNoClock);
    if (done) clock_ = time;
    Log("PX_SetDatetimeWeb " + std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) +
        " " + std::to_string(hour) + " " + std::to_string(minute) + " " + std::to_string(second) + " -> " +
        Bool(done));
    return done;
}

bool Library::ClearRecords() {
    const bool done = recorderFound_ && !Has(kNoClear);
    if (done) records_.clear();
    Log("PX_ClearRecords -> " + Bool(done));
    return done;
}

int32_t Library::GetRecords(int32_t* count, char* buffer) {
    int32_t result = -1;
    std::string written;
    if (recorderFound_ && !Has(kReadFail)) {
        result = static_cast<int32_t>(records_.size());
        const std::string path = WatchLogPath();
        const std::string header = WatchLogHeader(termNo_, clock_, records_.size());
        if (Has(kNoWatchLog)) {
            std::remove(path.c_str());
            written = " watchlog removed " + path;
        } else if (std::FILE* file = std::fopen(path.c_str(), "w")) {
            bool ok = std::fputs(header.c_str(), file) >= 0;
            for (const Record& record : records_) ok = ok && std::fputs(WatchLogRecordLine(record).c_str(), file) >= 0;
            ok = std::fclose(file) == 0 && ok;
            written = (ok ? " watchlog " : " watchlog error ") + path;
        } else {
            written = " watchlog error " + path;
        }
        if (buffer != nullptr) {
            CopyText(buffer, bridge::kPacerRecordBufferSize, header.substr(0, header.size() - 1));  // no line end
        }
    }
    if (count != nullptr) *count = result;
    Log("PX_GetRecords -> " + std::to_string(result) + written);
    return result;
}

Library& Current() {
    if (g_library == nullptr) Load();
    return *g_library;
}

void Load() {
    Library* fresh = new Library();
    delete g_library;
    g_library = fresh;
}

void Unload() {
    if (g_library == nullptr) return;
    g_library->Log("unload Pacerlib");
    delete g_library;
    g_library = nullptr;
}

}  // namespace pacersim
