// The site lock's parsers of outside text: a hosting page's URL (from the
// browser) and the allow-list setting YKT_ALLOWED_ORIGINS (from the
// administrator), and the decision made from them.
//
// Input: a byte picks the zone, a short text is the setting, the rest is
// the page's URL.
#include <string>

#include "sitelock/origin.h"
#include "sitelock/site_lock.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    static const sitelock::Zone kZones[] = {sitelock::Zone::LocalMachine, sitelock::Zone::LocalIntranet,
                                            sitelock::Zone::TrustedSites, sitelock::Zone::Internet,
                                            sitelock::Zone::Restricted,   sitelock::Zone::Unknown};
    const sitelock::Zone zone = in.Pick(kZones);
    const std::string setting = in.ShortText();
    const std::string url = in.RestText();

    // An origin found is one NormaliseOrigin keeps as it is, of the URL's
    // own scheme, and the origin of itself.
    const std::string origin = sitelock::OriginOfUrl(url);
    if (!origin.empty()) {
        FUZZ_CHECK(sitelock::NormaliseOrigin(origin) == origin);
        FUZZ_CHECK(sitelock::OriginOfUrl(origin) == origin);
        FUZZ_CHECK(origin.rfind(sitelock::SchemeOfUrl(url) + "://", 0) == 0);
    }

    // The list keeps normalised origins only, each once; written out again
    // they read back the same, with nothing ignored.
    const sitelock::OriginList list = sitelock::ParseOriginList(setting);
    std::string again;
    for (const std::string& listed : list.origins) {
        FUZZ_CHECK(!listed.empty() && sitelock::NormaliseOrigin(listed) == listed);
        again += listed + ";";
    }
    const sitelock::OriginList reread = sitelock::ParseOriginList(again);
    FUZZ_CHECK(reread.origins == list.origins && reread.ignored.empty());
    for (const std::string& entry : list.ignored) {
        FUZZ_CHECK(!entry.empty() && entry.find_first_of("; \t\r\n\v\f") == std::string::npos);
    }

    // Allowed only for a listed origin, or by zone while the list is empty.
    const sitelock::SiteDecision decision = sitelock::DecideSite(url, list, zone);
    if (decision.allowed) {
        FUZZ_CHECK(list.Contains(origin) || (list.Empty() && (zone == sitelock::Zone::LocalMachine ||
                                                              zone == sitelock::Zone::LocalIntranet ||
                                                              zone == sitelock::Zone::TrustedSites)));
    }
    if (!url.empty() && list.Contains(origin)) FUZZ_CHECK(decision.allowed);
    FUZZ_CHECK(!sitelock::DescribeDecision(url, zone, decision).empty());
    return 0;
}
