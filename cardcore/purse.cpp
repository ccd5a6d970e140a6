#include "cardcore/purse.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cardcore/apdu_builders.h"
#include "cardcore/bcd_text.h"
#include "cardcore/iso_commands.h"
#include "cardcore/keys.h"
#include "cardcore/reader_session.h"
#include "cardcore/result_codes.h"
#include "cardcore/secure.h"

namespace tessera {

namespace {

constexpr uint16_t kMfFid = 0x3F00;
constexpr uint16_t kDf03Fid = 0xDF03;
constexpr uint16_t kTerminalFile = 0x0016;
constexpr uint8_t kKeyIndex = 0x01;
constexpr uint8_t kLoadKeyIndex = 0x17;  // PSAM index of the load key

// Transaction type bytes.
uint8_t LoadType(Purse purse) { return purse == Purse::Wallet ? 0x02 : 0x01; }
uint8_t PurchaseType(Purse purse) { return purse == Purse::Wallet ? 0x06 : 0x05; }
// P2 of the purse commands.
uint8_t P2(Purse purse) { return static_cast<uint8_t>(purse); }

using command::Stamp;

// The local clock as BCD, each field formatted in decimal and packed.
Stamp Now() {
    const platform::LocalTime now = State().clock->Now();
    char text[16];
    Stamp stamp{};
    std::snprintf(text, sizeof text, "%04d%02d%02d", now.year, now.month, now.day);
    PackBcd(text, 4, stamp.date);
    std::snprintf(text, sizeof text, "%02d%02d%02d", now.hour, now.minute, now.second);
    PackBcd(text, 3, stamp.time);
    return stamp;
}

int32_t VerifyDefaultPin(DcHandle handle) {
    std::string pin;
    const int32_t configured = DefaultPin(pin);
    if (configured != kOk) return configured;
    return VerifyPin(handle, pin.c_str());
}

// Runs the steps in order; the first failure ends the run.
template <typename... Steps>
int32_t Run(Steps... steps) {
    int32_t result = kOk;
    ((result == kOk ? (result = steps()) : 0), ...);
    return result;
}

// User card before a load or purchase: MF, DF03, the application, PIN.
int32_t OpenApplication(DcHandle handle, int32_t fid) {
    return Run([&] { return SelectFile(handle, kUserCard, kMfFid); },
               [&] { return SelectFile(handle, kUserCard, kDf03Fid); },
               [&] { return SelectFile(handle, kUserCard, static_cast<uint16_t>(fid)); },
               [&] { return VerifyDefaultPin(handle); });
}

// The PSAM's terminal number: MF, EF 0016, 6 bytes at offset 0.
int32_t ReadTerminalNumber(DcHandle handle, uint8_t terminal[6]) {
    const int psam = State().psamSlot;
    int received = 0;
    const int32_t result = Run([&] { return SelectPsamFile(handle, kMfFid); },
                               [&] { return SelectEf(handle, psam, kTerminalFile); },
                               [&] { return ReadBinary(handle, psam, 0, 6, terminal, &received); });
    if (result == kOk && received < 6) return kReaderFailed;
    return result;
}

// The reply to INITIALIZE FOR LOAD (apdu_builders.h has its layout).
constexpr int kLoadReply = 16;

// The load session key from the PSAM in its purse application (selected
// here: the load key lives there): derived with the load key (index 17) and
// the diversification data, then enciphering random (4) | online counter
// (2) | 80 00.
int32_t LoadSessionKey(DcHandle handle, const uint8_t* diversification, const Reply& initialized,
                       uint8_t session[8]) {
    uint8_t input[8] = {};
    std::memcpy(input, initialized.Data() + 8, 4);
    std::memcpy(input + 4, initialized.Data() + 4, 2);
    input[6] = 0x80;
    return Run([&] { return SelectPsamFile(handle, kPsamPurseApplication); },
               [&] { return PsamDerive(handle, kLoadKeyIndex, diversification); },
               [&] { return PsamCompute(handle, 0x00, input, 8, session, 8); });
}

int32_t RunCredit(DcHandle handle, int32_t fid, Purse purse, uint32_t amount, const uint8_t* diversification) {
    uint8_t terminal[6];
    int32_t result = Run([&] { return OpenApplication(handle, fid); },
                         [&] { return ReadTerminalNumber(handle, terminal); });
    if (result != kOk) return result;
    const Stamp stamp = Now();
    Apdu initialize = command::InitializeForLoad(P2(purse), kKeyIndex, amount, terminal);
    Reply initialized;
    result = ExchangeFor(handle, kUserCard, initialize, initialized, kLoadReply);
    if (result != kOk) return result;
    uint8_t session[8];
    result = LoadSessionKey(handle, diversification, initialized, session);
    if (result != kOk) return result;
    // MAC2 over amount (4) | type | terminal (6) | date (4) | time (3)
    Apdu macInput;
    macInput.Add32(amount).Add({LoadType(purse)}).Add(terminal, 6).Add(stamp.date, 4).Add(stamp.time, 3);
    uint8_t mac2[4];
    Mac(session, 1, macInput.Bytes(), macInput.Length(), nullptr, mac2);
    Apdu credit = command::CreditForLoad(stamp, mac2);
    return Exchange(handle, kUserCard, credit);
}

// The reply to INITIALIZE FOR PURCHASE (apdu_builders.h has its layout).
constexpr int kPurchaseReply = 15;

int32_t RunDebit(DcHandle handle, int32_t fid, Purse purse, uint32_t amount, const uint8_t* diversification) {
    uint8_t terminal[6];
    int32_t result = Run([&] { return OpenApplication(handle, fid); },
                         [&] { return ReadTerminalNumber(handle, terminal); });
    if (result != kOk) return result;
    const Stamp stamp = Now();
    Apdu initialize = command::InitializeForPurchase(P2(purse), kKeyIndex, amount, terminal);
    Reply initialized;
    result = ExchangeFor(handle, kUserCard, initialize, initialized, kPurchaseReply);
    if (result != kOk) return result;
    // The PSAM gives the terminal transaction number (4) and MAC1 (4).
    Apdu mac1Command =
        command::PurchaseMac1(initialized.Data(), amount, PurchaseType(purse), stamp, diversification);
    Reply mac1;
    const int psam = State().psamSlot;
    result = Run([&] { return SelectPsamFile(handle, kPsamPurseApplication); },
                 [&] { return ExchangeFor(handle, psam, mac1Command, mac1, 8); });
    if (result != kOk) return result;
    Apdu debit = command::DebitForPurchase(mac1.Data(), stamp, mac1.Data() + 4);
    return Exchange(handle, kUserCard, debit);
}

}  // namespace

int32_t GetBalance(DcHandle handle, int32_t fid, Purse purse, int32_t* balance) {
    if (balance == nullptr) return kNullArgument;
    int32_t result = Run([&] { return SelectFile(handle, kUserCard, kMfFid); },
                         [&] { return SelectFile(handle, kUserCard, kDf03Fid); },
                         [&] { return VerifyDefaultPin(handle); },
                         [&] { return SelectFile(handle, kUserCard, static_cast<uint16_t>(fid)); });
    if (result != kOk) return result;
    Apdu getBalance = command::GetBalance(P2(purse));
    Reply reply;
    result = ExchangeFor(handle, kUserCard, getBalance, reply, 4);
    if (result == kOk) *balance = static_cast<int32_t>(Read32(reply.Data()));
    return result;
}

int32_t Credit(DcHandle handle, int32_t fid, Purse purse, int32_t amount, const uint8_t diversification[8]) {
    if (diversification == nullptr) return kNullArgument;
    return RunCredit(handle, fid, purse, static_cast<uint32_t>(amount), diversification);
}

int32_t Debit(DcHandle handle, int32_t fid, Purse purse, int32_t amount, const uint8_t diversification[8]) {
    if (diversification == nullptr) return kNullArgument;
    return RunDebit(handle, fid, purse, static_cast<uint32_t>(amount), diversification);
}

// The application is selected from the MF down, as for a load: selected by
// its FID alone it is found only from DF03 or a sibling application, so the
// result would depend on where an earlier call left the card.
int32_t AuthenticateCard(DcHandle handle, int32_t fid, const uint8_t diversification[8]) {
    if (diversification == nullptr) return kNullArgument;
    int32_t result = Run([&] { return SelectFile(handle, kUserCard, kMfFid); },
                         [&] { return SelectFile(handle, kUserCard, kDf03Fid); },
                         [&] { return SelectFile(handle, kUserCard, static_cast<uint16_t>(fid)); },
                         [&] { return VerifyDefaultPin(handle); });
    if (result != kOk) return result;
    Now();  // the load's date and time are formed but sent nowhere
    const uint32_t amount = 10;
    const uint8_t terminal[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    Apdu initialize = command::InitializeForLoad(P2(Purse::Wallet), kKeyIndex, amount, terminal);
    Reply initialized;
    result = Exchange(handle, kUserCard, initialize, initialized);
    if (result != kOk) return result;
    // A reply too short to hold MAC1 proves nothing: fail closed.
    if (initialized.DataLength() < kLoadReply) return kMacMismatch;
    uint8_t session[8];
    result = LoadSessionKey(handle, diversification, initialized, session);
    if (result != kOk) return result;
    // Expected MAC1 over old balance (4) | amount (4) | 02 | terminal (6)
    Apdu macInput;
    macInput.Add(initialized.Data(), 4).Add32(amount).Add({LoadType(Purse::Wallet)}).Add(terminal, 6);
    uint8_t expected[4];
    Mac(session, 1, macInput.Bytes(), macInput.Length(), nullptr, expected);
    return std::memcmp(expected, initialized.Data() + 12, 4) == 0 ? kOk : kMacMismatch;
}

}  // namespace tessera
