// The texts of the model 9000 and 9001 terminals: the list lines a page
// hands over (sites, guards, events, the patrol plan) and the time stamps of
// their databases. Pure parsers, without the databases.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

// The entries of a list: every line ended by a line feed (without it); text
// after the last line feed is not an entry.
std::vector<std::string_view> Entries(std::string_view text);

// An empty line of the site, guard and plan lists: it begins with a carriage
// return, or its line feed is its second character.
bool IsBlank(std::string_view line);

struct SiteEntry {
    std::string code;
    std::string name;
    double longitude = 0;
    double latitude = 0;
    int distance = 0;
    std::string events;
};

// Each parser below reads one entry and gives nullopt when the line is not
// one: a field missing or not a number, or a field longer than its limit
// (a "character" is a byte of the caller's code page). The callers refuse
// the whole list then; nothing is cut.

// "code,name,longitude,latitude,distance(events)": code up to 15 characters,
// name up to 63, events up to 127 and optional.
std::optional<SiteEntry> ParseSite(std::string_view line);

// "id,name" up to the end of the line: id up to `idWidth` characters, name up to 63.
std::optional<std::pair<std::string, std::string>> ParseGuard(std::string_view line, size_t idWidth);

// The first word of the line, up to 12 characters; an empty text when the
// line holds no word (not an entry).
std::optional<std::string> ParseEvent(std::string_view line);

struct PlanEntry {
    int nextDay1 = 0;
    std::string begin;
    int nextDay2 = 0;
    std::string end;
};

// "flag1,begin,flag2,end": the times up to 31 characters each.
std::optional<PlanEntry> ParsePlan(std::string_view line);

// A database time stamp "year-month-day hour:minute:second"; fields that do
// not read stay 0.
struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

Stamp ParseStamp(const std::string& text);

// A decimal integer at the start of the text, 0 when there is none.
int LeadingInt(const std::string& text);

}  // namespace bridge
