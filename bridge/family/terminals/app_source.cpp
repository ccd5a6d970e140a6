// What the two terminal sources share: finding the drive that holds the
// application, opening its databases, converting text.
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "bridge/family/terminals/app_source_support.h"
#include "bridge/family/terminals/app_sources.h"
#include "bridge/family/terminals/app_texts.h"

namespace bridge {

namespace app_source {

std::string Column(const SqlRow& row, size_t column) {
    return column < row.size() && row[column] ? *row[column] : std::string();
}

double AsWrittenWithSixDecimals(double value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) return value;
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

bool Inserted(Database& db, const std::string& sql, const std::vector<SqlValue>& values) {
    return db.Run(sql, values) && db.Changes() == 1;
}

bool HighestId(Database& db, const char* sql, int* highest) {
    const auto rows = db.Query(sql);
    if (!rows) return false;
    *highest = rows->empty() ? 0 : LeadingInt(Column(rows->front(), 0));
    return true;
}

bool HasTable(Database& db, const char* table) {
    const auto rows = db.Query(Format("select count(*) from sqlite_master where type='table' and lower(name)=lower('%s');", table));
    return rows && !rows->empty() && Column(rows->front(), 0) == "1";
}

}  // namespace app_source

namespace {

constexpr int kDrivePasses = 10;
constexpr int kDrivePassPauseMs = 1000;

}  // namespace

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
    if (sqlite_ && drives_ != nullptr && !driveRoot_.empty()) path = drives_->FindFile(driveRoot_, relativePath);
    return Database(sqlite_.get(), path.value_or(""), &clock_);
}

std::optional<std::string> AppSource::ToDatabase(const std::string& ansi) const {
    if (codePages_ == nullptr) return ansi;
    return platform::Recode(*codePages_, platform::kAnsiCodePage, platform::kCodePageUtf8, ansi);
}

std::optional<std::string> AppSource::ToCaller(const std::string& utf8) const {
    if (codePages_ == nullptr) return utf8;
    return platform::Recode(*codePages_, platform::kCodePageUtf8, platform::kAnsiCodePage, utf8);
}

std::optional<std::vector<SiteEntry>> AppSource::SiteEntries(const std::vector<std::string_view>& lines) const {
    std::vector<SiteEntry> sites;
    for (std::string_view line : lines) {
        if (IsBlank(line)) continue;
        std::optional<SiteEntry> site = ParseSite(line);
        if (!site) return std::nullopt;
        const auto code = ToDatabase(site->code);
        const auto name = ToDatabase(site->name);
        const auto events = ToDatabase(site->events);
        if (!code || !name || !events) return std::nullopt;
        site->code = *code;
        site->name = *name;
        site->events = *events;
        sites.push_back(std::move(*site));
    }
    return sites;
}

std::optional<std::vector<std::pair<std::string, std::string>>> AppSource::GuardEntries(const std::string& text,
                                                                                        size_t idWidth) const {
    std::vector<std::pair<std::string, std::string>> guards;
    for (std::string_view line : Entries(text)) {
        if (IsBlank(line)) continue;
        const auto guard = ParseGuard(line, idWidth);
        if (!guard) return std::nullopt;
        auto id = ToDatabase(guard->first);
        auto name = ToDatabase(guard->second);
        if (!id || !name) return std::nullopt;
        guards.emplace_back(std::move(*id), std::move(*name));
    }
    return guards;
}

std::optional<std::vector<std::string>> AppSource::EventEntries(const std::string& text, size_t atMost) const {
    std::vector<std::string> names;
    for (std::string_view line : Entries(text)) {
        if (names.size() == atMost) break;  // the lines after the last kept one are not read
        const std::optional<std::string> name = ParseEvent(line);
        if (!name) return std::nullopt;
        if (name->empty()) continue;
        std::optional<std::string> converted = ToDatabase(*name);
        if (!converted) return std::nullopt;
        names.push_back(std::move(*converted));
    }
    return names;
}

}  // namespace bridge
