#include "bridge/family/terminals/app_texts.h"

#include <charconv>

namespace bridge {

namespace {

// Reads a line the way the applications' lists are written, field by field,
// with the rules of the C scan conversions it mirrors: a field of characters
// outside a set (at least one, at most `width`), a literal, a decimal
// integer or a number, each number after optional white space. Numbers are
// read without the C locale so that the decimal point is always '.'.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool Field(const char* stops, size_t width, std::string* out) {
        size_t n = 0;
        while (pos_ + n < text_.size() && n < width && std::string_view(stops).find(text_[pos_ + n]) == std::string_view::npos) {
            ++n;
        }
        if (n == 0) return false;
        *out = std::string(text_.substr(pos_, n));
        pos_ += n;
        return true;
    }

    // True at the end of the text or before one of `stops`: a field read
    // with a width ended there, not because the width ran out.
    bool Ends(const char* stops) const {
        return pos_ >= text_.size() || std::string_view(stops).find(text_[pos_]) != std::string_view::npos;
    }

    bool Literal(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    bool Int(int* out) { return Value(out); }
    bool Number(double* out) { return Value(out); }

    // The first word after white space, at most `width` characters.
    bool Word(size_t width, std::string* out) {
        SkipSpace();
        return Field(" \t\r\n\v\f", width, out);
    }

    void SkipSpace() {
        while (pos_ < text_.size() && std::string_view(" \t\r\n\v\f").find(text_[pos_]) != std::string_view::npos) ++pos_;
    }

private:
    // A number after white space and an optional '+', as "%d" and "%lf" read it.
    template <typename T>
    bool Value(T* out) {
        SkipSpace();
        size_t start = pos_;
        if (start < text_.size() && text_[start] == '+') ++start;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + text_.size(), *out);
        if (error != std::errc()) return false;
        pos_ = static_cast<size_t>(end - text_.data());
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// The entries of a list: every line ended by a line feed (without it); text
// after the last line feed is not an entry.
std::vector<std::string_view> Entries(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// An empty line of the site, guard and plan lists: it begins with a carriage
// return, or its line feed is its second character.
bool IsBlank(std::string_view line) { return line.empty() || line[0] == '\r' || line.size() == 1; }

// "code,name,longitude,latitude,distance(events)"; the events are optional,
// but once opened they must be closed.
std::optional<SiteEntry> ParseSite(std::string_view line) {
    SiteEntry e;
    Scanner s(line);
    if (!(s.Field(",", 15, &e.code) && s.Literal(',') && s.Field(",", 63, &e.name) && s.Literal(',') &&
          s.Number(&e.longitude) && s.Literal(',') && s.Number(&e.latitude) && s.Literal(',') && s.Int(&e.distance))) {
        return std::nullopt;
    }
    if (s.Literal('(')) {
        s.Field(")", 127, &e.events);  // may be empty
        if (!s.Literal(')')) return std::nullopt;
    }
    return e;
}

// "id,name" up to the end of the line.
std::optional<std::pair<std::string, std::string>> ParseGuard(std::string_view line, size_t idWidth) {
    std::pair<std::string, std::string> guard;
    Scanner s(line);
    if (!(s.Field(",", idWidth, &guard.first) && s.Literal(',') && s.Field("\r\n", 63, &guard.second) &&
          s.Ends("\r\n"))) {
        return std::nullopt;
    }
    return guard;
}

std::optional<std::string> ParseEvent(std::string_view line) {
    std::string name;
    Scanner s(line);
    if (!s.Word(12, &name)) return std::string();  // no word: no entry
    if (!s.Ends(" \t\r\n\v\f")) return std::nullopt;
    return name;
}

std::optional<PlanEntry> ParsePlan(std::string_view line) {
    PlanEntry e;
    Scanner s(line);
    if (!(s.Int(&e.nextDay1) && s.Literal(',') && s.Field(",", 31, &e.begin) && s.Literal(',') && s.Int(&e.nextDay2) &&
          s.Literal(',') && s.Field("\r\n", 31, &e.end) && s.Ends("\r\n"))) {
        return std::nullopt;
    }
    return e;
}

Stamp ParseStamp(const std::string& text) {
    Stamp t;
    Scanner s(text);
    (void)(s.Int(&t.year) && s.Literal('-') && s.Int(&t.month) && s.Literal('-') && s.Int(&t.day) &&
           (s.SkipSpace(), s.Int(&t.hour)) && s.Literal(':') && s.Int(&t.minute) && s.Literal(':') && s.Int(&t.second));
    return t;
}

// A decimal integer at the start of the text, 0 when there is none.
int LeadingInt(const std::string& text) {
    int value = 0;
    Scanner s(text);
    return s.Int(&value) ? value : 0;
}

}  // namespace bridge
