/*
 * Parses the allow-list setting into normalised origins, decides whether a page may script the
 * bridge, and words that decision as one line. DecideSite matches the page URL's origin against
 * list entries normalised the same way and lets the zone decide only while the list has no entry
 * at all.
 */
#include "sitelock/site_lock.h"

#include <algorithm>

#include "sitelock/origin.h"

namespace sitelock {

bool OriginList::Contains(const std::string& origin) const {
    // An empty origin, which OriginOfUrl gives for pages without an http or https origin, never
    // matches.
    return !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
}

OriginList ParseOriginList(const std::string& text) {
    static const char* const kSeparators = "; \t\r\n\v\f";
    OriginList list;
    size_t at = text.find_first_not_of(kSeparators);
    while (at != std::string::npos) {
        // at always points at a non-separator, so entry is never empty and origin.back() below is
        // safe.
        const size_t end = text.find_first_of(kSeparators, at);
        const std::string entry = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = text.find_first_not_of(kSeparators, end);
        std::string origin = entry;
        if (origin.back() == '/') origin.pop_back();
        origin = NormaliseOrigin(origin);
        if (origin.empty()) {
            list.ignored.push_back(entry);
        } else if (!list.Contains(origin)) {
            list.origins.push_back(origin);
        }
    }
    return list;
}

std::string IgnoredEntryMessage(const std::string& entry) {
    return std::string(kAllowedOriginsSetting) + ": \"" + entry +
           "\" is not an origin such as https://patrol.example.org; ignored";
}

const char* ZoneName(Zone zone) {
    switch (zone) {
        case Zone::LocalMachine:
            return "Local Machine";
        case Zone::LocalIntranet:
            return "Local Intranet";
        case Zone::TrustedSites:
            return "Trusted Sites";
        case Zone::Internet:
            return "Internet";
        case Zone::Restricted:
            return "Restricted Sites";
        case Zone::Unknown:
            break;
    }
    // Reached for Zone::Unknown and for any value outside the enum.
    return "unknown";
}

SiteDecision DecideSite(const std::string& pageUrl, const OriginList& list, Zone zone) {
    if (pageUrl.empty()) return {false, Reason::NoAddress};
    if (list.Contains(OriginOfUrl(pageUrl))) return {true, Reason::Listed};
    if (!list.Empty()) return {false, Reason::NotListed};
    const std::string scheme = SchemeOfUrl(pageUrl);
    if (scheme != "http" && scheme != "https" && scheme != "file") return {false, Reason::NoAddressOfItsOwn};
    const bool trusted = zone == Zone::LocalMachine || zone == Zone::LocalIntranet || zone == Zone::TrustedSites;
    return {trusted, trusted ? Reason::TrustedZone : Reason::UntrustedZone};
}

std::string DescribeDecision(const std::string& pageUrl, Zone zone, const SiteDecision& decision) {
    std::string page = OriginOfUrl(pageUrl);
    if (page.empty()) {
        const std::string scheme = SchemeOfUrl(pageUrl);
        page = pageUrl.empty() ? "without a URL" : scheme.empty() ? "with a URL of no scheme" : scheme + ":";
    }
    std::string because;
    switch (decision.reason) {
        case Reason::NoAddress:
            because = "the host tells no page URL";
            break;
        case Reason::Listed:
            because = "on the allow-list";
            break;
        case Reason::NotListed:
            because = "not on the allow-list";
            break;
        case Reason::TrustedZone:
        case Reason::UntrustedZone:
            because = "the allow-list is empty and the zone decides";
            break;
        case Reason::NoAddressOfItsOwn:
            because = "the allow-list is empty and the page has no address of its own";
            break;
    }
    return "page " + page + " (zone " + ZoneName(zone) + "): " + (decision.allowed ? "may script" : "may not script") +
           " the bridge, " + because;
}

}  // namespace sitelock
