// The model bits of the simulated recorder's tables (lists, settings): a
// row names the models it serves as a set of these bits. A recorder answers
// as the model the bridge treats it as: 1104-1106 as 1103, 2003 as 2002,
// 3002 as 3001. Codes 0 and 1 have frames of their own in a few rows; every
// code not listed is "other". 1107 has a bit of its own: a table that
// serves it as an 8004 in a row says so with kOf8004.
#pragma once

#include <cstdint>

namespace sim::model_bits {

enum : uint32_t {
    k0 = 1u << 0,
    k1 = 1u << 1,
    k1001 = 1u << 2,
    k1002 = 1u << 3,
    k1101 = 1u << 4,
    k1102 = 1u << 5,
    k1103 = 1u << 6,
    k2001 = 1u << 7,
    k2002 = 1u << 8,
    k3001 = 1u << 9,
    k8001 = 1u << 10,
    k8002 = 1u << 11,
    k8003 = 1u << 12,
    k8004 = 1u << 13,
    k1107 = 1u << 14,
    kOther = 1u << 15,
    kAll = (1u << 16) - 1,
    kOthers = k0 | k1 | kOther,  // every code without a row of its own
    kOf8004 = k8004 | k1107,
};

// The bit of a model code.
inline uint32_t Of(int model) {
    switch (model) {
        case 0: return k0;
        case 1: return k1;
        case 1001: return k1001;
        case 1002: return k1002;
        case 1101: return k1101;
        case 1102: return k1102;
        case 1103: case 1104: case 1105: case 1106: return k1103;
        case 1107: return k1107;
        case 2001: return k2001;
        case 2002: case 2003: return k2002;
        case 3001: case 3002: return k3001;
        case 8001: return k8001;
        case 8002: return k8002;
        case 8003: return k8003;
        case 8004: return k8004;
        default: return kOther;
    }
}

}  // namespace sim::model_bits
