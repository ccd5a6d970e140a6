// The lines GetSitus prints for the sites a recorder collected: pure
// functions of one block, like the record decoders.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/decode/decoders.h"

namespace bridge {

// How GetSitus prints the entries of a site block.
enum class SiteLines { Tags2, Tags4, Entries8004, Default };

// Appends the lines of the entries of `block` (from byte 7, whole entries in
// n - 11 bytes) as `lines` prints them for `currentModel`.
void DecodeSites(SiteLines lines, int currentModel, const uint8_t* block, int n, const DecodeContext& context,
                 std::string& out);

}  // namespace bridge
