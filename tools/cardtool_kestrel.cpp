// Kestrel's exports for cardtool, by name. Values the exports ignore are
// not asked for; record buffers have the sizes the exports use.
#include <algorithm>

#include "cardmgmt/kestrel.h"
#include "tools/cardtool_calls.h"

namespace cardtool {

const std::vector<KestrelError>& KestrelErrors() {
    static const std::vector<KestrelError> kMeanings = {
        {KESTREL_READER_DISABLED, "the reader-enabled flag given to OpenReader is not 1"},
        {KESTREL_BAD_CHANNEL, "APDU channel is not 1, 13 or 14"},
        {KESTREL_BAD_APPLICATION, "application number is not 1 or 2 (SetAppNo)"},
        {KESTREL_BAD_SPARE_KIND, "spare record kind is not 1, 2 or 3"},
        {KESTREL_ACCESS_NEVER, "the file's access rule for this access is never"},
        {KESTREL_WRONG_CARD_CLASS, "card class mismatch (card identity or record marker)"},
        {KESTREL_PSAM_FAILED, "the PSAM failed to power up or is not the expected PSAM application"},
        {KESTREL_CARD_FAILED, "the card failed to activate, or card authentication failed"},
        {KESTREL_BAD_SETTING, "a PIN setting (KESTREL_CARDHOLDER_PIN, KESTREL_CONFIGURATION_PIN) is malformed"},
        {KESTREL_BAD_ARGUMENT,
         "a number the command or the reader library cannot carry, or a missing buffer; nothing was sent"},
        {KESTREL_KEYS_INSTALLED,
         "InitKey refused, no key written: the card is being issued (keys installed, basic information not "
         "written yet)"},
        {KESTREL_EXCHANGE_FAILED, "the reader library failed an APDU exchange"},
        {KESTREL_RESET_FAILED, "dc_reset failed"},
        {KESTREL_CONFIG_CARD_FAILED, "dc_config_card failed"},
        {KESTREL_REQUEST_FAILED, "dc_request_b failed (no card answered)"},
        {KESTREL_ATTRIB_FAILED, "dc_attrib failed"},
        {KESTREL_SETCPU_FAILED, "dc_setcpu failed"},
        {KESTREL_CPURESET_FAILED, "dc_cpureset failed"},
    };
    return kMeanings;
}

const char* KestrelErrorMeaning(uint32_t code) {
    for (const KestrelError& m : KestrelErrors()) {
        if (m.code == code) return m.text;
    }
    return nullptr;
}

const std::vector<Export>& KestrelExports() {
    using A = std::vector<Arg>;
    static const std::vector<Export> exports = {
        // Reader and card session.
        {"OpenReader", "ih3i", [](Handle, A& a) {
             return static_cast<int32_t>(OpenReader(0, a[0].number, a[1].Hex(), a[2].number));
         }, false},
        {"CloseReader", "", [](Handle h, A&) { return CloseReader(h); }},
        {"CardPowerOn_NoCheck", "", [](Handle h, A&) { return CardPowerOn_NoCheck(h); }},
        {"DevBeep", "i", [](Handle h, A& a) { return DevBeep(h, a[0].number); }},
        {"ReadCardType", "I", [](Handle h, A& a) { return ReadCardType(h, &a[0].outInt); }},
        {"RunAPDU", "ixR", [](Handle h, A& a) {
             const int32_t length = static_cast<int32_t>(a[1].bytes.size());
             return RunAPDU(h, a[0].number, a[1].Hex(), length, a[2].outBytes.data(), &a[2].outInt);
         }},
        {"SetAppNo", "i", [](Handle, A& a) { return SetAppNo(0, a[0].number); }},
        {"CardPowerOn", "o7o7B", [](Handle h, A& a) {
             return CardPowerOn(h, a[0].outBytes.data(), a[1].outBytes.data(), &a[2].outByte);
         }},
        // Issuing.
        {"SetUserID", "d7", [](Handle, A& a) { return SetUserID(0, a[0].Hex()); }},
        {"EraseCard", "", [](Handle h, A&) { return EraseCard(h); }},
        {"BasedFile", "", [](Handle h, A&) { return BasedFile(h); }},
        {"InstallKey", "i", [](Handle h, A& a) { return InstallKey(h, a[0].number); }},
        {"InitKey", "i", [](Handle h, A& a) { return InitKey(h, a[0].number); }},
        {"TestCardBasedFile", "", [](Handle h, A&) { return TestCardBasedFile(h); }},
        // Cardholder records.
        {"ReadBasicInfo", "o72", [](Handle h, A& a) { return ReadBasicInfo(h, a[0].outBytes.data()); }},
        {"WriteBasicInfo", "h72", [](Handle h, A& a) { return WriteBasicInfo(h, a[0].Hex()); }},
        {"ReadOwnerInfo", "o224", [](Handle h, A& a) { return ReadOwnerInfo(h, a[0].outBytes.data()); }},
        {"WriteOwnerInfo", "h224", [](Handle h, A& a) { return WriteOwnerInfo(h, a[0].Hex()); }},
        {"ReadUserID", "o7", [](Handle h, A& a) { return ReadUserID(h, a[0].outBytes.data()); }},
        {"ReadBarbackID", "o3", [](Handle h, A& a) { return ReadBarbackID(h, a[0].outBytes.data()); }},
        {"ReadOwnerBasicInfo", "o121", [](Handle h, A& a) { return ReadOwnerBasicInfo(h, a[0].outBytes.data()); }},
        {"ReadCardID", "o18", [](Handle h, A& a) { return ReadCardID(h, a[0].outBytes.data()); }},
        {"ReadPhotoInfo", "o5120", [](Handle h, A& a) { return ReadPhotoInfo(h, a[0].outBytes.data()); }},
        {"WritePhotoInfo", "h5120", [](Handle h, A& a) { return WritePhotoInfo(h, a[0].Hex()); }},
        {"ReadSpareInfo", "io64", [](Handle h, A& a) { return ReadSpareInfo(h, a[1].outBytes.data(), a[0].number); }},
        {"WriteSpareInfo", "ih64", [](Handle h, A& a) { return WriteSpareInfo(h, a[1].Hex(), a[0].number); }},
        {"ReadTradeInfo", "io23", [](Handle h, A& a) { return ReadTradeInfo(h, a[1].outBytes.data(), a[0].number); }},
        // Account balance.
        {"ReadAccntBalance", "I", [](Handle h, A& a) { return ReadAccntBalance(h, &a[0].outInt); }},
        {"ReadAccntBalance_ED", "I", [](Handle h, A& a) { return ReadAccntBalance_ED(h, &a[0].outInt); }},
        {"UpdateAccntBalance", "i", [](Handle h, A& a) { return UpdateAccntBalance(h, a[0].number); }},
        {"UpdateAccntBalance_ED", "i", [](Handle h, A& a) { return UpdateAccntBalance_ED(h, a[0].number); }},
        // Configuration cards.
        {"SetConfigureCardID", "d7i", [](Handle, A& a) { return SetConfigureCardID(0, a[0].Hex(), a[1].number); }},
        {"ConfigureCardErase", "", [](Handle h, A&) { return ConfigureCardErase(h); }},
        {"ConfigureCardBasedFile", "i", [](Handle h, A& a) { return ConfigureCardBasedFile(h, a[0].number); }},
        {"ConfigureCardInstallKey", "i", [](Handle h, A& a) { return ConfigureCardInstallKey(h, a[0].number); }},
        {"ConfigureCardInitKey", "i", [](Handle h, A& a) { return ConfigureCardInitKey(h, a[0].number); }},
        {"ReadConfigureCardID", "o7I", [](Handle h, A& a) {
             return ReadConfigureCardID(h, a[0].outBytes.data(), &a[1].outInt);
         }},
        {"WriteConfigureCardID", "d7i", [](Handle h, A& a) { return WriteConfigureCardID(h, a[0].Hex(), a[1].number); }},
        // The list comes back as its count and data: 2 + 4 L + L / 50 + 1 bytes.
        {"ReadConfigureInfo", "RII", [](Handle h, A& a) {
             a[0].outInt = 0;
             const int32_t result = ReadConfigureInfo(h, a[0].outBytes.data(), &a[1].outInt, &a[2].outInt);
             if (result == 0 && a[2].outInt == 2) {
                 const int count = a[0].outBytes[0] << 8 | a[0].outBytes[1];
                 a[0].outInt = 2 + 4 * count + count / 50 + 1;
             }
             return result;
         }},
        {"WriteConfigureInfo", "hii", [](Handle h, A& a) {
             // A mode-2 record: the count in its first two bytes, then the list.
             Arg& record = a[0];
             if (record.bytes.size() >= 2) {
                 const size_t count = static_cast<size_t>(record.bytes[0] << 8 | record.bytes[1]);
                 record.bytes.resize(std::max(record.bytes.size(), 2 + 4 * count + count / 50 + 1), 0);
             }
             return WriteConfigureInfo(h, record.Hex(), a[1].number, a[2].number);
         }},
    };
    return exports;
}

}  // namespace cardtool
