// Tessera's exports for cardtool, in ordinal order.
#include "cardcore/tessera.h"
#include "tools/cardtool_calls.h"

namespace cardtool {

namespace {
// The data of a write, zero-filled to the length the call gives (at most
// 4096 bytes), so the export never reads past what the command line gave.
unsigned char* Filled(Arg& data, int32_t length) {
    if (length > 0 && length <= 4096 && data.bytes.size() < static_cast<size_t>(length)) {
        data.bytes.resize(static_cast<size_t>(length), 0);
    }
    return data.Hex();
}
}  // namespace

const std::vector<Export>& TesseraExports() {
    using A = std::vector<Arg>;
    static const std::vector<Export> exports = {
        {"iDOpenPort", "ii", [](Handle, A& a) { return iDOpenPort(a[0].number, a[1].number); }, false},
        {"iDClosePort", "", [](Handle h, A&) { return iDClosePort(h); }},
        {"ReaderBeep", "i", [](Handle h, A& a) { return ReaderBeep(h, a[0].number); }},
        {"PersonFile", "", [](Handle h, A&) { return PersonFile(h); }},
        {"EraseFile", "d", [](Handle h, A& a) { return EraseFile(h, a[0].Hex()); }},
        {"CheckCardType", "B", [](Handle h, A& a) { return CheckCardType(h, &a[0].outByte); }},
        {"LoadKey", "id", [](Handle h, A& a) { return LoadKey(h, a[0].number, a[1].Hex()); }},
        {"LoadInitKey", "id", [](Handle h, A& a) { return LoadInitKey(h, a[0].number, a[1].Hex()); }},
        {"ExecuteCmd", "isTU", [](Handle h, A& a) {
             return ExecuteCmd(h, a[0].number, a[1].Text(), static_cast<uint32_t>(a[1].text.size()),
                               a[2].outText.data(), &a[3].outUnsigned);
         }},
        {"GetCardNO", "T", [](Handle h, A& a) { return GetCardNO(h, a[0].outText.data()); }},
        {"LoadKey_LSK", "id", [](Handle h, A& a) { return LoadKey_LSK(h, a[0].number, a[1].Hex()); }},
        {"ReadBaseInfo", "iiX", [](Handle h, A& a) {
             return ReadBaseInfo(h, a[0].number, a[1].number, a[2].outBytes.data());
         }},
        {"ReadBaseInfoVar", "TT", [](Handle h, A& a) {
             return ReadBaseInfoVar(h, a[0].outText.data(), a[1].outText.data());
         }},
        {"ReadPublicInfo", "iiX", [](Handle h, A& a) {
             return ReadPublicInfo(h, a[0].number, a[1].number, a[2].outBytes.data());
         }},
        {"ReadPublicInfoVar", "TTTTTT", [](Handle h, A& a) {
             return ReadPublicInfoVar(h, a[0].outText.data(), a[1].outText.data(), a[2].outText.data(),
                                      a[3].outText.data(), a[4].outText.data(), a[5].outText.data());
         }},
        {"WriteBaseInfo", "iih", [](Handle h, A& a) {
             return WriteBaseInfo(h, a[0].number, a[1].number, Filled(a[2], a[1].number));
         }},
        {"WriteBaseInfoVar", "ss", [](Handle h, A& a) {
             return WriteBaseInfoVar(h, a[0].Text(), a[1].Text());
         }},
        {"WritePublicInfo", "iih", [](Handle h, A& a) {
             return WritePublicInfo(h, a[0].number, a[1].number, Filled(a[2], a[1].number));
         }},
        {"WritePublicInfoVar", "ssssss", [](Handle h, A& a) {
             return WritePublicInfoVar(h, a[0].Text(), a[1].Text(), a[2].Text(), a[3].Text(), a[4].Text(),
                                       a[5].Text());
         }},
        {"CreditBalance", "iid", [](Handle h, A& a) {
             return CreditBalance(h, a[0].number, a[1].number, a[2].Hex());
         }},
        {"DebitBalance", "iid", [](Handle h, A& a) {
             return DebitBalance(h, a[0].number, a[1].number, a[2].Hex());
         }},
        {"GetBalance", "iI", [](Handle h, A& a) { return GetBalance(h, a[0].number, &a[1].outInt); }},
        {"SetPSAMSlot", "i", [](Handle h, A& a) { return SetPSAMSlot(h, a[0].number); }},
        {"GetPSAMSlot", "B", [](Handle h, A& a) { return GetPSAMSlot(h, &a[0].outByte); }},
        {"GetMuCardInfo", "sTTI", [](Handle h, A& a) {
             return GetMuCardInfo(h, a[0].Text(), a[1].outText.data(), a[2].outText.data(), &a[3].outInt);
         }},
        {"MuCardSetCount", "si", [](Handle h, A& a) { return MuCardSetCount(h, a[0].Text(), a[1].number); }},
        {"GetSAMCardID", "TT", [](Handle h, A& a) {
             return GetSAMCardID(h, a[0].outText.data(), a[1].outText.data());
         }},
        {"GetCardType", "I", [](Handle h, A& a) { return GetCardType(h, &a[0].outInt); }},
        {"DebitBalance_ED", "iid", [](Handle h, A& a) {
             return DebitBalance_ED(h, a[0].number, a[1].number, a[2].Hex());
         }},
        {"CreditBalance_ED", "iid", [](Handle h, A& a) {
             return CreditBalance_ED(h, a[0].number, a[1].number, a[2].Hex());
         }},
        {"GetBalance_ED", "iI", [](Handle h, A& a) { return GetBalance_ED(h, a[0].number, &a[1].outInt); }},
        {"PersonFile_TestCard", "", [](Handle h, A&) { return PersonFile_TestCard(h); }},
        {"PersonFile_ConfigureCard", "", [](Handle h, A&) { return PersonFile_ConfigureCard(h); }},
        {"CardAuthentication", "id", [](Handle h, A& a) {
             return CardAuthentication(h, a[0].number, a[1].Hex());
         }},
    };
    return exports;
}

}  // namespace cardtool
