// The COM object's site lock: the page that hosts the object, found through
// the site its host gives it (IObjectWithSite::SetSite), and whether that
// page may script the bridge. The portable rule is sitelock/site_lock.h;
// this file asks the browser for the page's URL and the system's zone
// manager for its zone.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace bridge_com {

enum class SiteJudgement {
    // The site leads to no browser: a desktop script host (cscript and
    // wscript give the objects a script creates the script's own site). It
    // counts as no site at all.
    NoBrowser,
    Allowed,
    Refused,
};

// What the page behind `site` may do. The site leads to a browser when it
// gives an HTML document (IOleClientSite::GetContainer -> IHTMLDocument2),
// the browser (IServiceProvider -> SID_SWebBrowserApp -> IWebBrowser2) or
// the host's Internet security manager, which browsers give their script
// engines. The page's URL is its document's (the page the script runs in, a
// frame's own), else the browser's location; a browser's site that gives
// neither is refused. The allow-list setting is read on every call, so a
// change applies to the next page. The judgement, and each entry of the
// list that is not an origin, go to the debugger output.
SiteJudgement JudgeSite(IUnknown* site);

}  // namespace bridge_com
