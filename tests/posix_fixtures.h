// The POSIX fixtures live in tests/support/; this name stays for the
// agent's tests until they include that path.
#pragma once

#include "tests/support/posix_fixtures.h"
