#include "platform/drives.h"

namespace platform {

namespace {

// One spelling per path, as a Windows file system would see it: ASCII case
// folded, '/' as '\', runs of separators as one.
std::string Normalized(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<std::string> FixedDrives::FindFile(const std::string& root, const std::string& relative) {
    std::string wanted = Normalized(root + "\\" + relative);
    while (!wanted.empty() && wanted.back() == '\\') wanted.pop_back();
    for (const std::string& file : files) {
        const std::string entry = Normalized(file);
        const bool same = entry == wanted;
        const bool below = entry.size() > wanted.size() && entry.compare(0, wanted.size(), wanted) == 0 &&
                           entry[wanted.size()] == '\\';
        if (same || below) return root + relative;
    }
    return std::nullopt;
}

}  // namespace platform
