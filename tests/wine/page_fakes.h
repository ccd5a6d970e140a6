/* A browser and a page document for site_host: each answers its identity
   and the page's URL, and nothing else (any other method is a null slot, so
   a call to one ends the test). Written in C, where a partial vtable is a
   designated initialiser. */
#pragma once

#include <windows.h>
#include <objbase.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An IWebBrowser2 whose get_LocationURL gives `url`; one reference. */
IUnknown* NewFakeBrowser(const WCHAR* url);
/* An IHTMLDocument2 whose get_URL gives `url`; one reference. */
IUnknown* NewFakeDocument(const WCHAR* url);

#ifdef __cplusplus
}
#endif
