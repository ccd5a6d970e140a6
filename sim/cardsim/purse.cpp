// The user card's purse commands (see user_card.h for the command list and
// card_crypto.h for the session keys). Amounts, balances and counters are
// big-endian; balances never exceed 7FFFFFFF.
#include "sim/cardsim/user_card.h"

#include "sim/cardsim/card_crypto.h"

namespace cardsim {

namespace {

constexpr uint8_t kLoadKeyType = 0x09;
constexpr uint8_t kPurchaseKeyType = 0x02;
constexpr uint8_t kTacKeyType = 0x0C;
constexpr uint32_t kMaxBalance = 0x7FFFFFFF;
constexpr uint8_t kKeyVersion = 0x01;
constexpr uint8_t kAlgorithm = 0x00;

uint32_t Number32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

void Append32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void Append16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool ValidPurse(uint8_t p2) { return p2 == kPurseEp || p2 == kPurseEd; }

// Transaction type bytes: loads 02 (EP) and 01 (ED), purchases 06 and 05.
uint8_t LoadType(uint8_t purse) { return purse; }
uint8_t PurchaseType(uint8_t purse) { return static_cast<uint8_t>(purse + 4); }

}  // namespace

Bytes UserCard::RandomBytes() {
    const uint64_t r = NextRandom();
    return Bytes{static_cast<uint8_t>(r >> 56), static_cast<uint8_t>(r >> 48), static_cast<uint8_t>(r >> 40),
                 static_cast<uint8_t>(r >> 32)};
}

// The TAC key of the transaction's index, else the nearest TAC key; zeros
// when the card has none.
Bytes UserCard::Tac(uint8_t keyIndex, const Bytes& data) const {
    const Key* key = FindKeyUp(KeyUse::Other, kTacKeyType, keyIndex);
    for (const File* df = CurrentDf(); key == nullptr && df != nullptr; df = df->parent) {
        for (const Key& k : df->keys) {
            if (k.use == KeyUse::Other && k.type == kTacKeyType) {
                key = &k;
                break;
            }
        }
    }
    if (key == nullptr || key->value.size() != 16) return Bytes(4, 0x00);
    return crypto::Mac8(crypto::FoldKey(key->value), data);
}

// 80 5C 00 P2 04: the balance (4).
Reply UserCard::GetBalance(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    if (a.p1 != 0 || !ValidPurse(a.p2)) return Reply::Status(sw::kWrongP1P2);
    if (a.le != 4 || !a.data.empty()) return Reply::Status(sw::kWrongLength);
    const File* purse = CurrentDf()->PurseChild(a.p2);
    if (purse == nullptr) return Reply::Status(sw::kFileNotFound);
    Bytes out;
    Append32(out, purse->balance);
    return Reply::Ok(std::move(out));
}

// 80 50 P1 P2 0B: key index (1), amount (4), terminal number (6).
Reply UserCard::Initialize(const Apdu& a) {
    if (Mf() == nullptr) return Reply::Status(Options().noFileSystemStatus);
    if (a.p1 > 0x01 || !ValidPurse(a.p2)) return Reply::Status(sw::kWrongP1P2);
    if (a.data.size() != 11) return Reply::Status(sw::kWrongLength);
    File* purse = CurrentDf()->PurseChild(a.p2);
    if (purse == nullptr) return Reply::Status(sw::kFileNotFound);
    return a.p1 == 0x00 ? InitializeLoad(a, *purse) : InitializePurchase(a, *purse);
}

// Reply: balance (4), online counter (2), key version, algorithm, random (4), MAC1 (4)
//   SESLK = TripleEncrypt(load key, random || online counter || 80 00)
//   MAC1 = MAC8(SESLK, balance || amount || type || terminal)
Reply UserCard::InitializeLoad(const Apdu& a, File& purse) {
    if (!PinVerified()) return Reply::Status(sw::kSecurityNotSatisfied);
    const Key* key = FindKeyUp(KeyUse::Other, kLoadKeyType, a.data[0]);
    if (key == nullptr || key->value.size() != 16) return Reply::Status(sw::kPurseKeyNotFound);
    Transaction t;
    t.kind = Transaction::Kind::Load;
    t.purse = &purse;
    t.keyIndex = a.data[0];
    t.amount.assign(a.data.begin() + 1, a.data.begin() + 5);
    t.type = LoadType(purse.purse);
    t.terminal.assign(a.data.begin() + 5, a.data.end());
    t.random = RandomBytes();
    Bytes block = t.random;
    Append16(block, purse.onlineCounter);
    block.push_back(0x80);
    block.push_back(0x00);
    t.key = crypto::EncryptBlocks(key->value, block.data(), 8);

    Bytes out;
    Append32(out, purse.balance);
    Append16(out, purse.onlineCounter);
    out.push_back(kKeyVersion);
    out.push_back(kAlgorithm);
    out.insert(out.end(), t.random.begin(), t.random.end());
    Bytes macData;
    Append32(macData, purse.balance);
    macData = Cat(Cat(macData, t.amount), Cat(Bytes{t.type}, t.terminal));
    out = Cat(out, crypto::Mac8(t.key, macData));
    pending_ = std::move(t);
    pendingFresh_ = true;
    return Reply::Ok(std::move(out));
}

// Reply: balance (4), offline counter (2), overdraft limit (3), key version,
// algorithm, random (4).
Reply UserCard::InitializePurchase(const Apdu& a, File& purse) {
    const Key* key = FindKeyUp(KeyUse::Other, kPurchaseKeyType, a.data[0]);
    if (key == nullptr || key->value.size() != 16) return Reply::Status(sw::kPurseKeyNotFound);
    if (Number32(a.data.data() + 1) > purse.balance) return Reply::Status(sw::kNotEnoughMoney);
    Transaction t;
    t.kind = Transaction::Kind::Purchase;
    t.purse = &purse;
    t.keyIndex = a.data[0];
    t.amount.assign(a.data.begin() + 1, a.data.begin() + 5);
    t.type = PurchaseType(purse.purse);
    t.terminal.assign(a.data.begin() + 5, a.data.end());
    t.random = RandomBytes();
    t.counter = purse.offlineCounter;
    t.key = key->value;

    Bytes out;
    Append32(out, purse.balance);
    Append16(out, purse.offlineCounter);
    out.insert(out.end(), {0x00, 0x00, 0x00, kKeyVersion, kAlgorithm});
    out = Cat(out, t.random);
    pending_ = std::move(t);
    pendingFresh_ = true;
    return Reply::Ok(std::move(out));
}

// 80 52 00 00 0B: date (4), time (3), MAC2 (4).
//   MAC2 = MAC8(SESLK, amount || type || terminal || date || time)
// Reply: TAC = MAC8(TAC key, new balance || online counter before || amount ||
// type || terminal || date || time).
Reply UserCard::CreditForLoad(const Apdu& a) {
    if (a.p1 != 0 || a.p2 != 0) return Reply::Status(sw::kWrongP1P2);
    if (a.data.size() != 11) return Reply::Status(sw::kWrongLength);
    if (pending_.kind != Transaction::Kind::Load) return Reply::Status(sw::kConditionsNotSatisfied);
    const Transaction t = std::move(pending_);
    pending_ = Transaction{};
    const Bytes dateTime(a.data.begin(), a.data.begin() + 7);
    const Bytes signedPart = Cat(Cat(t.amount, Bytes{t.type}), Cat(t.terminal, dateTime));
    if (crypto::Mac8(t.key, signedPart) != Bytes(a.data.begin() + 7, a.data.end())) {
        return Reply::Status(sw::kPurseMacWrong);
    }
    const uint32_t amount = Number32(t.amount.data());
    if (amount > kMaxBalance - t.purse->balance) return Reply::Status(sw::kBalanceOverflow);
    const uint16_t counter = t.purse->onlineCounter;
    t.purse->balance += amount;
    ++t.purse->onlineCounter;
    Bytes tacData;
    Append32(tacData, t.purse->balance);
    Append16(tacData, counter);
    return Reply::Ok(Tac(t.keyIndex, Cat(tacData, signedPart)));
}

// 80 54 01 00 0F: terminal transaction number (4), date (4), time (3), MAC1 (4).
//   SESPK = TripleEncrypt(purchase key, random || offline counter || last 2 bytes of the number)
//   MAC1 = MAC8(SESPK, amount || type || terminal || date || time)
// Reply: TAC (4) = MAC8(TAC key, amount || type || terminal || number || date
// || time), MAC2 (4) = MAC8(SESPK, amount).
Reply UserCard::DebitForPurchase(const Apdu& a) {
    if (a.p1 != 0x01 || a.p2 != 0) return Reply::Status(sw::kWrongP1P2);
    if (a.data.size() != 15) return Reply::Status(sw::kWrongLength);
    if (pending_.kind != Transaction::Kind::Purchase) return Reply::Status(sw::kConditionsNotSatisfied);
    const Transaction t = std::move(pending_);
    pending_ = Transaction{};
    const Bytes number(a.data.begin(), a.data.begin() + 4);
    const Bytes dateTime(a.data.begin() + 4, a.data.begin() + 11);
    Bytes block = t.random;
    Append16(block, t.counter);
    block.insert(block.end(), number.begin() + 2, number.end());
    const Bytes session = crypto::EncryptBlocks(t.key, block.data(), 8);
    const Bytes amountTypeTerminal = Cat(Cat(t.amount, Bytes{t.type}), t.terminal);
    if (crypto::Mac8(session, Cat(amountTypeTerminal, dateTime)) != Bytes(a.data.begin() + 11, a.data.end())) {
        return Reply::Status(sw::kPurseMacWrong);
    }
    const uint32_t amount = Number32(t.amount.data());
    if (amount > t.purse->balance) return Reply::Status(sw::kNotEnoughMoney);
    t.purse->balance -= amount;
    ++t.purse->offlineCounter;
    const Bytes tac = Tac(t.keyIndex, Cat(Cat(amountTypeTerminal, number), dateTime));
    return Reply::Ok(Cat(tac, crypto::Mac8(session, t.amount)));
}

}  // namespace cardsim
