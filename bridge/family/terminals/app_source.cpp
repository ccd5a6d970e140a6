// What the two terminal sources share: finding the drive that holds the
// application, opening its databases, converting text.
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "bridge/family/terminals/app_source_support.h"
#include "bridge/family/terminals/app_sources.h"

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
    return Database(sqlite_.get(), path.value_or(""));
}

std::string AppSource::ToUtf8(const std::string& ansi) const {
    if (codePages_ == nullptr) return ansi;
    return codePages_->FromUtf16(65001, codePages_->ToUtf16(0, ansi), '?');
}

std::string AppSource::ToAnsi(const std::string& utf8) const {
    if (codePages_ == nullptr) return utf8;
    return codePages_->FromUtf16(0, codePages_->ToUtf16(65001, utf8), '?');
}

}  // namespace bridge
