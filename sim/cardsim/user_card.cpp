#include "sim/cardsim/user_card.h"

#include <algorithm>

#include "sim/cardsim/card_crypto.h"

namespace cardsim {

namespace {

constexpr uint8_t kKeyRecordLength = 26;  // attributes (10) and key (16)
constexpr uint8_t kLineKeyType = 0x00;
constexpr uint8_t kExternalAuthKeyType = 0x0E;
constexpr uint8_t kPinRecordType = 0xFF;

uint16_t Fid(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

// DF and MF creation data: FID (2), 9 parameter bytes, name length n, the
// name (n), FF padding.
bool ParseDf(const Bytes& data, uint16_t& fid, Bytes& name) {
    if (data.size() < 12 || 12u + data[11] > data.size()) return false;
    fid = Fid(data.data());
    name.assign(data.begin() + 12, data.begin() + 12 + data[11]);
    return true;
}

// 00 and 90 free, 01..0F after external authentication with that key, FF never.
AccessRule Access(uint8_t code) {
    if (code == 0xFF) return AccessRule::Never();
    if (code >= 0x01 && code <= 0x0F) return AccessRule::Key(code);
    return AccessRule::Free();
}

// EF creation data: FID (2), type, b1, b2, b3, read access, update access.
//   31 transparent, b2 b3 the size; 32 linear fixed, 36 cyclic: b2 the
//   record length, b3 the count; 35 electronic purse, 37 electronic deposit.
std::unique_ptr<File> MakeEf(const Bytes& d) {
    const uint16_t fid = Fid(d.data());
    const AccessRule read = Access(d[6]);
    const AccessRule update = Access(d[7]);
    std::unique_ptr<File> ef;
    switch (d[2]) {
    case 0x31:
        ef = MakeBinary(fid, static_cast<size_t>(d[4] << 8 | d[5]), read, update);
        break;
    case 0x32:
    case 0x36:
        if (d[4] == 0 || d[5] == 0) return nullptr;
        ef = MakeRecords(d[2] == 0x32 ? FileKind::LinearFixed : FileKind::Cyclic, fid, d[4], d[5], read, update);
        break;
    case 0x35:
    case 0x37:
        ef = MakePurse(fid, d[2] == 0x35 ? kPurseEp : kPurseEd);
        ef->read = read;
        ef->update = update;
        break;
    default:
        return nullptr;
    }
    // The low byte of the FID doubles as the short identifier.
    if ((fid & 0xFF) >= 1 && (fid & 0xFF) <= 30) ef->sfi = static_cast<uint8_t>(fid & 0xFF);
    return ef;
}

// Attributes: type (A[0]) and id (A[4]). Type 00 is the DF's line-protection
// (master) key, 0E an external-authentication key; the rest (09 load, 02
// purchase, 0C TAC, ...) are kept by type for the commands that use them.
Key KeyFromRecord(const uint8_t* attributes, const uint8_t* value) {
    Key k;
    k.type = attributes[0];
    k.id = attributes[4];
    k.attributes.assign(attributes, attributes + 10);
    k.value.assign(value, value + 16);
    if (k.type == kLineKeyType) {
        k.use = KeyUse::LineProtection;
    } else if (k.type == kExternalAuthKeyType) {
        k.use = KeyUse::ExternalAuth;
    } else {
        k.use = KeyUse::Other;
    }
    return k;
}

// Line-protection and external-authentication keys are found by id alone,
// so a new one replaces any of that id, whatever type it was installed with.
void Install(File& df, Key key) {
    if (key.use != KeyUse::Other) df.RemoveKeys(key.use, key.id);
    df.PutKey(std::move(key));
}

}  // namespace

UserCard::UserCard(CardOptions options) : CpuCard(std::move(options)) {
    AddCommand(0x80, 0x8A, Sm::Never, [this](const Apdu& a) { return CreateFile(a); });
    AddCommand(0x80, 0xD4, Sm::Allowed, [this](const Apdu& a) { return WriteKey(a); });
    AddCommand(0x80, 0x1C, Sm::Required, [this](const Apdu& a) { return CloseDf(a); });
    AddCommand(0x80, 0x80, Sm::Required, [this](const Apdu& a) { return EraseDf(a); });
    AddExactClassCommand(0x06, 0xA1, [this](const Apdu& a) { return InstallPin(a); });
    AddCommand(0x80, 0x5C, Sm::Never, [this](const Apdu& a) { return GetBalance(a); });
    AddCommand(0x80, 0x50, Sm::Never, [this](const Apdu& a) { return Initialize(a); });
    AddCommand(0x80, 0x52, Sm::Never, [this](const Apdu& a) { return CreditForLoad(a); });
    AddCommand(0x80, 0x54, Sm::Never, [this](const Apdu& a) { return DebitForPurchase(a); });
}

void UserCard::Reset() {
    CpuCard::Reset();
    pending_ = Transaction{};
    pendingFresh_ = false;
}

// The transaction started by the previous command survives this one's
// arrival; older ones end. GET RESPONSE leaves everything as it is.
void UserCard::CommandArrives(const Bytes& command) {
    if (command.size() >= 2 && command[0] == 0x00 && command[1] == 0xC0) return;
    if (pendingFresh_) {
        pendingFresh_ = false;
    } else {
        pending_ = Transaction{};
    }
}

// ---- file creation ----

Reply UserCard::CreateFile(const Apdu& a) {
    if (a.p2 != 0) return Reply::Status(sw::kWrongP1P2);
    switch (a.p1) {
    case 0x00:
        return CreateMf(a);
    case 0x01:
        return CreateDf(a);
    case 0x02:
        return CreateEf(a);
    default:
        return Reply::Status(sw::kWrongP1P2);
    }
}

Reply UserCard::CreateMf(const Apdu& a) {
    uint16_t fid = 0;
    Bytes name;
    if (!ParseDf(a.data, fid, name)) return Reply::Status(sw::kWrongLength);
    if (Mf() != nullptr) return Reply::Status(sw::kFileExists);
    SetMf(MakeDf(fid, std::move(name)));
    return Reply::Ok();
}

uint16_t UserCard::OpenForCreation() const {
    if (Mf() == nullptr || CurrentDf()->closed) return sw::kConditionsNotSatisfied;
    return sw::kOk;
}

// The new DF is not entered: the host selects it next.
Reply UserCard::CreateDf(const Apdu& a) {
    if (const uint16_t status = OpenForCreation(); status != sw::kOk) return Reply::Status(status);
    uint16_t fid = 0;
    Bytes name;
    if (!ParseDf(a.data, fid, name)) return Reply::Status(sw::kWrongLength);
    if (CurrentDf()->Child(fid) != nullptr) return Reply::Status(sw::kFileExists);
    CurrentDf()->Add(MakeDf(fid, std::move(name)));
    return Reply::Ok();
}

Reply UserCard::CreateEf(const Apdu& a) {
    if (const uint16_t status = OpenForCreation(); status != sw::kOk) return Reply::Status(status);
    if (a.data.size() != 8) return Reply::Status(sw::kWrongLength);
    if (CurrentDf()->Child(Fid(a.data.data())) != nullptr) return Reply::Status(sw::kFileExists);
    std::unique_ptr<File> ef = MakeEf(a.data);
    if (ef == nullptr) return Reply::Status(sw::kWrongData);
    CurrentDf()->Add(std::move(ef));
    return Reply::Ok();
}

// ---- keys ----

void UserCard::InstallPins(File& df, const std::vector<Bytes>& pins) {
    df.keys.erase(std::remove_if(df.keys.begin(), df.keys.end(), [](const Key& k) { return k.use == KeyUse::Pin; }),
                  df.keys.end());
    uint8_t id = 0;
    for (const Bytes& pin : pins) df.PutKey(MakeKey(KeyUse::Pin, id++, pin, 3));
}

void UserCard::InstallIssuerPin(File& df) {
    std::vector<Bytes> pins{Options().issuerPin};
    if (!Options().cardholderPin.empty()) pins.push_back(Options().cardholderPin);
    InstallPins(df, pins);
}

// Plain: attributes (10) and key (16). Enciphered: a 32-byte record
//   L | L bytes | 80 00..
// where L = 26 is attributes and key; any other record is the issuer PIN's.
// P1 P2 are not interpreted: the attributes say which key it is.
Reply UserCard::WriteKey(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    File& df = *CurrentDf();
    if (!a.secured) {
        if (a.data.size() != kKeyRecordLength) return Reply::Status(sw::kWrongLength);
        // In the clear only while the DF is being built (until 84 1C closes it).
        if (df.closed) return Reply::Status(sw::kSecurityNotSatisfied);
        Install(df, KeyFromRecord(a.data.data(), a.data.data() + 10));
        return Reply::Ok();
    }
    if (a.data.size() != 32) return Reply::Status(sw::kWrongLength);
    const Bytes plain = crypto::DecryptBlocks(a.lineKey, a.data.data(), a.data.size());
    if (plain[0] == kKeyRecordLength) {
        Install(df, KeyFromRecord(plain.data() + 1, plain.data() + 11));
        return Reply::Ok();
    }
    const CardOptions::PinRecord* known = nullptr;
    for (const CardOptions::PinRecord& r : Options().pinRecords) {
        if (r.record == plain) known = &r;
    }
    if (known != nullptr) {
        InstallPins(df, known->pins);
    } else {
        InstallIssuerPin(df);
    }
    df.PutKey(MakeKey(KeyUse::Other, 0x00, plain, 0, kPinRecordType));
    return Reply::Ok();
}

Reply UserCard::InstallPin(const Apdu&) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    InstallIssuerPin(*CurrentDf());
    return Reply::Ok();
}

// ---- end of creation, erase ----

Reply UserCard::CloseDf(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    if (a.p1 != 0 || a.p2 != 0) return Reply::Status(sw::kWrongP1P2);
    if (!a.data.empty()) return Reply::Status(sw::kWrongLength);
    CurrentDf()->closed = true;
    return Reply::Ok();
}

Reply UserCard::EraseDf(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    if (a.p1 != 0 || a.p2 > 0x01) return Reply::Status(sw::kWrongP1P2);
    if (!a.data.empty()) return Reply::Status(sw::kWrongLength);
    if (a.p2 == 0x00) {
        SetMf(nullptr);  // the whole file system: the card is blank again
    } else {
        Erase(*CurrentDf());
    }
    return Reply::Ok();
}

}  // namespace cardsim
