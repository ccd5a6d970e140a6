// What each ITgate method answers on a bridge object that no recorder was
// opened on, for a well-formed call: the answer of a call that found no
// recorder. The COM object gives it, without calling the bridge, to a page
// its site lock keeps from the recorders (bridge/com/site_lock_com.h).
#pragma once

#include <string>

#include "bridge/itgate_table.h"

namespace bridge {

// `method` is an ITgate method's name (ItgateMethods); for any other name,
// the answer of a call that reached no recorder, -1001.
const MethodValue& NotOpenedAnswer(const std::string& method);

}  // namespace bridge
