// The site lock's portable part: a page URL's origin, the shared allow-list
// setting, and the decision for a page in each zone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sitelock/origin.h"
#include "sitelock/site_lock.h"

namespace {

using sitelock::OriginList;
using sitelock::Reason;
using sitelock::Zone;

TEST(OriginOfUrl, OddUrls) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://patrol.example.org/patrol/index.html", "https://patrol.example.org"},
        {"HTTPS://Patrol.Example.ORG/Index.html", "https://patrol.example.org"},
        {"https://patrol.example.org:443/", "https://patrol.example.org"},
        {"http://patrol.example.org:80/a", "http://patrol.example.org"},
        {"http://patrol.example.org:0080/a", "http://patrol.example.org"},
        {"https://patrol.example.org:8443/a", "https://patrol.example.org:8443"},
        {"http://patrol.example.org:443/", "http://patrol.example.org:443"},
        {"https://patrol.example.org:/x", "https://patrol.example.org"},
        {"https://patrol.example.org", "https://patrol.example.org"},
        {"https://patrol.example.org?q=1", "https://patrol.example.org"},
        {"https://patrol.example.org#top", "https://patrol.example.org"},
        {"https:\\\\patrol.example.org\\x", "https://patrol.example.org"},
        // The user name and password are not part of the origin; a host
        // that stands in them is not the page's host.
        {"https://user:secret@patrol.example.org/", "https://patrol.example.org"},
        {"https://patrol.example.org@evil.example.net/", "https://evil.example.net"},
        {"https://a@b@evil.example.net:8080/", "https://evil.example.net:8080"},
        {"https://evil.example.net/@patrol.example.org/", "https://evil.example.net"},
        {"https://evil.example.net?@patrol.example.org/", "https://evil.example.net"},
        {"http://[::1]:8080/page", "http://[::1]:8080"},
        {"http://[FE80::1]/", "http://[fe80::1]"},
        {"http://[::ffff:10.0.0.1]:80/", "http://[::ffff:10.0.0.1]"},
        {"http://10.1.2.3:8000/patrol", "http://10.1.2.3:8000"},
        // Without an origin of scheme, host and port.
        {"http://[::1/", ""},
        {"http://[]/", ""},
        {"http://[::1]x/", ""},
        {"https:///x", ""},
        {"https://", ""},
        {"https://user@/", ""},
        {"https:patrol.example.org", ""},
        {"https://patrol.example.org:65536/", ""},
        {"https://patrol.example.org:0/", ""},
        {"https://patrol.example.org:8o/", ""},
        {"https://patrol_example.org/", ""},
        {"https://patrol%2eexample.org/", ""},
        {" https://patrol.example.org/", ""},
        {"ftp://patrol.example.org/", ""},
        {"file:///C:/pages/patrol.html", ""},
        {"file://server/share/patrol.html", ""},
        {"about:blank", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,<p>x</p>", ""},
        {"blob:https://patrol.example.org/1b2c", ""},
        {"patrol.example.org", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sitelock::OriginOfUrl(c.url), c.origin) << c.url;
}

TEST(SchemeOfUrl, LowerCaseOrNone) {
    EXPECT_EQ(sitelock::SchemeOfUrl("FILE:///c:/x.html"), "file");
    EXPECT_EQ(sitelock::SchemeOfUrl("view-source:https://x"), "view-source");
    EXPECT_EQ(sitelock::SchemeOfUrl("about:blank"), "about");
    for (const char* none : {"", ":x", "1http://x", "ht tp://x", "patrol.example.org", "C\\pages"}) {
        EXPECT_EQ(sitelock::SchemeOfUrl(none), "") << none;
    }
}

TEST(AllowedOriginsSetting, SeparatorsNormalisingAndIgnoredEntries) {
    const OriginList list = sitelock::ParseOriginList(
        " HTTPS://Patrol.Example.org:443/;http://10.1.2.3:8080\r\n\thttps://patrol.example.org ;; "
        "patrol.example.org ftp://x https://a:99999");
    EXPECT_EQ(list.origins, (std::vector<std::string>{"https://patrol.example.org", "http://10.1.2.3:8080"}));
    EXPECT_EQ(list.ignored, (std::vector<std::string>{"patrol.example.org", "ftp://x", "https://a:99999"}));
    EXPECT_FALSE(list.Empty());
    EXPECT_EQ(sitelock::IgnoredEntryMessage("ftp://x"),
              "YKT_ALLOWED_ORIGINS: \"ftp://x\" is not an origin such as https://patrol.example.org; ignored");

    for (const char* empty : {"", " ", ";", " ;\r\n; "}) EXPECT_TRUE(sitelock::ParseOriginList(empty).Empty()) << empty;
    // Nothing but malformed entries still names sites: no zone grants access.
    EXPECT_FALSE(sitelock::ParseOriginList("patrol.example.org").Empty());
}

// The rule for every kind of page, list and zone.
TEST(DecideSite, DecisionTable) {
    const OriginList listed = sitelock::ParseOriginList("https://patrol.example.org http://10.1.2.3:8080");
    const OriginList empty;
    const OriginList onlyMalformed = sitelock::ParseOriginList("patrol.example.org");
    const Zone allZones[] = {Zone::LocalMachine, Zone::LocalIntranet, Zone::TrustedSites,
                             Zone::Internet,     Zone::Restricted,    Zone::Unknown};
    const auto trusted = [](Zone z) {
        return z == Zone::LocalMachine || z == Zone::LocalIntranet || z == Zone::TrustedSites;
    };
    for (const Zone zone : allZones) {
        SCOPED_TRACE(sitelock::ZoneName(zone));
        const struct {
            const char* url;
            const OriginList& list;
            bool allowed;
            Reason reason;
        } cases[] = {
            // On the list: allowed in every zone.
            {"https://Patrol.Example.org:443/patrol/index.html?x=1", listed, true, Reason::Listed},
            {"https://someone@patrol.example.org/", listed, true, Reason::Listed},
            {"http://10.1.2.3:8080/", listed, true, Reason::Listed},
            // The list names sites: nothing else, whatever its zone.
            {"http://patrol.example.org/", listed, false, Reason::NotListed},
            {"https://patrol.example.org:8443/", listed, false, Reason::NotListed},
            {"https://patrol.example.org@evil.example.net/", listed, false, Reason::NotListed},
            {"http://10.1.2.3/", listed, false, Reason::NotListed},
            {"file:///C:/pages/patrol.html", listed, false, Reason::NotListed},
            {"about:blank", listed, false, Reason::NotListed},
            {"https://patrol.example.org/", onlyMalformed, false, Reason::NotListed},
            // An empty list: the zone decides for http, https and file pages.
            {"https://patrol.example.org/", empty, trusted(zone),
             trusted(zone) ? Reason::TrustedZone : Reason::UntrustedZone},
            {"http://intranet/patrol", empty, trusted(zone), trusted(zone) ? Reason::TrustedZone : Reason::UntrustedZone},
            {"file:///C:/pages/patrol.html", empty, trusted(zone),
             trusted(zone) ? Reason::TrustedZone : Reason::UntrustedZone},
            // Pages that take their rights from another page: never by zone.
            {"about:blank", empty, false, Reason::NoAddressOfItsOwn},
            {"javascript:new ActiveXObject('Tourgate.Tgate')", empty, false, Reason::NoAddressOfItsOwn},
            {"data:text/html,x", empty, false, Reason::NoAddressOfItsOwn},
            {"blob:https://patrol.example.org/1", empty, false, Reason::NoAddressOfItsOwn},
            {"patrol.html", empty, false, Reason::NoAddressOfItsOwn},
            // No URL at all.
            {"", empty, false, Reason::NoAddress},
            {"", listed, false, Reason::NoAddress},
        };
        for (const auto& c : cases) {
            const sitelock::SiteDecision decision = sitelock::DecideSite(c.url, c.list, zone);
            EXPECT_EQ(decision.allowed, c.allowed) << c.url;
            EXPECT_EQ(decision.reason, c.reason) << c.url;
        }
    }
}

TEST(DescribeDecision, NamesTheOriginNeverThePath) {
    const OriginList listed = sitelock::ParseOriginList("https://patrol.example.org");
    const std::string url = "https://user:pw@patrol.example.org/p?token=123";
    EXPECT_EQ(sitelock::DescribeDecision(url, Zone::Internet, sitelock::DecideSite(url, listed, Zone::Internet)),
              "page https://patrol.example.org (zone Internet): may script the bridge, on the allow-list");
    EXPECT_EQ(sitelock::DescribeDecision("http://intranet/x", Zone::LocalIntranet,
                                         sitelock::DecideSite("http://intranet/x", OriginList{}, Zone::LocalIntranet)),
              "page http://intranet (zone Local Intranet): may script the bridge, the allow-list is empty and the "
              "zone decides");
    EXPECT_EQ(sitelock::DescribeDecision("about:blank", Zone::Unknown,
                                         sitelock::DecideSite("about:blank", OriginList{}, Zone::Unknown)),
              "page about: (zone unknown): may not script the bridge, the allow-list is empty and the page has no "
              "address of its own");
    EXPECT_EQ(sitelock::DescribeDecision("", Zone::Unknown, sitelock::DecideSite("", listed, Zone::Unknown)),
              "page without a URL (zone unknown): may not script the bridge, the host tells no page URL");
}

}  // namespace
