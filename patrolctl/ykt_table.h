// The YKT methods as data, in the shape of the bridge's method table
// (bridge/itgate_table.h): dispatch id, name, arguments, result, and how
// to call the method on a native Tgate. Tools that call methods by name
// (tgate, the local agent) find the YKT methods here.
#pragma once

#include <string>
#include <vector>

#include "bridge/itgate_table.h"

namespace patrolctl {

// The thirteen methods in dispatch-id order (1..13 of the control's
// dispatch interface).
const std::vector<bridge::ItgateMethod>& YktMethodTable();
// nullptr when no YKT method has that name.
const bridge::ItgateMethod* FindYktMethod(const std::string& name);
// A YKT answer that means failure: "-1", or a negative number.
bool IsYktFailure(const bridge::MethodValue& value);

}  // namespace patrolctl
