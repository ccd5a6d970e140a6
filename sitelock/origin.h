// Page origins as browsers compare them: scheme, host and port. Pure text
// functions, shared by the local agent (its allow-list, a request's Origin
// header) and the COM object's site lock (the URL of the page hosting it).
#pragma once

#include <string>

namespace sitelock {

// An origin as browsers send it: "http://" or "https://", the host in lower
// case, and ":PORT" unless it is the scheme's default (80, 443). "" for a
// text that is not "http[s]://HOST[:PORT]" (HOST a name, an IPv4 address or
// a bracketed IPv6 address; PORT 1 to 65535).
std::string NormaliseOrigin(const std::string& text);

// The origin of a page's URL, normalised as NormaliseOrigin does: the
// user name and password, the path, the query and the fragment are dropped,
// an empty port is the scheme's default. "" for a URL that has no such
// origin: another scheme (file:, about:, javascript:, data:, ...), no host,
// a host or port NormaliseOrigin refuses.
//
//   HTTPS://user:pw@Patrol.Example.org:443/x?y#z  ->  https://patrol.example.org
//   http://[::1]:8080/                           ->  http://[::1]:8080
//   file:///C:/pages/patrol.html                 ->  ""
std::string OriginOfUrl(const std::string& url);

// The scheme of a URL in lower case ("https", "file", "about"), or "" when
// the text does not start with one (a letter, then letters, digits, "+",
// "-" or ".", then ":").
std::string SchemeOfUrl(const std::string& url);

}  // namespace sitelock
