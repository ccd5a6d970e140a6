#include "bridge/com/site_lock_com.h"

#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <servprov.h>
#include <shlguid.h>
#include <urlmon.h>

#include <optional>
#include <string>

#include "platform/settings.h"
#include "sitelock/site_lock.h"

namespace bridge_com {

namespace {

void Debug(const std::string& line) { OutputDebugStringA(("Tourgate: " + line + "\n").c_str()); }

// The text up to its first NUL (the zone manager reads no further), and the
// BSTR freed.
std::wstring Take(BSTR text) {
    std::wstring out = text ? std::wstring(text) : std::wstring();
    SysFreeString(text);
    return out;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], bytes, nullptr, nullptr);
    return out;
}

// The page's URL as the site tells it, and whether the site leads to a
// browser at all.
struct Page {
    std::wstring url;
    bool inBrowser = false;
};

void AskDocument(IUnknown* site, Page* page) {
    IOleClientSite* client = nullptr;
    if (FAILED(site->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&client))) || !client) return;
    IOleContainer* container = nullptr;
    if (SUCCEEDED(client->GetContainer(&container)) && container) {
        IHTMLDocument2* document = nullptr;
        if (SUCCEEDED(container->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document))) &&
            document) {
            page->inBrowser = true;
            BSTR text = nullptr;
            if (SUCCEEDED(document->get_URL(&text))) page->url = Take(text);
            document->Release();
        }
        container->Release();
    }
    client->Release();
}

void AskBrowser(IUnknown* site, Page* page) {
    IServiceProvider* services = nullptr;
    if (FAILED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) || !services) return;
    IWebBrowser2* browser = nullptr;
    if (SUCCEEDED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) &&
        browser) {
        page->inBrowser = true;
        BSTR text = nullptr;
        if (SUCCEEDED(browser->get_LocationURL(&text))) page->url = Take(text);
        browser->Release();
    }
    IInternetHostSecurityManager* hostSecurity = nullptr;
    if (!page->inBrowser &&
        SUCCEEDED(services->QueryService(SID_SInternetHostSecurityManager, IID_IInternetHostSecurityManager,
                                         reinterpret_cast<void**>(&hostSecurity))) &&
        hostSecurity) {
        page->inBrowser = true;
        hostSecurity->Release();
    }
    services->Release();
}

sitelock::Zone ZoneOf(const std::wstring& url) {
    static const struct {
        DWORD system;
        sitelock::Zone zone;
    } kZones[] = {
        {URLZONE_LOCAL_MACHINE, sitelock::Zone::LocalMachine}, {URLZONE_INTRANET, sitelock::Zone::LocalIntranet},
        {URLZONE_TRUSTED, sitelock::Zone::TrustedSites},       {URLZONE_INTERNET, sitelock::Zone::Internet},
        {URLZONE_UNTRUSTED, sitelock::Zone::Restricted},
    };
    IInternetSecurityManager* manager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IInternetSecurityManager, reinterpret_cast<void**>(&manager))) ||
        !manager) {
        return sitelock::Zone::Unknown;
    }
    DWORD zone = static_cast<DWORD>(URLZONE_INVALID);
    const HRESULT hr = manager->MapUrlToZone(url.c_str(), &zone, 0);
    manager->Release();
    if (FAILED(hr)) return sitelock::Zone::Unknown;
    for (const auto& row : kZones) {
        if (row.system == zone) return row.zone;
    }
    return sitelock::Zone::Unknown;  // an administrator's own zone
}

}  // namespace

SiteJudgement JudgeSite(IUnknown* site) {
    Page page;
    AskDocument(site, &page);
    if (page.url.empty()) AskBrowser(site, &page);
    if (!page.inBrowser) {
        Debug("the host's site leads to no browser page: scripts may use the bridge as without a site");
        return SiteJudgement::NoBrowser;
    }
    const std::optional<std::string> setting = platform::ReadSetting(sitelock::kAllowedOriginsSetting);
    const sitelock::OriginList list = sitelock::ParseOriginList(setting.value_or(""));
    for (const std::string& entry : list.ignored) Debug(sitelock::IgnoredEntryMessage(entry));
    const sitelock::Zone zone = page.url.empty() ? sitelock::Zone::Unknown : ZoneOf(page.url);
    const std::string url = Utf8(page.url);
    const sitelock::SiteDecision decision = sitelock::DecideSite(url, list, zone);
    Debug(sitelock::DescribeDecision(url, zone, decision));
    return decision.allowed ? SiteJudgement::Allowed : SiteJudgement::Refused;
}

}  // namespace bridge_com
