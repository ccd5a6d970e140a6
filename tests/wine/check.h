// A minimal check for the Windows test programs run under Wine: prints the
// failed expression with its place and counts it; main returns the count.
#pragma once

#include <cstdio>

namespace wine_check {
inline int failures = 0;
}

#define CHECK(expression)                                                               \
    do {                                                                                \
        if (!(expression)) {                                                            \
            std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #expression);           \
            ++wine_check::failures;                                                     \
        }                                                                               \
    } while (0)
