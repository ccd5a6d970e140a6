// Record blocks as a recorder sends them, through the decoder the profile
// table gives a model pair, the backup decoder and the page decoder.
//
// Input: the current model and the opened model (a byte each: an index into
// the models the table knows, or FF and four bytes of any code), the year and
// month of the decoding time, then the block (the whole frame as read).
#include <cstring>
#include <memory>
#include <string>

#include "bridge/decode/decoders.h"
#include "bridge/model/model_profile.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int kModels[] = {1001, 1002, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 2001, 2002, 2003,
                           2050, 3001, 3002, 6001, 8001, 8002, 8003, 8004, 9000, 9001, 20012002, 0};
constexpr int kModelCount = static_cast<int>(sizeof kModels / sizeof kModels[0]);

// No record fits before the 7-byte header, the 4-byte trailer and the
// smallest record (7 bytes) together.
constexpr int kShortestDecodedBlock = 18;

int Model(fuzz::Input& in) {
    const int choice = in.Byte();
    if (choice == 0xFF) return static_cast<int>(in.U32());
    return kModels[choice % kModelCount];
}

void Decode(bridge::Decoder decoder, const std::vector<uint8_t>& bytes, const bridge::DecodeContext& context) {
    const int length = static_cast<int>(bytes.size());
    // Exactly the block's size: a decoder reading past its end is caught.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    if (length > 0) std::memcpy(block.get(), bytes.data(), bytes.size());
    std::string out;
    decoder(block.get(), length, context, out);
    if (length < kShortestDecodedBlock) FUZZ_CHECK(out.empty());
    // Every line ends with CR LF.
    FUZZ_CHECK(out.empty() || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int current = Model(in);
    const int opened = Model(in);
    bridge::DecodeContext context;
    context.openedModel = opened;
    context.now.year = in.Int(1990, 2099);
    context.now.month = in.Int(1, 12);
    context.now.day = 1;
    const std::vector<uint8_t> block = in.Rest();

    Decode(bridge::ProfileFor(current, opened).download.decoder, block, context);
    Decode(bridge::Decoder8004, block, context);  // backup records
    Decode(bridge::Decoder1107, block, context);  // a page reply
    return 0;
}
