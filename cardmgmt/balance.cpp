// Balances of the selected application's electronic purse (wallet) and
// electronic deposit. The transactions are Tessera's; Kestrel supplies the
// application DF and CardIdentity and turns a signed amount into a credit
// or a debit. No reader-enabled or card-class check here.
#include <cstdint>
#include <limits>

#include "cardcore/tessera.h"
#include "cardmgmt/operations.h"
#include "cardmgmt/state.h"

namespace kestrel {

int32_t ReadAccntBalance(DcHandle handle, Purse purse, int32_t* balance) {
    uint16_t application = 0;
    if (RequireApplication(application) != kDone) return kFailed;
    const auto read = purse == Purse::Wallet ? GetBalance : GetBalance_ED;
    return FromTessera(read(handle, application, balance));
}

// 0 and above credit; below 0 debit the magnitude. The most negative
// amount has no magnitude: refused, nothing sent.
int32_t UpdateAccntBalance(DcHandle handle, Purse purse, int32_t amount) {
    if (amount == std::numeric_limits<int32_t>::min()) return Fail(kBadArgument);
    uint16_t application = 0;
    if (RequireApplication(application) != kDone) return kFailed;
    uint8_t* identity = TheState().cardIdentity;
    if (amount >= 0) {
        const auto credit = purse == Purse::Wallet ? CreditBalance : CreditBalance_ED;
        return FromTessera(credit(handle, application, amount, identity));
    }
    const auto debit = purse == Purse::Wallet ? DebitBalance : DebitBalance_ED;
    return FromTessera(debit(handle, application, -amount, identity));
}

}  // namespace kestrel
