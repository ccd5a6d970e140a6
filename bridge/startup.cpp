#include "bridge/startup.h"

#include "platform/settings.h"

namespace bridge {

std::string SettingProblem::Message() const { return name + " must be " + expected + ", not \"" + value + "\""; }

std::string SettingProblem::MessageWithDefault() const {
    return Message() + "; the default " + defaultValue + " applies";
}

// The default 0 is also what the Windows installer package writes as the
// setting (cmake/WindowsMsi.cmake); its Wine test checks that they agree.
uint32_t ReadRequestGapSetting(std::vector<SettingProblem>* problems) {
    const std::optional<std::string> text = platform::ReadSetting(kRequestGapSetting);
    if (!text) return 0;
    const std::optional<uint32_t> value = ParseRequestGap(*text);
    if (value) return *value;
    problems->push_back({kRequestGapSetting, *text, "a number of milliseconds from 0 to 10000", "0"});
    return 0;
}

}  // namespace bridge
