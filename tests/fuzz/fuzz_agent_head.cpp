// The HTTP front's look at a connection's bytes before a request is handed
// on (agent::ExamineRequest), with small limits: any bytes, as a client may
// send them.
#include <algorithm>
#include <cctype>
#include <string>

#include "agent/request_head.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const agent::HeadLimits limits{8, 512, 64};
    const agent::RequestShape shape = agent::ExamineRequest(bytes, limits);
    using Kind = agent::RequestShape::Kind;
    if (shape.kind == Kind::Refused) {
        FUZZ_CHECK(shape.status == 400 || shape.status == 411 || shape.status == 413 || shape.status == 431);
        return 0;
    }
    FUZZ_CHECK(shape.status == 0);
    if (shape.headLength == 0) {
        // No head yet, and nothing yet over the bounds.
        FUZZ_CHECK(shape.kind == Kind::Incomplete);
        FUZZ_CHECK(bytes.size() < limits.maxHeadBytes);
        FUZZ_CHECK(bytes.find("\r\n\r\n") == std::string::npos);
        return 0;
    }
    // A head within the bounds, ended by the first blank line.
    const std::string head = bytes.substr(0, shape.headLength);
    FUZZ_CHECK(shape.headLength <= limits.maxHeadBytes);
    FUZZ_CHECK(head.find("\r\n\r\n") == shape.headLength - 4);
    FUZZ_CHECK(Count(head, "\r\n") - 2 <= limits.maxHeaders);
    FUZZ_CHECK(shape.length >= shape.headLength && shape.length - shape.headLength <= limits.maxBodyBytes + 1);
    FUZZ_CHECK((shape.kind == Kind::Whole) == (bytes.size() >= shape.length));
    if (shape.expectsContinue) {
        FUZZ_CHECK(shape.expectAt + shape.expectLength <= shape.headLength);
        std::string line = head.substr(shape.expectAt, shape.expectLength);
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
        FUZZ_CHECK(line.find("100-continue") != std::string::npos);
        FUZZ_CHECK(line.substr(line.size() - 2) == "\r\n");
    }
    // The request alone is the same request; one byte short of it is not whole.
    const agent::RequestShape alone = agent::ExamineRequest(bytes.substr(0, shape.length), limits);
    FUZZ_CHECK(alone.kind == Kind::Whole || shape.kind == Kind::Incomplete);
    FUZZ_CHECK(alone.length == shape.length && alone.headLength == shape.headLength);
    if (shape.length > 0) {
        FUZZ_CHECK(agent::ExamineRequest(bytes.substr(0, shape.length - 1), limits).kind == Kind::Incomplete);
    }
    return 0;
}
