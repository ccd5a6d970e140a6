// The user card: the CPU card's commands plus those of issuing and of the
// purse, rows of the same table.
//
// Issuing (user_card.cpp), in the current DF:
//   80 8A P1 00 Lc  create: P1 00 the MF, 01 a DF, 02 an EF
//   80 D4 00 00 1A  write a key in plain (only while the DF is open: not closed by 84 1C)
//   84 D4 00 00 24  write a key enciphered, with the line MAC
//   84 1C 00 00 04  end creation in the DF
//   84 80 00 01 04  erase the DF: its files and keys go, it stays, open again
//   84 80 00 00 04  erase the whole file system: the card is blank again
//   06 A1 P1 P2 Lc  install the issuer PIN (data not interpreted)
// Purse (purse.cpp), on the value file of the current DF that P2 names
// (kPurseEp, kPurseEd):
//   80 5C 00 P2 04  GET BALANCE
//   80 50 00 P2 0B  INITIALIZE FOR LOAD      -> 80 52 00 00 0B CREDIT FOR LOAD
//   80 50 01 P2 0B  INITIALIZE FOR PURCHASE  -> 80 54 01 00 0F DEBIT FOR PURCHASE
// An initialisation holds only for the command right after it (GET
// RESPONSE aside): anything else ends the transaction, and a completed one
// cannot be replayed.
#pragma once

#include "sim/cardsim/cpu_card.h"

namespace cardsim {

class UserCard : public CpuCard {
public:
    explicit UserCard(CardOptions options = {});
    void Reset() override;

protected:
    void CommandArrives(const Bytes& command) override;

private:
    // A load or purchase between its initialisation and its completion.
    struct Transaction {
        enum class Kind : uint8_t { None, Load, Purchase };
        Kind kind = Kind::None;
        File* purse = nullptr;
        uint8_t keyIndex = 0;
        Bytes amount;    // 4 bytes as sent
        uint8_t type = 0;
        Bytes terminal;  // 6 bytes
        Bytes random;    // 4 bytes
        uint16_t counter = 0;  // offline counter of a purchase
        Bytes key;       // load: the session key; purchase: the purchase key
    };

    Reply CreateFile(const Apdu& a);
    Reply CreateMf(const Apdu& a);
    Reply CreateDf(const Apdu& a);
    Reply CreateEf(const Apdu& a);
    uint16_t OpenForCreation() const;
    Reply WriteKey(const Apdu& a);
    Reply InstallPin(const Apdu& a);
    Reply CloseDf(const Apdu& a);
    Reply EraseDf(const Apdu& a);
    void InstallIssuerPin(File& df);
    void InstallPins(File& df, const std::vector<Bytes>& pins);

    Reply GetBalance(const Apdu& a);
    Reply Initialize(const Apdu& a);
    Reply InitializeLoad(const Apdu& a, File& purse);
    Reply InitializePurchase(const Apdu& a, File& purse);
    Reply CreditForLoad(const Apdu& a);
    Reply DebitForPurchase(const Apdu& a);
    Bytes RandomBytes();
    Bytes Tac(uint8_t keyIndex, const Bytes& data) const;

    Transaction pending_;
    bool pendingFresh_ = false;  // set by the command that started it
};

}  // namespace cardsim
