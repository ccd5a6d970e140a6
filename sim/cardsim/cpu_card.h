// A CPU card with an ISO 7816-4 style command set over a file tree (see
// file_system.h). Commands are rows of a table (class, instruction, secure
// messaging policy, handler); a derived card adds rows: the PSAM below, the
// user card (file creation, key writing, purse) in user_card.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/cardsim/apdu.h"
#include "sim/cardsim/file_system.h"

namespace cardsim {

struct CardOptions {
    // Contactless answer to request: identifier (PUPI), application data,
    // protocol info.
    std::array<uint8_t, 4> pupi{{0x5A, 0x3C, 0x01, 0x7E}};
    std::array<uint8_t, 4> applicationData{{0x00, 0x00, 0x00, 0x00}};
    std::array<uint8_t, 3> protocolInfo{{0x00, 0x81, 0x71}};
    Bytes atr{0x3B, 0x00};  // answer to reset in a contact slot (at most 17 bytes)
    // GET CHALLENGE draws from a generator seeded with this: the same seed
    // gives the same challenges in the same order.
    uint64_t seed = 1;
    // Replies with more data bytes than this answer 61 xx and wait for GET
    // RESPONSE; -1: always sent directly.
    int chainAbove = -1;
    int scheme = 1;      // line-protection MAC scheme, 1 or 2 (card_crypto.h)
    Bytes transportKey;  // line-protection key of a DF without one of its own
    uint16_t noFileSystemStatus = 0x6985;  // what SELECT answers before an MF exists
    Bytes identity;      // diversification data the card was issued with; only for building keys
    // What personalisation installs as PINs (3 tries each): the issuer PIN
    // (id 00) and the cardholder PIN (id 01; none when empty). VERIFY with
    // P2 00 accepts any PIN of the nearest DF that has PINs.
    Bytes issuerPin{0x91, 0x68};
    Bytes cardholderPin{0x78, 0x11};
    // PIN records the card maker knows (the 32 plain bytes of an enciphered
    // key write of another layout than a key's) and the PINs each installs;
    // any other such record installs the issuer and cardholder PINs.
    struct PinRecord {
        Bytes record;
        std::vector<Bytes> pins;
    };
    std::vector<PinRecord> pinRecords;
    Bytes exportKey;     // PSAM: enciphers the keys 80 F6 exports; none: export refused
};

class CpuCard {
public:
    explicit CpuCard(CardOptions options = {});
    virtual ~CpuCard();
    CpuCard(const CpuCard&) = delete;
    CpuCard& operator=(const CpuCard&) = delete;

    CardOptions& Options() { return options_; }
    const CardOptions& Options() const { return options_; }
    File* Mf() const { return mf_.get(); }
    void SetMf(std::unique_ptr<File> mf);

    // A new session (contact reset or contactless activation): the MF is
    // current; challenge, security state and waiting reply data are gone.
    virtual void Reset();
    // One command in, one reply out (data and SW1 SW2).
    Bytes Exchange(const Bytes& command);

    File* CurrentDf() const { return currentDf_; }
    File* CurrentEf() const { return currentEf_; }

protected:
    enum class Sm : uint8_t { Never, Allowed, Required };
    using Handler = std::function<Reply(const Apdu&)>;
    // `cla` is the class without the secure-messaging bit (00 or 80).
    void AddCommand(uint8_t cla, uint8_t ins, Sm sm, Handler handler);
    // A proprietary class taken as it is (no secure messaging): only this
    // class and instruction reach the handler.
    void AddExactClassCommand(uint8_t cla, uint8_t ins, Handler handler);
    // Called before each command with its bytes as sent.
    virtual void CommandArrives(const Bytes& command);

    // The key searched from the current DF up to the MF; `where` gets its DF.
    Key* FindKeyUp(KeyUse use, uint8_t id, File** where = nullptr) const;
    Key* FindKeyUp(KeyUse use, uint8_t type, uint8_t id, File** where = nullptr) const;
    // A PIN verified in the current DF or above it.
    bool PinVerified() const;
    // Removes the DF's children and keys, with the security state and the
    // current EF that went with them.
    void Erase(File& df);
    uint64_t NextRandom();

private:
    struct Command {
        uint8_t cla;
        uint8_t ins;
        Sm sm;
        bool exactClass;
        Handler handler;
    };
    struct Grant {
        const File* df;
        KeyUse use;
        uint8_t id;
    };

    Reply Dispatch(const Bytes& command);
    uint16_t CheckLineMac(const Bytes& command, Apdu& apdu);
    const Bytes& LineKey() const;
    Reply Chain(Reply reply);

    Reply Select(const Apdu& a);
    Reply ReadBinary(const Apdu& a);
    Reply UpdateBinary(const Apdu& a);
    Reply ReadRecord(const Apdu& a);
    Reply UpdateRecord(const Apdu& a);
    Reply GetChallenge(const Apdu& a);
    Reply ExternalAuthenticate(const Apdu& a);
    Reply Verify(const Apdu& a);
    Reply GetResponse(const Apdu& a);

    File* SelectById(uint16_t fid) const;
    void Enter(File* df);
    bool Allowed(const File& ef, const AccessRule& rule) const;
    bool Granted(const File* df, KeyUse use, uint8_t id) const;
    uint16_t EfFromBinaryP1(const Apdu& a, File*& ef, size_t& offset);
    uint16_t EfFromRecordP2(const Apdu& a, File*& ef);

    CardOptions options_;
    std::unique_ptr<File> mf_;
    std::vector<Command> commands_;
    File* currentDf_ = nullptr;
    File* currentEf_ = nullptr;
    std::vector<Grant> grants_;
    uint8_t challenge_[8] = {};
    bool challengeValid_ = false;
    Bytes waiting_;  // reply data held for GET RESPONSE
    uint64_t rng_ = 0;
    bool rngSeeded_ = false;
};

// A PSAM: a CPU card that also derives working keys from its master keys
// (80 1A) and computes with them (80 FA), exports card keys (80 F6) and
// computes the MAC1 of purchases (80 70). Master keys are keys of use
// Master in a DF, addressed by usage (type) and index (id); the commands
// use the keys of the current DF only, so a key is reached while its own DF
// is selected and not from its parent or a child. Export keys are masters
// of usage 24.
class Psam : public CpuCard {
public:
    explicit Psam(CardOptions options = {});
    void Reset() override;

private:
    const Key* CurrentKey(uint8_t usage, uint8_t index) const;
    Reply InitializeDes(const Apdu& a);
    Reply DesCompute(const Apdu& a);
    Reply ExportKey(const Apdu& a);
    Reply PurchaseMac(const Apdu& a);

    Bytes workingKey_;
    uint32_t transactionNumber_ = 1;  // the next purchase's; kept over resets
};

}  // namespace cardsim
