// The card simulator's state files (cardsim_load_state, cardtool's and the
// tests' card descriptions), as text, into a reader of their own.
//
// Input: the file's text.
#include <string>

#include "sim/cardsim/reader.h"
#include "sim/cardsim/state_file.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    cardsim::Reader reader;
    const cardsim::LoadResult result = cardsim::LoadState(reader, text);
    // A refusal names the line and says why.
    if (!result.ok) FUZZ_CHECK(result.line >= 1 && !result.message.empty());
    return 0;
}
