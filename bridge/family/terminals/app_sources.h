// The two hand-held terminals that carry a sibling patrol application on a
// removable drive: model 9000 (Beatlog) and model 9001 (Beatdesk). Their
// sources find the drive, bind the SQLite library and serve the bridge's
// methods from the application's database files, one connection per call.
//
// Caller text goes into the databases only as bound values, converted from
// the ANSI code page to UTF-8; it never becomes part of a statement. Text
// crosses between the two exactly or the call fails. Every statement's
// result is checked: a call that changes the database succeeds only when all
// its statements did, in one transaction, and otherwise leaves the database
// as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/family/terminals/app_texts.h"
#include "bridge/family/terminals/sqlite_database.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/text_codepages.h"

namespace bridge {

// What both sources share: the drive holding the application and the library.
class AppSource {
public:
    AppSource(platform::Drives* drives, platform::TextCodePages* codePages, platform::Clock& clock)
        : drives_(drives), codePages_(codePages), clock_(clock) {}
    virtual ~AppSource() = default;

    const std::string& DriveRoot() const { return driveRoot_; }
    bool HasLibrary() const { return sqlite_ != nullptr; }

protected:
    // Up to 10 passes over the removable drives (not A:), 1000 ms apart;
    // true when one holds `applicationPath`, which is then the drive root.
    bool FindAppDrive(const char* applicationPath);
    // The database file at `relativePath` on the drive; never created.
    // Not open (every statement fails) without a drive or a library.
    Database OpenDatabase(const char* relativePath);
    // Caller text for the database; nullopt when it is not text of the ANSI code page.
    std::optional<std::string> ToDatabase(const std::string& ansi) const;
    // Database text for the caller; nullopt when the ANSI code page lacks one of its characters.
    std::optional<std::string> ToCaller(const std::string& utf8) const;

    // The entries of a list read and converted for the database, blank lines
    // skipped; nullopt when one entry is not one (see app_texts.h) or does
    // not convert. Nothing is written before a whole list has been read.
    std::optional<std::vector<SiteEntry>> SiteEntries(const std::vector<std::string_view>& lines) const;
    std::optional<std::vector<std::pair<std::string, std::string>>> GuardEntries(const std::string& text,
                                                                                 size_t idWidth) const;
    std::optional<std::vector<std::string>> EventEntries(const std::string& text, size_t atMost) const;

    platform::Drives* drives_;
    platform::TextCodePages* codePages_;
    platform::Clock& clock_;
    std::unique_ptr<SqliteLibrary> sqlite_;
    std::string driveRoot_;
};

// Model 9000.
class BeatlogSource : public AppSource {
public:
    static constexpr long kOpened = 5;
    static constexpr long kNoDrive = 0;
    static constexpr long kNoLibrary = -1;

    BeatlogSource(platform::Drives* drives, platform::LibraryLoader* libraries, platform::TextCodePages* codePages,
                  platform::Clock& clock)
        : AppSource(drives, codePages, clock), libraries_(libraries) {}

    // Finds the drive, then loads the library: kOpened, kNoDrive or kNoLibrary.
    long Open();

    std::string ExportRecords();
    long DeleteRecords();                        // 1, or 0 when it fails
    std::string ExportSites();                   // GPS sites, then tag sites
    long DeleteSites();                          // 1 when either table was cleared, else 0
    long SetSites(const std::string& text);      // import, or deletion by style
    long ReplaceEvents(long eventType, const std::string& text);
    long SetGuards(const std::string& text);
    std::string Termno();
    long ReplacePlan(const std::string& text);

private:
    platform::LibraryLoader* libraries_;
};

// Model 9001.
class BeatdeskSource : public AppSource {
public:
    // Loads the library at once; Open() then looks for the drive.
    BeatdeskSource(platform::Drives* drives, platform::LibraryLoader* libraries, platform::TextCodePages* codePages,
                   platform::Clock& clock);

    long Open();  // 1, found or not: without a drive every operation fails

    std::string ExportRecords();
    long DeleteRecords();                        // 1, or -1 when it fails
    std::string ExportCodes();                   // "-9000" without the library
    long DeleteCodes();                          // 1, or -1
    long SetSites(const std::string& text);      // import (1), or deletion (1 or -1)
    long ReplaceEvents(const std::string& text);
    long SetGuards(const std::string& text);
    std::string Termno();
    long SetTermno(const std::string& termno);
};

}  // namespace bridge
