#include "sim/cardsim/cpu_card.h"

#include <algorithm>
#include <cstring>

#include "sim/cardsim/card_crypto.h"

namespace cardsim {

namespace {

uint16_t TriesStatus(uint8_t left) { return static_cast<uint16_t>(sw::kTriesLeft | (left & 0x0F)); }

}  // namespace

CpuCard::CpuCard(CardOptions options) : options_(std::move(options)) {
    AddCommand(0x00, 0xA4, Sm::Never, [this](const Apdu& a) { return Select(a); });
    AddCommand(0x00, 0xB0, Sm::Allowed, [this](const Apdu& a) { return ReadBinary(a); });
    AddCommand(0x00, 0xD6, Sm::Allowed, [this](const Apdu& a) { return UpdateBinary(a); });
    AddCommand(0x00, 0xB2, Sm::Allowed, [this](const Apdu& a) { return ReadRecord(a); });
    AddCommand(0x00, 0xDC, Sm::Allowed, [this](const Apdu& a) { return UpdateRecord(a); });
    AddCommand(0x00, 0x84, Sm::Never, [this](const Apdu& a) { return GetChallenge(a); });
    AddCommand(0x00, 0x82, Sm::Never, [this](const Apdu& a) { return ExternalAuthenticate(a); });
    AddCommand(0x00, 0x20, Sm::Never, [this](const Apdu& a) { return Verify(a); });
    AddCommand(0x00, 0xC0, Sm::Never, [this](const Apdu& a) { return GetResponse(a); });
}

CpuCard::~CpuCard() = default;

void CpuCard::SetMf(std::unique_ptr<File> mf) {
    mf_ = std::move(mf);
    Reset();
}

void CpuCard::AddCommand(uint8_t cla, uint8_t ins, Sm sm, Handler handler) {
    commands_.push_back(Command{cla, ins, sm, false, std::move(handler)});
}

void CpuCard::AddExactClassCommand(uint8_t cla, uint8_t ins, Handler handler) {
    commands_.push_back(Command{cla, ins, Sm::Never, true, std::move(handler)});
}

void CpuCard::CommandArrives(const Bytes&) {}

void CpuCard::Reset() {
    currentDf_ = mf_.get();
    currentEf_ = nullptr;
    grants_.clear();
    challengeValid_ = false;
    waiting_.clear();
}

Bytes CpuCard::Exchange(const Bytes& command) {
    // Data waiting for GET RESPONSE survive only until the next command.
    const bool getResponse = command.size() >= 2 && command[0] == 0x00 && command[1] == 0xC0;
    CommandArrives(command);
    Reply reply = Dispatch(command);
    if (!getResponse) reply = Chain(std::move(reply));
    return reply.Encode();
}

Reply CpuCard::Dispatch(const Bytes& command) {
    Apdu a;
    if (!Apdu::Parse(command, a)) {
        waiting_.clear();
        return Reply::Status(sw::kWrongLength);
    }
    if (a.ins != 0xC0) waiting_.clear();
    for (const Command& c : commands_) {
        if (c.exactClass && c.cla == a.cla && c.ins == a.ins) return c.handler(a);
    }
    const uint8_t baseClass = static_cast<uint8_t>(a.cla & ~0x04);
    const bool secured = (a.cla & 0x04) != 0;
    if (baseClass != 0x00 && baseClass != 0x80) return Reply::Status(sw::kWrongClass);
    const Command* found = nullptr;
    bool insKnown = false;
    for (const Command& c : commands_) {
        if (c.exactClass || c.ins != a.ins) continue;
        insKnown = true;
        if (c.cla == baseClass) found = &c;
    }
    if (!insKnown) return Reply::Status(sw::kUnknownInstruction);
    if (found == nullptr) return Reply::Status(sw::kWrongClass);
    if (secured && found->sm == Sm::Never) return Reply::Status(sw::kWrongClass);
    if (!secured && found->sm == Sm::Required) return Reply::Status(sw::kSecurityNotSatisfied);
    if (secured) {
        const uint16_t status = CheckLineMac(command, a);
        if (status != sw::kOk) return Reply::Status(status);
    }
    return found->handler(a);
}

// The DF's own key, never one of a DF above: a new DF stays under the
// transport key until its own key is written, whatever its parents hold.
const Bytes& CpuCard::LineKey() const {
    if (currentDf_ != nullptr) {
        if (const Key* k = currentDf_->FirstKey(KeyUse::LineProtection)) return k->value;
    }
    return options_.transportKey;
}

// The MAC covers the command as sent up to its last 4 bytes (Lc counts
// them). One challenge serves one secured command.
uint16_t CpuCard::CheckLineMac(const Bytes& command, Apdu& a) {
    if (a.data.size() < 4) return sw::kWrongLength;
    if (!challengeValid_) return sw::kWrongMac;
    challengeValid_ = false;
    const size_t covered = 5 + a.data.size() - 4;
    crypto::LineMac mac;
    if (!crypto::ComputeLineMac(options_.scheme, LineKey(), challenge_, command.data(), covered, mac)) {
        return sw::kWrongMac;
    }
    if (std::memcmp(mac.mac, command.data() + covered, 4) != 0) return sw::kWrongMac;
    a.data.resize(a.data.size() - 4);
    a.secured = true;
    a.lineKey = std::move(mac.dataKey);
    return sw::kOk;
}

Reply CpuCard::Chain(Reply reply) {
    if (reply.sw != sw::kOk || options_.chainAbove < 0 ||
        reply.data.size() <= static_cast<size_t>(options_.chainAbove)) {
        return reply;
    }
    waiting_ = std::move(reply.data);
    return Reply::Status(static_cast<uint16_t>(sw::kMoreData | (waiting_.size() & 0xFF)));
}

Reply CpuCard::GetResponse(const Apdu& a) {
    if (waiting_.empty()) return Reply::Status(sw::kConditionsNotSatisfied);
    if (a.p1 != 0 || a.p2 != 0) return Reply::Status(sw::kWrongP1P2);
    if (a.le < 0) return Reply::Status(sw::kWrongLength);
    const size_t wanted = a.le == 0 ? 256 : static_cast<size_t>(a.le);
    if (wanted > waiting_.size()) return Reply::Status(static_cast<uint16_t>(sw::kWrongLe | waiting_.size()));
    Bytes out(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(wanted));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(wanted));
    if (waiting_.empty()) return Reply::Ok(std::move(out));
    return Reply{std::move(out), static_cast<uint16_t>(sw::kMoreData | (waiting_.size() & 0xFF))};
}

bool CpuCard::PinVerified() const {
    return std::any_of(grants_.begin(), grants_.end(), [](const Grant& g) { return g.use == KeyUse::Pin; });
}

void CpuCard::Erase(File& df) {
    if (currentEf_ != nullptr && currentEf_->parent == &df) currentEf_ = nullptr;
    df.children.clear();
    df.keys.clear();
    df.closed = false;
    grants_.erase(std::remove_if(grants_.begin(), grants_.end(), [&df](const Grant& g) { return g.df == &df; }),
                  grants_.end());
}

Key* CpuCard::FindKeyUp(KeyUse use, uint8_t id, File** where) const {
    for (File* df = currentDf_; df != nullptr; df = df->parent) {
        if (Key* k = df->FindKey(use, id)) {
            if (where != nullptr) *where = df;
            return k;
        }
    }
    return nullptr;
}

Key* CpuCard::FindKeyUp(KeyUse use, uint8_t type, uint8_t id, File** where) const {
    for (File* df = currentDf_; df != nullptr; df = df->parent) {
        if (Key* k = df->FindKey(use, type, id)) {
            if (where != nullptr) *where = df;
            return k;
        }
    }
    return nullptr;
}

// ---- file selection ----

// By FID: the MF, the current DF, its children, its parent and the
// parent's children, in that order.
File* CpuCard::SelectById(uint16_t fid) const {
    if (fid == mf_->fid) return mf_.get();
    File* df = currentDf_;
    if (df->fid == fid) return df;
    if (File* f = df->Child(fid)) return f;
    if (File* parent = df->parent) {
        if (parent->fid == fid) return parent;
        if (File* f = parent->Child(fid)) return f;
    }
    return nullptr;
}

// Security states live with their DF and end when the DF is left.
void CpuCard::Enter(File* df) {
    currentDf_ = df;
    grants_.erase(std::remove_if(grants_.begin(), grants_.end(),
                                 [df](const Grant& g) { return !g.df->IsAncestorOrSelfOf(df); }),
                  grants_.end());
}

Reply CpuCard::Select(const Apdu& a) {
    if (!mf_) return Reply::Status(options_.noFileSystemStatus);
    if (a.p2 != 0x00 && a.p2 != 0x0C) return Reply::Status(sw::kWrongP1P2);
    File* target = nullptr;
    switch (a.p1) {
    case 0x00:
        if (a.data.empty()) {
            target = mf_.get();
        } else if (a.data.size() == 2) {
            target = SelectById(static_cast<uint16_t>(a.data[0] << 8 | a.data[1]));
        } else {
            return Reply::Status(sw::kWrongLength);
        }
        break;
    case 0x02:
        if (a.data.size() != 2) return Reply::Status(sw::kWrongLength);
        target = currentDf_->Child(static_cast<uint16_t>(a.data[0] << 8 | a.data[1]));
        if (target != nullptr && target->IsDf()) target = nullptr;
        break;
    case 0x04:
        if (a.data.empty()) return Reply::Status(sw::kWrongLength);
        target = mf_->FindDfByName(a.data);
        break;
    default:
        return Reply::Status(sw::kWrongP1P2);
    }
    if (target == nullptr) return Reply::Status(sw::kFileNotFound);
    if (target->IsDf()) {
        Enter(target);
        currentEf_ = nullptr;
        return Reply::Ok(a.p2 == 0x0C ? Bytes{} : target->SelectAnswer());
    }
    if (target->parent != currentDf_) Enter(target->parent);
    currentEf_ = target;
    return Reply::Ok();
}

// ---- access ----

bool CpuCard::Granted(const File* df, KeyUse use, uint8_t id) const {
    for (const Grant& g : grants_) {
        if (g.df == df && g.use == use && g.id == id) return true;
    }
    return false;
}

// A rule names a key; the key is the nearest one of that id from the
// file's DF up, and the grant must be for that very key.
bool CpuCard::Allowed(const File& ef, const AccessRule& rule) const {
    switch (rule.kind) {
    case AccessRule::Kind::Free:
        return true;
    case AccessRule::Kind::Never:
        return false;
    case AccessRule::Kind::Key:
        for (File* df = ef.parent; df != nullptr; df = df->parent) {
            if (df->FindKey(KeyUse::ExternalAuth, rule.keyId) != nullptr) {
                return Granted(df, KeyUse::ExternalAuth, rule.keyId);
            }
        }
        return false;
    case AccessRule::Kind::Pin:
        // Any PIN of the nearest DF that has PINs.
        for (File* df = ef.parent; df != nullptr; df = df->parent) {
            if (df->FirstKey(KeyUse::Pin) == nullptr) continue;
            for (const Grant& g : grants_) {
                if (g.df == df && g.use == KeyUse::Pin) return true;
            }
            return false;
        }
        return false;
    }
    return false;
}

// P1 with its top bit set names the EF by short identifier and P2 is the
// offset; otherwise P1 P2 is a 15-bit offset in the current EF.
uint16_t CpuCard::EfFromBinaryP1(const Apdu& a, File*& ef, size_t& offset) {
    if (!mf_) return sw::kNoCurrentEf;
    if (a.p1 & 0x80) {
        ef = currentDf_->ChildBySfi(a.p1 & 0x1F);
        if (ef == nullptr) return sw::kFileNotFound;
        currentEf_ = ef;
        offset = a.p2;
    } else {
        ef = currentEf_;
        if (ef == nullptr) return sw::kNoCurrentEf;
        offset = static_cast<size_t>((a.p1 & 0x7F) << 8 | a.p2);
    }
    if (ef->kind != FileKind::Binary) return sw::kIncompatibleFile;
    return sw::kOk;
}

// P2: short identifier in the top five bits (0 = current EF), 100 in the
// low three (record number in P1).
uint16_t CpuCard::EfFromRecordP2(const Apdu& a, File*& ef) {
    if (!mf_) return sw::kNoCurrentEf;
    if ((a.p2 & 0x07) != 0x04 || a.p1 == 0) return sw::kWrongP1P2;
    const uint8_t sfi = a.p2 >> 3;
    if (sfi != 0) {
        ef = currentDf_->ChildBySfi(sfi);
        if (ef == nullptr) return sw::kFileNotFound;
        currentEf_ = ef;
    } else {
        ef = currentEf_;
        if (ef == nullptr) return sw::kNoCurrentEf;
    }
    if (!ef->IsRecordFile()) return sw::kIncompatibleFile;
    if (a.p1 > ef->records.size()) return sw::kRecordNotFound;
    return sw::kOk;
}

Reply CpuCard::ReadBinary(const Apdu& a) {
    File* ef = nullptr;
    size_t offset = 0;
    if (const uint16_t status = EfFromBinaryP1(a, ef, offset); status != sw::kOk) return Reply::Status(status);
    if (!Allowed(*ef, ef->read)) return Reply::Status(sw::kSecurityNotSatisfied);
    if (a.le < 0 || !a.data.empty()) return Reply::Status(sw::kWrongLength);
    if (offset >= ef->data.size()) return Reply::Status(sw::kOffsetOutside);
    const size_t available = ef->data.size() - offset;
    size_t count = static_cast<size_t>(a.le);
    if (count == 0) count = std::min<size_t>(available, 256);
    if (count > available) return Reply::Status(static_cast<uint16_t>(sw::kWrongLe | available));
    const auto from = ef->data.begin() + static_cast<std::ptrdiff_t>(offset);
    return Reply::Ok(Bytes(from, from + static_cast<std::ptrdiff_t>(count)));
}

Reply CpuCard::UpdateBinary(const Apdu& a) {
    File* ef = nullptr;
    size_t offset = 0;
    if (const uint16_t status = EfFromBinaryP1(a, ef, offset); status != sw::kOk) return Reply::Status(status);
    if (!Allowed(*ef, ef->update)) return Reply::Status(sw::kSecurityNotSatisfied);
    if (a.data.empty()) return Reply::Status(sw::kWrongLength);
    if (offset > ef->data.size()) return Reply::Status(sw::kOffsetOutside);
    if (a.data.size() > ef->data.size() - offset) return Reply::Status(sw::kNoSpace);
    std::copy(a.data.begin(), a.data.end(), ef->data.begin() + static_cast<std::ptrdiff_t>(offset));
    return Reply::Ok();
}

Reply CpuCard::ReadRecord(const Apdu& a) {
    File* ef = nullptr;
    if (const uint16_t status = EfFromRecordP2(a, ef); status != sw::kOk) return Reply::Status(status);
    if (!Allowed(*ef, ef->read)) return Reply::Status(sw::kSecurityNotSatisfied);
    const Bytes& record = ef->records[a.p1 - 1u];
    if (a.le > 0 && static_cast<size_t>(a.le) != record.size()) {
        return Reply::Status(static_cast<uint16_t>(sw::kWrongLe | (record.size() & 0xFF)));
    }
    return Reply::Ok(record);
}

Reply CpuCard::UpdateRecord(const Apdu& a) {
    File* ef = nullptr;
    if (const uint16_t status = EfFromRecordP2(a, ef); status != sw::kOk) return Reply::Status(status);
    if (ef->kind != FileKind::LinearFixed) return Reply::Status(sw::kIncompatibleFile);
    if (!Allowed(*ef, ef->update)) return Reply::Status(sw::kSecurityNotSatisfied);
    if (a.data.size() != ef->recordLength) return Reply::Status(sw::kWrongLength);
    ef->records[a.p1 - 1u] = a.data;
    return Reply::Ok();
}

// ---- authentication ----

uint64_t CpuCard::NextRandom() {
    if (!rngSeeded_) {
        rng_ = options_.seed;
        rngSeeded_ = true;
    }
    // splitmix64
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Reply CpuCard::GetChallenge(const Apdu& a) {
    if (a.p1 != 0 || a.p2 != 0) return Reply::Status(sw::kWrongP1P2);
    if (a.le != 4 && a.le != 8) return Reply::Status(sw::kWrongLength);
    const uint64_t r = NextRandom();
    std::memset(challenge_, 0, sizeof challenge_);
    for (int i = 0; i < a.le; ++i) challenge_[i] = static_cast<uint8_t>(r >> (56 - 8 * i));
    challengeValid_ = true;
    return Reply::Ok(Bytes(challenge_, challenge_ + a.le));
}

Reply CpuCard::ExternalAuthenticate(const Apdu& a) {
    if (!mf_) return Reply::Status(options_.noFileSystemStatus);
    if (a.p1 != 0) return Reply::Status(sw::kWrongP1P2);
    if (a.data.size() != 8) return Reply::Status(sw::kWrongLength);
    File* df = nullptr;
    Key* key = FindKeyUp(KeyUse::ExternalAuth, a.p2, &df);
    if (key == nullptr) return Reply::Status(sw::kDataNotFound);
    if (key->maxTries != 0 && key->triesLeft == 0) return Reply::Status(sw::kBlocked);
    if (!challengeValid_) return Reply::Status(sw::kConditionsNotSatisfied);
    challengeValid_ = false;
    uint8_t expected[8] = {};
    if (key->value.size() == 16) {
        const Bytes k = key->perChallenge ? crypto::DeriveKey(key->value, challenge_) : key->value;
        crypto::Cryptogram(k, challenge_, expected);
    }
    if (key->value.size() != 16 || std::memcmp(expected, a.data.data(), 8) != 0) {
        if (key->maxTries == 0) return Reply::Status(sw::kVerifyFailed);
        --key->triesLeft;
        return Reply::Status(TriesStatus(key->triesLeft));
    }
    key->triesLeft = key->maxTries;
    if (!Granted(df, KeyUse::ExternalAuth, key->id)) grants_.push_back(Grant{df, KeyUse::ExternalAuth, key->id});
    return Reply::Ok();
}

// P2 00 checks the nearest PIN; another P2 names the PIN key. Without data
// the card only tells how many tries are left.
Reply CpuCard::Verify(const Apdu& a) {
    if (!mf_) return Reply::Status(options_.noFileSystemStatus);
    if (a.p1 != 0) return Reply::Status(sw::kWrongP1P2);
    File* df = nullptr;
    std::vector<Key*> pins;
    for (File* d = currentDf_; d != nullptr && pins.empty(); d = d->parent) {
        for (Key& k : d->keys) {
            if (k.use == KeyUse::Pin && (a.p2 == 0 || k.id == a.p2)) pins.push_back(&k);
        }
        df = d;
    }
    if (pins.empty()) return Reply::Status(sw::kDataNotFound);
    Key* first = pins.front();
    const bool limited = first->maxTries != 0;
    if (a.data.empty()) {
        if (limited && first->triesLeft == 0) return Reply::Status(sw::kBlocked);
        return Reply::Status(limited ? TriesStatus(first->triesLeft) : sw::kVerifyFailed);
    }
    for (Key* pin : pins) {
        if (a.data != pin->value) continue;
        if (pin->maxTries != 0 && pin->triesLeft == 0) return Reply::Status(sw::kBlocked);
        pin->triesLeft = pin->maxTries;
        if (!Granted(df, KeyUse::Pin, pin->id)) grants_.push_back(Grant{df, KeyUse::Pin, pin->id});
        return Reply::Ok();
    }
    // No PIN matched: the first one pays for the try.
    if (!limited) return Reply::Status(sw::kVerifyFailed);
    if (first->triesLeft == 0) return Reply::Status(sw::kBlocked);
    --first->triesLeft;
    return Reply::Status(TriesStatus(first->triesLeft));
}

// ---- PSAM ----

Psam::Psam(CardOptions options) : CpuCard(std::move(options)) {
    AddCommand(0x80, 0x1A, Sm::Never, [this](const Apdu& a) { return InitializeDes(a); });
    AddCommand(0x80, 0xFA, Sm::Never, [this](const Apdu& a) { return DesCompute(a); });
    AddCommand(0x80, 0xF6, Sm::Never, [this](const Apdu& a) { return ExportKey(a); });
    AddCommand(0x80, 0x70, Sm::Never, [this](const Apdu& a) { return PurchaseMac(a); });
}

void Psam::Reset() {
    CpuCard::Reset();
    workingKey_.clear();
}

// A DF's keys serve that DF alone: the PSAM's key commands look in the
// current DF and nowhere above or below it, so a command sent while another
// file is selected finds no key (6A88), as a real PSAM answers it.
const Key* Psam::CurrentKey(uint8_t usage, uint8_t index) const {
    File* df = CurrentDf();
    return df == nullptr ? nullptr : df->FindKey(KeyUse::Master, usage, index);
}

// 80 1A usage index 08 D: working key = master (usage, index) diversified with D.
Reply Psam::InitializeDes(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    if (a.data.size() != 8) return Reply::Status(sw::kWrongLength);
    const Key* master = CurrentKey(a.p1, a.p2);
    if (master == nullptr || master->value.size() != 16) return Reply::Status(sw::kDataNotFound);
    workingKey_ = crypto::DeriveKey(master->value, a.data.data());
    return Reply::Ok();
}

// 80 FA 00 00 Lc blocks: the blocks enciphered. 80 FA 05 00 Lc start value
// and padded data: the 4-byte MAC. Both need a working key from 80 1A.
Reply Psam::DesCompute(const Apdu& a) {
    if ((a.p1 != 0x00 && a.p1 != 0x05) || a.p2 != 0x00) return Reply::Status(sw::kWrongP1P2);
    if (workingKey_.empty()) return Reply::Status(sw::kConditionsNotSatisfied);
    const size_t n = a.data.size();
    if (n == 0 || n % 8 != 0) return Reply::Status(sw::kWrongLength);
    if (a.p1 == 0x00) return Reply::Ok(crypto::EncryptBlocks(workingKey_, a.data.data(), n));
    if (n < 16) return Reply::Status(sw::kWrongLength);
    uint8_t mac[4];
    crypto::MacNoPadding(workingKey_, a.data.data(), a.data.data() + 8, n - 8, mac);
    return Reply::Ok(Bytes(mac, mac + 4));
}

// 80 F6 24 ID 15: 8 zero bytes, D (8), the header of the card's key write (5).
// Reply: the header, then 10 || Derive(export key ID, D) || 80 00.. (24 bytes)
// enciphered block by block under the PSAM's export key.
Reply Psam::ExportKey(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    if (a.p1 != 0x24) return Reply::Status(sw::kWrongP1P2);
    if (a.data.size() != 21) return Reply::Status(sw::kWrongLength);
    const Key* master = CurrentKey(0x24, a.p2);
    if (master == nullptr || master->value.size() != 16) return Reply::Status(sw::kDataNotFound);
    if (Options().exportKey.size() != 16) return Reply::Status(sw::kConditionsNotSatisfied);
    const Bytes key = crypto::DeriveKey(master->value, a.data.data() + 8);
    Bytes plain{0x10};
    plain.insert(plain.end(), key.begin(), key.end());
    plain.push_back(0x80);
    plain.resize(24, 0x00);
    Bytes out(a.data.begin() + 16, a.data.end());
    const Bytes enciphered = crypto::EncryptBlocks(Options().exportKey, plain.data(), plain.size());
    out.insert(out.end(), enciphered.begin(), enciphered.end());
    return Reply::Ok(std::move(out));
}

// 80 70 00 00 1C: random (4), offline counter (2), amount (4), type (1),
// date (4), time (3), key version (1), algorithm (1), D (8).
// Reply: terminal transaction number (4) || MAC1 (4), where
//   DPK = Derive(master 28 16, D),
//   SESPK = TripleEncrypt(DPK, random || counter || last 2 bytes of the number),
//   MAC1 = MAC8(SESPK, amount || type || terminal (file 0016) || date || time).
Reply Psam::PurchaseMac(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    if (a.p1 != 0 || a.p2 != 0) return Reply::Status(sw::kWrongP1P2);
    if (a.data.size() != 28) return Reply::Status(sw::kWrongLength);
    const Key* master = CurrentKey(0x28, 0x16);
    const File* terminal = Mf()->Child(0x0016);
    if (master == nullptr || master->value.size() != 16) return Reply::Status(sw::kDataNotFound);
    if (terminal == nullptr || terminal->kind != FileKind::Binary) return Reply::Status(sw::kDataNotFound);
    const uint8_t* d = a.data.data();
    const Bytes purchaseKey = crypto::DeriveKey(master->value, d + 20);
    const uint32_t number = transactionNumber_++;
    const Bytes numberBytes{static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                            static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
    const uint8_t block[8] = {d[0], d[1], d[2], d[3], d[4], d[5], numberBytes[2], numberBytes[3]};
    const Bytes session = crypto::EncryptBlocks(purchaseKey, block, 8);
    // amount, type | terminal | date, time (built at full size: GCC 12 at
    // -O3 misreads growing a vector from a few bytes as out of bounds)
    Bytes macData(5 + terminal->data.size() + 7);
    std::copy(d + 6, d + 11, macData.begin());
    std::copy(terminal->data.begin(), terminal->data.end(), macData.begin() + 5);
    std::copy(d + 11, d + 18, macData.end() - 7);
    const Bytes mac = crypto::Mac8(session, macData);
    Bytes out(8);
    std::copy(numberBytes.begin(), numberBytes.end(), out.begin());
    std::copy(mac.begin(), mac.begin() + 4, out.begin() + 4);
    return Reply::Ok(std::move(out));
}

}  // namespace cardsim
