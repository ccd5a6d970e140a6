/*
 * Finds drive roots and files on POSIX in the shape the bridge expects of Windows drives.
 * LogicalDrives reads the mount table line by line and turns each absolute mount point into a root
 * ending in '/'. A root is marked removable when sysfs says its disk is removable or it lies under
 * /media or /run/media. A configured application directory replaces the whole list. FindFile
 * splits the relative name on either slash and walks it one name at a time, taking at each level
 * an entry whose name matches ignoring ASCII case. The mount table and sysfs paths come from the
 * constructor, so they can point at prepared trees.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/posix/posix_platform.h"
#include "platform/posix/sysfs.h"

namespace platform {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string WithSlash(std::string path) {
    // Adds a '/' only when one is missing: "/mnt" and "/mnt/" both give "/mnt/", and an empty path
    // gives "/".
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

// The kernel writes a space, tab, line end and backslash in a mountinfo field
// as a backslash and three octal digits.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        // "/media/my\040disk" becomes "/media/my disk" (0*64 + 4*8 + 0 = 32). A backslash not
        // followed by three octal digits is copied unchanged.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

bool Below(const std::string& path, const std::string& directory) {
    // The path must be strictly longer, so neither "/media/" itself nor "/media" counts as below
    // "/media/".
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0;
}

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Folded(x) == Folded(y); });
}

// The entries of `directory` that could be `name` on a case-blind file
// system: the name itself first when it exists, then the others equal to it
// ignoring case, in byte order.
std::vector<std::string> Spellings(const std::string& directory, const std::string& name) {
    std::vector<std::string> others;
    bool exact = false;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            if (entryName == name) {
                exact = true;
            } else if (EqualIgnoringCase(entryName, name)) {
                others.push_back(entryName);
            }
        }
        closedir(dir);
    }
    // A directory that cannot be listed may still be passed through.
    if (!exact && others.empty() && Exists(directory + name)) exact = true;
    std::sort(others.begin(), others.end());
    // The exact spelling comes first, so on a case-sensitive disk holding both "Beatlog" and
    // "BEATLOG", a request for "Beatlog" gets its own spelling. The others follow in byte order,
    // with upper case before lower.
    if (exact) others.insert(others.begin(), name);
    return others;
}

}  // namespace

PosixDrives::PosixDrives(std::string appDrive, std::string mountInfo, std::string sysRoot)
    : appDrive_(std::move(appDrive)), mountInfo_(std::move(mountInfo)), sysRoot_(std::move(sysRoot)) {
    // A relative setting is made absolute against the working directory at construction, so a
    // later change of directory does not move it. If getcwd fails, the setting stays relative.
    if (!appDrive_.empty() && appDrive_.front() != '/') {
        if (char* cwd = getcwd(nullptr, 0)) {
            appDrive_ = WithSlash(cwd) + appDrive_;
            std::free(cwd);
        }
    }
}

PosixDrives PosixDrives::FromEnvironment() {
    // When the variable is unset, the application directory is empty and LogicalDrives reads the
    // mount table instead.
    const char* appDrive = std::getenv(kAppDriveEnvironmentVariable);
    return PosixDrives(appDrive != nullptr ? appDrive : "");
}

bool PosixDrives::OnRemovableDisk(const std::string& majorMinor, const std::string& source) const {
    std::string device = sysRoot_ + "/dev/block/" + majorMinor;
    // When no directory exists for the major:minor number, falls back to the block class entry
    // named after the last part of the source device: "/dev/sdb1" gives class/block/sdb1.
    if (!IsDirectory(device) && source.rfind("/dev/", 0) == 0) {
        device = sysRoot_ + "/class/block/" + source.substr(source.rfind('/') + 1);
    }
    if (!IsDirectory(device)) return false;
    // A partition's directory lies inside its disk's (".." after the link).
    const std::string disk = Exists(device + "/partition") ? device + "/.." : device;
    // Only the attribute text "1" counts as removable; a missing or unreadable attribute compares
    // unequal and reads as not removable.
    return ReadAttribute(disk + "/removable") == std::optional<std::string>("1");
}

std::vector<DriveRoot> PosixDrives::LogicalDrives() {
    // The configured directory becomes the only drive and is always marked removable; the mount
    // table is not read at all.
    if (!appDrive_.empty()) return {{WithSlash(appDrive_), true}};

    std::vector<DriveRoot> drives;
    std::map<std::string, size_t> seen;  // mount point -> index in drives
    std::ifstream table(mountInfo_);
    std::string line;
    while (std::getline(table, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string f; fields >> f;) field.push_back(f);
        const auto separator = std::find(field.begin(), field.end(), "-");
        // Requires the "-" separator with at least six fields before it (id through options), so
        // field[2] and field[4] exist. Other lines are skipped, and a table that cannot be opened
        // yields no lines and an empty list.
        if (separator == field.end() || separator - field.begin() < 6) continue;
        // The source is the second field after the separator. When it is absent, the source is
        // empty and only the major:minor lookup decides removability.
        const std::string source = separator + 2 < field.end() ? Unescaped(*(separator + 2)) : "";
        const std::string mountPoint = Unescaped(field[4]);
        if (mountPoint.empty() || mountPoint.front() != '/') continue;

        const bool removable = OnRemovableDisk(field[2], source) || Below(mountPoint, "/media/") ||
                               Below(mountPoint, "/run/media/");
        DriveRoot drive{WithSlash(mountPoint), removable};
        // A mount point listed again replaces the earlier entry in place. The order therefore
        // follows first appearance, while the removable flag follows the last line for that mount
        // point.
        const auto known = seen.find(drive.root);
        if (known != seen.end()) {
            drives[known->second] = drive;
        } else {
            seen.emplace(drive.root, drives.size());
            drives.push_back(drive);
        }
    }
    return drives;
}

std::optional<std::string> PosixDrives::FindFile(const std::string& root, const std::string& relative) {
    if (root.empty()) return std::nullopt;
    std::vector<std::string> names;
    std::string name;
    for (size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '\\' || relative[i] == '/') {
            // Any ".." name makes the lookup fail at once. "." and empty names, as from a leading
            // or doubled separator, are dropped.
            if (name == "..") return std::nullopt;
            if (!name.empty() && name != ".") names.push_back(name);
            name.clear();
        } else {
            name.push_back(relative[i]);
        }
    }

    std::string path = WithSlash(root);
    // When nothing is left after splitting, as with "" or "\", the root itself is asked for, and
    // it is found only if it is a directory.
    if (names.empty()) return IsDirectory(path) ? std::optional<std::string>(path) : std::nullopt;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        std::optional<std::string> next;
        for (const std::string& spelling : Spellings(path, names[i])) {
            const std::string candidate = path + spelling;
            // Inner names must be directories to descend into, while the last may be a file or a
            // directory. The first spelling that qualifies wins, so a file "beatlog" does not
            // block a directory "BEATLOG" on the way down.
            if (last ? Exists(candidate) : IsDirectory(candidate)) {
                next = candidate;
                break;
            }
        }
        if (!next) return std::nullopt;
        // The result keeps the disk's own spelling: asking for "beatlog\LOG.S3DB" on a disk
        // holding "Beatlog/log.s3db" gives root + "Beatlog/log.s3db".
        path = last ? *next : *next + "/";
    }
    return path;
}

}  // namespace platform
