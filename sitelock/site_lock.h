// Whether a page may script the bridge: the shared allow-list of page
// origins, and the decision the COM object makes for the page that hosts
// it. Pure: the list's text and the page's zone come from the caller (the
// settings seam; the system's zone manager).
#pragma once

#include <string>
#include <vector>

namespace sitelock {

// The setting that holds the list (environment, then on Windows the REG_SZ
// value under HKLM\SOFTWARE\YKT), read by the COM object and by ykt-agent.
inline constexpr const char* kAllowedOriginsSetting = "YKT_ALLOWED_ORIGINS";

// The list as the setting gives it.
struct OriginList {
    std::vector<std::string> origins;  // normalised (NormaliseOrigin), each once, in the order given
    std::vector<std::string> ignored;  // entries that are not origins, as written
    // No entry at all. A list of nothing but malformed entries is not empty:
    // the administrator meant to name sites, so the zones grant nothing.
    bool Empty() const { return origins.empty() && ignored.empty(); }
    bool Contains(const std::string& origin) const;
};

// Page origins separated by ";" and white space, e.g.
// "https://patrol.example.org; http://10.1.2.3:8080". A trailing "/" is
// dropped; an entry NormaliseOrigin refuses goes to `ignored`.
OriginList ParseOriginList(const std::string& text);

// The line that reports an ignored entry (the agent's log, the COM object's
// debugger output).
std::string IgnoredEntryMessage(const std::string& entry);

// The zone the system's zone manager puts a page in.
enum class Zone { LocalMachine, LocalIntranet, TrustedSites, Internet, Restricted, Unknown };
const char* ZoneName(Zone zone);

enum class Reason {
    NoAddress,         // the host told no page URL
    Listed,            // the page's origin is on the list
    NotListed,         // the list names sites, and not this one
    TrustedZone,       // empty list: Local Machine, Local Intranet or Trusted Sites
    UntrustedZone,     // empty list: Internet, Restricted or unknown
    NoAddressOfItsOwn  // empty list: about:, javascript:, data:, ... pages
};

struct SiteDecision {
    bool allowed = false;
    Reason reason = Reason::NoAddress;
};

// The rule: a page whose origin is on the list may script the bridge; while
// the list names sites, no other page may. With an empty list the zone
// decides: Local Machine, Local Intranet and Trusted Sites may. A page URL
// that is not http, https or file (about:blank, javascript:, data:, blob:)
// takes its rights from another page, so its own zone says nothing: refused
// while the list is empty. An empty URL is refused.
SiteDecision DecideSite(const std::string& pageUrl, const OriginList& list, Zone zone);

// One line for the debugger output: the page's origin (or its scheme; never
// the path or query, which may carry a user's data), its zone, the outcome.
std::string DescribeDecision(const std::string& pageUrl, Zone zone, const SiteDecision& decision);

}  // namespace sitelock
