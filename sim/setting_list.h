// A comma-separated setting of the library stand-ins ("silent, drop"): its
// names in order, blanks around each removed, empty ones skipped.
#pragma once

#include <string>
#include <vector>

namespace sim {

inline std::vector<std::string> SettingList(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const size_t first = item.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        names.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
    }
    return names;
}

}  // namespace sim
