// The value applications (ADF1, ADF2 under DF03): balance, load (credit) and
// purchase (debit) of the electronic purse (EP) and the electronic deposit
// (ED), and the card authentication that starts a load without finishing
// it. The PSAM in the PSAM slot must have been powered earlier; each
// operation selects the PSAM's files it uses itself.
#pragma once

#include <cstdint>

#include "cardcore/dcrf32.h"

namespace tessera {

enum class Purse : uint8_t { Deposit = 0x01, Wallet = 0x02 };  // P2 of the purse commands

int32_t GetBalance(DcHandle handle, int32_t applicationFid, Purse purse, int32_t* balance);
int32_t Credit(DcHandle handle, int32_t applicationFid, Purse purse, int32_t amount,
               const uint8_t diversification[8]);
int32_t Debit(DcHandle handle, int32_t applicationFid, Purse purse, int32_t amount,
              const uint8_t diversification[8]);
// 0 when the card's MAC1 proves the load key derived from the
// diversification data, kMacMismatch when it does not.
int32_t AuthenticateCard(DcHandle handle, int32_t applicationFid, const uint8_t diversification[8]);

}  // namespace tessera
