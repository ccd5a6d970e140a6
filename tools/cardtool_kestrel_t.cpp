// KestrelT's operations for cardtool, by their export names. The tool calls
// the library's core directly: its exports share names with Kestrel's.
#include "cardmgmt_t/operations.h"
#include "tools/cardtool_calls.h"

namespace cardtool {

const std::vector<Export>& KestrelTExports() {
    using A = std::vector<Arg>;
    static const std::vector<Export> exports = {
        {"OpenReader", "", [](Handle, A&) { return static_cast<int32_t>(kestrel_t::OpenReader()); }, false},
        {"CloseReader", "", [](Handle h, A&) { return kestrel_t::CloseReader(h); }},
        {"DevBeep", "i", [](Handle h, A& a) { return kestrel_t::DevBeep(h, a[0].number); }},
        {"SetAppNo", "i", [](Handle, A& a) { return kestrel_t::SetAppNo(a[0].number); }},
        {"ReadCardType", "I", [](Handle h, A& a) { return kestrel_t::ReadCardType(h, &a[0].outInt); }},
        // The reads hand over the card's answer: data, then 90 00.
        {"ReadCardID", "o20", [](Handle h, A& a) { return kestrel_t::ReadCardId(h, a[0].outBytes.data()); }},
        {"ReadPersonName", "o32", [](Handle h, A& a) { return kestrel_t::ReadPersonName(h, a[0].outBytes.data()); }},
        {"ReadUserID", "o9", [](Handle h, A& a) { return kestrel_t::ReadUserId(h, a[0].outBytes.data()); }},
    };
    return exports;
}

}  // namespace cardtool
