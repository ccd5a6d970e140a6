// tgate decode: the lines one record block gives, as the download would
// decode it, with the frame checked first.
#pragma once

#include <cstdio>

namespace tools {

void PrintDecodeUsage(std::FILE* out);
// argv holds the arguments after "decode". 0: decoded; 1: decoded, but the
// frame is not a sound one (what is wrong goes to stderr); 2: usage error.
int Decode(int argc, char** argv);

}  // namespace tools
