// The list texts a page hands to the model 9000 and 9001 terminals (sites,
// events, guards, the patrol plan) and the time stamps read from their
// databases, each line through its parser.
//
// Input: one byte picks the guard id width (15 or 31), the rest is the text;
// every line of it goes through every parser.
#include <string>

#include "bridge/family/terminals/app_texts.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool Without(const std::string& text, const char* characters) { return text.find_first_of(characters) == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const size_t idWidth = input.Bool() ? 31 : 15;
    const std::string text = input.RestText();

    size_t lineFeeds = 0;
    for (char c : text) lineFeeds += c == '\n';
    const auto entries = bridge::Entries(text);
    FUZZ_CHECK(entries.size() == lineFeeds);

    for (std::string_view line : entries) {
        FUZZ_CHECK(line.find('\n') == std::string_view::npos);
        if (const auto site = bridge::ParseSite(line)) {
            FUZZ_CHECK(!site->code.empty() && site->code.size() <= 15 && Without(site->code, ","));
            FUZZ_CHECK(!site->name.empty() && site->name.size() <= 63 && Without(site->name, ","));
            FUZZ_CHECK(site->events.size() <= 127 && Without(site->events, ")"));
        }
        if (const auto guard = bridge::ParseGuard(line, idWidth)) {
            FUZZ_CHECK(!guard->first.empty() && guard->first.size() <= idWidth && Without(guard->first, ","));
            FUZZ_CHECK(!guard->second.empty() && guard->second.size() <= 63 && Without(guard->second, "\r\n"));
        }
        if (const auto event = bridge::ParseEvent(line)) {
            FUZZ_CHECK(event->size() <= 12 && Without(*event, " \t\r\n\v\f"));
            // No word at all is the only way to an empty name.
            FUZZ_CHECK(!event->empty() || line.find_first_not_of(" \t\r\v\f") == std::string_view::npos);
        }
        if (const auto plan = bridge::ParsePlan(line)) {
            FUZZ_CHECK(!plan->begin.empty() && plan->begin.size() <= 31 && Without(plan->begin, ","));
            FUZZ_CHECK(!plan->end.empty() && plan->end.size() <= 31 && Without(plan->end, "\r\n"));
        }
        const std::string stamp(line);
        bridge::ParseStamp(stamp);
        bridge::LeadingInt(stamp);
    }
    return 0;
}
