// What the HTTP front makes of the bytes a connection has sent so far,
// before any request is parsed for real: whether a whole request is there
// (head and body), must still come, or is refused for its size. The front
// gathers requests this way without a thread per connection and hands only
// whole ones on (http_front.h).
//
//   request line CRLF
//   name: value CRLF          header lines, at most maxHeaders
//   ...
//   CRLF                      the head ends; at most maxHeadBytes up to here
//   body                      Content-Length bytes (none without the field)
#pragma once

#include <cstddef>
#include <string>

namespace agent {

struct HeadLimits {
    size_t maxHeaders = 100;
    size_t maxHeadBytes = 32 * 1024;
    size_t maxBodyBytes = 64 * 1024;  // a larger Content-Length is refused before the body comes
};

struct RequestShape {
    enum class Kind {
        Incomplete,  // more must come
        Whole,       // the first `length` bytes are one request
        Refused,     // answer `status` and close
    };
    Kind kind = Kind::Incomplete;
    // Once the head is whole: the bytes of head and body together.
    size_t length = 0;
    size_t headLength = 0;  // 0 until the head is whole
    // The head carries "Expect: 100-continue": `expectAt` and `expectLength`
    // delimit that line (with its CRLF), so the front can answer it and drop
    // it from what it hands on.
    bool expectsContinue = false;
    size_t expectAt = 0;
    size_t expectLength = 0;
    int status = 0;  // Refused: 431 (head too large), 413, 411 (chunked), 400
};

// The shape of the request at the start of `bytes`.
RequestShape ExamineRequest(const std::string& bytes, const HeadLimits& limits);

// The reason phrase of the statuses ExamineRequest and the front give.
const char* ReasonPhrase(int status);

}  // namespace agent
