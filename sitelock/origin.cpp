#include "sitelock/origin.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace sitelock {

namespace {

// Each byte goes through unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An empty text is not all digits, so a bare ":" after the host is refused.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Browsers read "\" as "/" in http and https URLs.
bool IsSlash(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string NormaliseOrigin(const std::string& text) {
    const std::string origin = Lower(text);
    const size_t schemeEnd = origin.find("://");
    if (schemeEnd == std::string::npos) return "";
    const std::string scheme = origin.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") return "";
    const std::string rest = origin.substr(schemeEnd + 3);
    std::string host;
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        // An IPv6 address: hex digits, colons and dots between the brackets.
        const size_t close = rest.find(']');
        // close < 2 refuses "[]", which has nothing between the brackets.
        if (close == std::string::npos || close < 2) return "";
        host = rest.substr(0, close + 1);
        if (!std::all_of(host.begin() + 1, host.end() - 1,
                         [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; })) {
            return "";
        }
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return "";
            port = after.substr(1);
            if (!AllDigits(port)) return "";
        }
    } else {
        const size_t colon = rest.find(':');
        // With no colon, substr(0, npos) takes the whole rest as the host; a path, query or user
        // info leaves a character the check below refuses.
        host = rest.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(),
                                         [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; })) {
            return "";
        }
        if (colon != std::string::npos) {
            port = rest.substr(colon + 1);
            if (!AllDigits(port)) return "";
        }
    }
    if (!port.empty()) {
        // Leading zeros go before the range check, and more than five digits are refused before
        // std::stol can overflow; "0443" becomes "443", which for https is then dropped as the
        // default.
        const size_t first = port.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : port.substr(first);
        if (digits.size() > 5 || std::stol(digits) < 1 || std::stol(digits) > 65535) return "";
        port = digits;
        if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
    }
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::string SchemeOfUrl(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    const bool wellFormed = std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return wellFormed ? Lower(url.substr(0, colon)) : "";
}

std::string OriginOfUrl(const std::string& url) {
    const std::string scheme = SchemeOfUrl(url);
    if (scheme != "http" && scheme != "https") return "";
    // scheme "://" authority, and the authority ends where the path, the
    // query or the fragment begins.
    size_t at = scheme.size() + 1;
    // at is one past the colon, since the lowered scheme has the URL's own length; either slash
    // may be "/" or "\".
    if (url.size() < at + 2 || !IsSlash(url[at]) || !IsSlash(url[at + 1])) return "";
    at += 2;
    const size_t end = url.find_first_of("/\\?#", at);
    std::string authority = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The user name and password stand before the last "@".
    const size_t userinfo = authority.rfind('@');
    if (userinfo != std::string::npos) authority.erase(0, userinfo + 1);
    // "host:" names the scheme's default port.
    if (!authority.empty() && authority.back() == ':') authority.pop_back();
    return NormaliseOrigin(scheme + "://" + authority);
}

}  // namespace sitelock
