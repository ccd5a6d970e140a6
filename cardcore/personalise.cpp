#include "cardcore/personalise.h"

#include <cstring>
#include <iterator>

#include "cardcore/apdu_builders.h"
#include "cardcore/bcd_text.h"
#include "cardcore/iso_commands.h"
#include "cardcore/keys.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/secure.h"
#include "cardcore/status_words.h"

namespace tessera {

namespace {

// Stored commands, sent unchanged (the first Lc + 5 bytes). Create file:
// 80 8A P1 00 Lc, P1 00 MF, 01 DF, 02 EF.
//   MF, DF: FID | 9 parameter bytes | name length | name | FF padding
//   EF:     FID | type | size or record layout (3) | read and update access
const char kMf[] = "808A00001C3F00100008330" "11A0380000E" "315041592E5359532E4444463031" "FFFF";  // "1PAY.SYS.DDF01"
const char kDf03[] = "808A01001CDF0310000032016C00F00009A00000800386980700FFFFFFFFFFFFFF";
const char kAdf1[] = "808A01001CADF120000000016C00F00009A00000000386980701FFFFFFFFFFFFFF";
const char kAdf2[] = "808A01001CADF220000000016C00F00009A00000000386980702FFFFFFFFFFFFFF";
const char kDf03Ef15[] = "808A020008EF1531000048" "0001";
const char kTestEf01[] = "808A020008EF01310000E1" "0000";
const char kTestEf02[] = "808A020008EF023200170A" "0000";
const char kTestEf15[] = "808A020008EF15310000E1" "0000";
const char kConfigurationEf15[] = "808A020008EF1531001000" "0001";
// The application EF set, in this order, in ADF1 and ADF2.
const char* const kApplicationEfs[] = {
    "808A020008EF023518FFFF9090",  // EF02
    "808A020008EF033718FFFF9090",  // EF03
    "808A020008EF183600170A90FF",  // EF18
    "808A020008EF15310000E10001",  // EF15
    "808A020008EF1631000040" "0002",  // EF16
    "808A020008EF1731000040" "0003",  // EF17
    "808A020008EF1931000040" "0004",  // EF19
};
// Card type 1: the issuer PIN, and the attributes of DF03's master key
// (TK1), written in the clear.
const char kPlainPin[] = "06A17226051B47715058" "89562820276210DBDCDAEBEBDC";
constexpr uint8_t kDf03KeyAttributes[10] = {0x00, 0x18, 0x01, 0x00, 0x01, 0x00, 0x0F, 0x03, 0x03, 0xFF};

// Records written with WriteKeySecure (32 bytes each).
const char kPinRecord[] = "289B523412869109775158355509CCEBABABCA24" "000000000000000000000000";
const char kConfigurationPinRecord[] = "939B6678586158297220253397085371" "55DAAB78000000000000000000000000";

// P2 of the erase by card type.
constexpr uint8_t kEraseType1 = 0x01;
constexpr uint8_t kEraseType2 = 0x00;
constexpr uint16_t kMfFid = 0x3F00;
constexpr uint16_t kDf03Fid = 0xDF03;
constexpr uint16_t kAdf1Fid = 0xADF1;
constexpr uint16_t kAdf2Fid = 0xADF2;
constexpr uint8_t kDf03MasterIndex = 0x02;  // PSAM index of DF03's master key

// Sends the first Lc + 5 bytes of a stored command to the user card.
int32_t SendStored(DcHandle handle, const char* hex) {
    uint8_t bytes[kApduBuffer];
    const int n = static_cast<int>(std::strlen(hex) / 2);
    if (HexToBytes(hex, n, bytes) != kOk || n < 5 || bytes[4] + 5 > n) return kBadText;
    Apdu command;
    command.Add(bytes, bytes[4] + 5);
    return Exchange(handle, kUserCard, command);
}

// DF03's master key, TK1, sent in the clear while DF03 has none.
int32_t SendPlainDf03Key(DcHandle handle) {
    Key16 tk1{};
    const int32_t configured = CardKey(CardKeyName::TK1, tk1);
    if (configured != kOk) return configured;
    Apdu write = command::WritePlainKey(kDf03KeyAttributes, tk1.data());
    return Exchange(handle, kUserCard, write);
}

// Sends a command that carries a MAC (SendWithMac).
int32_t SendSecured(DcHandle handle, const Apdu& header, int scheme) {
    return SendWithMac(handle, header.Bytes(), scheme);
}

int32_t WriteStoredKey(DcHandle handle, const char* hex) {
    uint8_t record[32];
    HexToBytes(hex, 32, record);
    return WriteKeySecure(handle, record);
}

// Runs the steps in order; the first failure ends the run.
template <typename... Steps>
int32_t Run(Steps... steps) {
    int32_t result = kOk;
    ((result == kOk ? (result = steps()) : 0), ...);
    return result;
}

int32_t SendAllStored(DcHandle handle, const char* const* commands, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int32_t result = SendStored(handle, commands[i]);
        if (result != kOk) return result;
    }
    return kOk;
}

int32_t CreateApplicationEfs(DcHandle handle) {
    return SendAllStored(handle, kApplicationEfs, std::size(kApplicationEfs));
}

// A DF selection whose failure is a missing file system: -1.
int32_t RequireDf(DcHandle handle, uint16_t fid) {
    return SelectFile(handle, kUserCard, fid) == kOk ? kOk : kSelectionFailed;
}

// One value application: create, select, (PIN record,) EF set, close.
int32_t BuildApplication(DcHandle handle, const char* create, uint16_t fid, bool pinRecord, int scheme) {
    return Run([&] { return SendStored(handle, create); },
               [&] { return SelectFile(handle, kUserCard, fid); },
               [&] { return pinRecord ? WriteStoredKey(handle, kPinRecord) : kOk; },
               [&] { return CreateApplicationEfs(handle); },
               [&] { return SendSecured(handle, command::CloseDf(), scheme); });
}

// Closes DF03 and answers with its selection.
int32_t CloseDf03(DcHandle handle, int scheme) {
    return Run([&] { return SelectFile(handle, kUserCard, kDf03Fid); },
               [&] { return SendSecured(handle, command::CloseDf(), scheme); },
               [&] { return SelectFile(handle, kUserCard, kDf03Fid); });
}

int32_t PersonaliseType2(DcHandle handle) {
    return Run([&] { return PowerOnSlot(handle, kUserCard, nullptr, nullptr); },
               [&] { return SendStored(handle, kMf); },
               [&] { return SendStored(handle, kDf03); },
               [&] { return RequireDf(handle, kDf03Fid); },
               [&] { return SendStored(handle, kDf03Ef15); },
               [&] { return WriteStoredKey(handle, kPinRecord); },
               [&] { return BuildApplication(handle, kAdf1, kAdf1Fid, true, 2); },
               [&] { return SelectFile(handle, kUserCard, kMfFid); },
               [&] { return SelectFile(handle, kUserCard, kDf03Fid); },
               [&] { return BuildApplication(handle, kAdf2, kAdf2Fid, true, 2); },
               [&] { return CloseDf03(handle, 2); });
}

// The card maker delivered the MF and DF03; ADF1 must not exist yet.
int32_t PersonaliseType1(DcHandle handle) {
    if (SelectFile(handle, kUserCard, kDf03Fid) != kOk) return kSelectionFailed;
    if (SelectFile(handle, kUserCard, kAdf1Fid) == kOk) return kSelectionFailed;
    return Run([&] { return SendPlainDf03Key(handle); },
               [&] { return SendStored(handle, kDf03Ef15); },
               [&] { return SendStored(handle, kPlainPin); },
               [&] { return BuildApplication(handle, kAdf1, kAdf1Fid, false, 1); },
               [&] { return SelectFile(handle, kUserCard, kMfFid); },
               [&] { return SelectFile(handle, kUserCard, kDf03Fid); },
               [&] { return BuildApplication(handle, kAdf2, kAdf2Fid, false, 1); },
               [&] { return CloseDf03(handle, 1); });
}

// Test and configuration cards: MF, DF03 with its EF15 and a PIN record,
// ADF1 with one EF.
int32_t PersonaliseSmallCard(DcHandle handle, const char* pinRecord, const char* const* df03Efs, size_t df03EfCount,
                             const char* adf1Ef) {
    int32_t cardType = 0;
    if (GetCardType(handle, &cardType) != kOk || cardType != 2) return kNotCardType2;
    return Run([&] { return PowerOnSlot(handle, kUserCard, nullptr, nullptr); },
               [&] { return SendStored(handle, kMf); },
               [&] { return SendStored(handle, kDf03); },
               [&] { return RequireDf(handle, kDf03Fid); },
               [&] { return SendAllStored(handle, df03Efs, df03EfCount); },
               [&] { return WriteStoredKey(handle, pinRecord); },
               [&] { return SendStored(handle, kAdf1); },
               [&] { return SelectFile(handle, kUserCard, kAdf1Fid); },
               [&] { return WriteStoredKey(handle, pinRecord); },
               [&] { return SendStored(handle, adf1Ef); },
               [&] { return SendSecured(handle, command::CloseDf(), 2); },
               [&] { return CloseDf03(handle, 2); });
}

// After an erase: the applications are gone when ADF1 is (6A82) or when it
// can still be selected; any other answer is returned.
int32_t CheckAdf1Gone(DcHandle handle) {
    const int32_t selected = SignExtend16(SelectFile(handle, kUserCard, kAdf1Fid));
    return selected == card::sw::kFileNotFound ? kOk : selected;
}

// The erase MAC from the PSAM in its purse application (DF03's master key
// is derived there), card type 2: 80 FA 05 00 10 | challenge |
// 00 00 00 00 | the erase (5) | 80 00 00 -> MAC.
int32_t EraseWithPsamType2(DcHandle handle, const uint8_t* diversification) {
    uint8_t macData[16] = {};
    int32_t result = SelectPsamFile(handle, kPsamPurseApplication);
    if (result == kOk) result = GetChallenge(handle, kUserCard, macData, 4);
    if (result != kOk) return result;
    Apdu erase = command::EraseDf(kEraseType2);
    std::memcpy(macData + 8, erase.Bytes(), static_cast<size_t>(erase.Length()));
    macData[13] = 0x80;
    uint8_t mac[4];
    result = PsamDerive(handle, kDf03MasterIndex, diversification);
    if (result == kOk) result = PsamCompute(handle, 0x05, macData, 16, mac, 4);
    if (result != kOk) return result;
    erase.Add(mac, 4);
    return Exchange(handle, kUserCard, erase);
}

// Card type 1: the PSAM, in its purse application, gives the session key
// (80 FA 00 00 08 | challenge), the host computes the MAC.
int32_t EraseWithPsamType1(DcHandle handle, const uint8_t* diversification) {
    uint8_t challenge[8], session[8], mac[4];
    int32_t result = SelectPsamFile(handle, kPsamPurseApplication);
    if (result == kOk) result = GetChallenge(handle, kUserCard, challenge, 8);
    if (result == kOk) result = PsamDerive(handle, kDf03MasterIndex, diversification);
    if (result == kOk) result = PsamCompute(handle, 0x00, challenge, 8, session, 8);
    if (result != kOk) return result;
    Apdu erase = command::EraseDf(kEraseType1);
    Mac(session, 1, erase.Bytes(), erase.Length(), nullptr, mac);
    erase.Add(mac, 4);
    return Exchange(handle, kUserCard, erase);
}

// Results are narrowed and sign-extended. A refused erase is reported with
// the card's status: the applications were not erased.
int32_t EraseType2(DcHandle handle, const uint8_t* diversification) {
    SelectFile(handle, kUserCard, kMfFid);  // not checked
    const int32_t selected = SignExtend16(SelectFile(handle, kUserCard, kDf03Fid));
    if (selected == card::sw::kConditionsNotSatisfied) return kOk;  // no file system: nothing to erase
    if (selected != kOk) return selected;
    int32_t result = SendSecured(handle, command::EraseDf(kEraseType2), 2);
    if (result == card::sw::kWrongMac) result = EraseWithPsamType2(handle, diversification);
    return SignExtend16(result);
}

int32_t EraseType1(DcHandle handle, const uint8_t* diversification) {
    SelectFile(handle, kUserCard, kMfFid);  // not checked
    const int32_t selected = SignExtend16(SelectFile(handle, kUserCard, kDf03Fid));
    if (selected == card::sw::kConditionsNotSatisfied) return kOk;
    if (selected != kOk) return selected;
    const int32_t result = SendSecured(handle, command::EraseDf(kEraseType1), 1);
    if (result == kOk) return CheckAdf1Gone(handle);
    if (result != card::sw::kWrongMac) return SignExtend16(result);
    // DF03's master key is no longer TK1: erase with the derived one, then
    // give DF03 its TK1 back for the next personalisation.
    const int32_t erased = EraseWithPsamType1(handle, diversification);
    if (erased != kOk) return SignExtend16(erased);
    return SignExtend16(Run([&] { return SelectFile(handle, kUserCard, kMfFid); },
                            [&] { return SelectFile(handle, kUserCard, kDf03Fid); },
                            [&] { return SendPlainDf03Key(handle); }));
}

}  // namespace

int32_t PersonaliseUserCard(DcHandle handle) {
    int32_t cardType = 0;
    const int32_t probed = GetCardType(handle, &cardType);
    if (probed != kOk) return probed;
    return cardType == 1 ? PersonaliseType1(handle) : PersonaliseType2(handle);
}

int32_t PersonaliseTestCard(DcHandle handle) {
    const char* const df03Efs[] = {kDf03Ef15, kTestEf01, kTestEf02};
    return PersonaliseSmallCard(handle, kPinRecord, df03Efs, 3, kTestEf15);
}

int32_t PersonaliseConfigurationCard(DcHandle handle) {
    const char* const df03Efs[] = {kDf03Ef15};
    return PersonaliseSmallCard(handle, kConfigurationPinRecord, df03Efs, 1, kConfigurationEf15);
}

int32_t EraseApplications(DcHandle handle, const uint8_t diversification[8]) {
    if (diversification == nullptr) return kNullArgument;
    int32_t cardType = 0;
    const int32_t probed = GetCardType(handle, &cardType);
    if (probed != kOk) return probed;
    return cardType == 1 ? EraseType1(handle, diversification) : EraseType2(handle, diversification);
}

}  // namespace tessera
