// The mount table the drive list is read from (/proc/self/mountinfo): lines
// of fields with octal escapes, the mount point in the fifth field, the
// source after the " - " separator. The sysfs root is an empty folder, so
// only the mount points under /media or /run/media count as removable.
//
// Input: the table's text.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/posix_platform.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/ykt-fuzz-mountinfo-" + std::to_string(::getpid());
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    platform::PosixDrives drives("", path, "/nonexistent-sysfs");
    for (const platform::DriveRoot& drive : drives.LogicalDrives()) {
        FUZZ_CHECK(!drive.root.empty() && drive.root.back() == '/');
    }
    std::remove(path.c_str());
    return 0;
}
