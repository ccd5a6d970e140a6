#include "bridge/family/without_lists.h"

#include "bridge/result_codes.h"

namespace bridge {

namespace {

constexpr ListAnswers kNoLists = {kResultNoReply, kResultNoReply, "error", kResultNoReply, kResultNoReply,
                                  kResultNoReply};
constexpr uint32_t kBeforeGuardsMs = 100;

}  // namespace

long WithoutLists::SetSitus(const std::string&) { return kNoLists.setSitus; }
long WithoutLists::ErasureSitus() { return kNoLists.erasureSitus; }
std::string WithoutLists::GetSitus() { return kNoLists.getSitus; }
long WithoutLists::SetEvents(long, const std::string&) { return kNoLists.setEvents; }
long WithoutLists::ErasureEvents() { return kNoLists.erasureEvents; }
long WithoutLists::SetGuard(const std::string&) {
    context_.clock.Sleep(kBeforeGuardsMs);  // every SetGuard pauses first
    return kNoLists.setGuard;
}

}  // namespace bridge
