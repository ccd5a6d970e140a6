// The drives of this computer, as the bridge looks for a hand-held terminal:
// the terminal shows up as a removable drive that carries its patrol
// application's files ("Beatlog\Beatlog.exe", "Beatlog\log.s3db").
//
// How the bridge uses this seam: it takes LogicalDrives() in their order,
// skips a root whose first character is 'A' (the floppy drive of old PCs)
// and every root that is not removable, and the first root on which
// FindFile(root, relative) finds the file wins.
//
// Backends:
//
// Windows: the roots of GetLogicalDriveStrings ("C:\", "E:\", in drive
//   letter order); removable when GetDriveType says DRIVE_REMOVABLE.
//   FindFile is root + relative when GetFileAttributes finds it (the file
//   system ignores case itself).
//
// POSIX: see PosixDrives in platform/posix/posix_platform.h: the mount points,
//   removable after the kernel's removable flag of their disk or when
//   mounted under /media or /run/media, or a directory named by the setting
//   TOURGATE_APP_DRIVE. FindFile matches each name ignoring ASCII case, as the
//   drive's Windows file system does, and gives the path as it is spelled on
//   the disk.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DriveRoot {
    // What a relative name is appended to: "E:\" on Windows, a mount point
    // with a trailing '/' on POSIX ("/media/user/TERMINAL/").
    std::string root;
    bool removable = false;
};

class Drives {
public:
    virtual ~Drives() = default;
    // Every drive root, in the system's order; empty when there is none or
    // the system cannot say.
    virtual std::vector<DriveRoot> LogicalDrives() = 0;
    // `relative` names a file or directory below `root` with backslashes
    // between the names ("Beatlog\log.s3db"), as the terminal's application
    // names its files; '/' separates too, and empty names (a leading or a
    // doubled backslash) are skipped. The path to open on this system when
    // it exists (a file or a directory), nullopt otherwise.
    virtual std::optional<std::string> FindFile(const std::string& root, const std::string& relative) = 0;
};

// Drives held in memory, for tests and simulated machines. A file exists when
// root + relative equals an entry of `files` ignoring ASCII case and taking
// '/' as '\'; a directory exists when it is an entry's leading part up to a
// '\'. FindFile gives root + relative as asked.
class FixedDrives : public Drives {
public:
    std::vector<DriveRoot> LogicalDrives() override { return drives; }
    std::optional<std::string> FindFile(const std::string& root, const std::string& relative) override;

    std::vector<DriveRoot> drives;
    std::vector<std::string> files;  // full paths: "E:\Beatlog\Beatlog.exe"
};

}  // namespace platform
