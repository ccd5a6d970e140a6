/*
 * Classifies the bytes a connection has sent so far as an incomplete, whole or refused HTTP
 * request without fully parsing it. ExamineRequest searches only within maxHeadBytes and counts
 * CRLF-ended lines so that too many headers are refused early. Once the blank line appears, it
 * walks each header line and checks Transfer-Encoding, Content-Length and Expect. Lower and Trim
 * normalise names and values, Refused builds a refused shape, and ReasonPhrase gives the text for
 * the statuses produced.
 */
#include "agent/request_head.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace agent {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    // The last non-blank exists whenever a first one does, so " a b\t" gives "a b".
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

RequestShape Refused(int status) {
    RequestShape shape;
    shape.kind = RequestShape::Kind::Refused;
    shape.status = status;
    return shape;
}

}  // namespace

RequestShape ExamineRequest(const std::string& bytes, const HeadLimits& limits) {
    // The end of the head, looked for within the bound only.
    const std::string_view window(bytes.data(), std::min(bytes.size(), limits.maxHeadBytes));
    const size_t blank = window.find("\r\n\r\n");
    // With the head found, the CRLF that ends the last header counts but the empty line's does
    // not. For "GET / HTTP/1.1\r\nA: b\r\n\r\n" the CRLFs sit at 14, 20 and 22, blank is 20, seen
    // is 22, and lines comes to 2.
    const size_t seen = blank == std::string_view::npos ? window.size() : blank + 2;
    // Header lines so far: each CRLF after the request line's ends one.
    size_t lines = 0;
    for (size_t at = window.find("\r\n"); at != std::string_view::npos && at < seen; at = window.find("\r\n", at + 2)) {
        ++lines;
    }
    // One counted line is the request line itself, hence the +1; this runs before the head is
    // whole, so a flood of headers is refused early.
    if (lines > limits.maxHeaders + 1) return Refused(431);
    if (blank == std::string_view::npos) {
        // Without a blank line, once the bound is reached the head can no longer end within it.
        return bytes.size() >= limits.maxHeadBytes ? Refused(431) : RequestShape{};
    }

    RequestShape shape;
    // Covers the request line, the headers and both CRLFs of the empty line.
    shape.headLength = blank + 4;
    bool hasLength = false;
    size_t contentLength = 0;
    // Starts after the request line's CRLF; a head with no header lines starts at blank + 2 and
    // never enters the loop.
    for (size_t start = window.find("\r\n") + 2; start < blank + 2;) {
        const size_t end = window.find("\r\n", start);
        const std::string_view line = window.substr(start, end - start);
        const size_t colon = line.find(':');
        // A line without a colon becomes a name with an empty value.
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = colon == std::string_view::npos ? "" : Trim(line.substr(colon + 1));
        // Any Transfer-Encoding is refused, whatever its value.
        if (name == "transfer-encoding") return Refused(411);
        if (name == "content-length") {
            // At most 18 digits, all of them digits, so stoull neither throws nor overflows.
            if (value.empty() || value.size() > 18 ||
                !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
                return Refused(400);
            }
            const size_t length = std::stoull(value);
            // Repeated Content-Length fields must all give the same number.
            if (hasLength && length != contentLength) return Refused(400);
            hasLength = true;
            contentLength = length;
        }
        if (name == "expect" && Lower(value) == "100-continue") {
            shape.expectsContinue = true;
            // Offsets count from the start of bytes, since the window begins there.
            shape.expectAt = start;
            shape.expectLength = end + 2 - start;
        }
        start = end + 2;
    }
    // One byte over the bound still comes through, for the agent's own answer.
    if (contentLength > limits.maxBodyBytes + 1) return Refused(413);
    shape.length = shape.headLength + contentLength;
    // Bytes past length belong to the next request and are left to the caller.
    shape.kind = bytes.size() >= shape.length ? RequestShape::Kind::Whole : RequestShape::Kind::Incomplete;
    return shape;
}

const char* ReasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

}  // namespace agent
