// The simulated desktop reader: a contactless field with at most one type B
// card, contact slots addressed by slot code, open handles, a beeper. Its
// host-side methods are the reader library's functions one to one (the
// library shim only forwards), and a second set gives the same reader the
// face of the second reader library, trf32; its control side places and
// removes cards, injects failures and scripted replies, and keeps logs for
// tests and traces.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/cardsim/cpu_card.h"

namespace cardsim {

// Results of the reader functions (dc_init returns a handle or -1 instead).
namespace status {
constexpr int16_t kOk = 0;
constexpr int16_t kNoCard = 1;         // no card answered, or the slot is empty
constexpr int16_t kNotActive = 2;      // card present but not activated (dc_attrib / dc_cpureset)
constexpr int16_t kBadHandle = 3;      // handle not open
constexpr int16_t kBadArgument = 4;    // null pointer, bad length, unknown card type
constexpr int16_t kNoSlot = 5;         // no contact slot chosen with dc_setcpu
constexpr int16_t kReplyTooLong = 6;   // the reply does not fit the one-byte length cell
const char* Meaning(int16_t code);
}  // namespace status

struct ApduLogEntry {
    int slot;  // Reader::kField or the contact slot code
    Bytes command;
    Bytes reply;
    bool scripted;  // the reply came from a script, the card never saw the command
};

struct CallLogEntry {
    std::string function;
    long result;
};

class Reader {
public:
    // How logs, scripts and the control calls name the contactless card
    // (the number Tessera uses for it).
    static constexpr int kField = 1;
    static constexpr size_t kMaxCommand = 261;  // CLA INS P1 P2 Lc, 255 bytes, Le
    static constexpr size_t kAtrMax = 17;

    // ---- the reader library ----
    intptr_t Init(int port, long baud);
    int16_t Exit(intptr_t handle);
    int16_t GetVersion(intptr_t handle, uint8_t* text);
    int16_t ResetField(intptr_t handle, unsigned n);
    int16_t ConfigCard(intptr_t handle, uint8_t cardType);
    int16_t RequestB(intptr_t handle, uint8_t mode, uint8_t afi, uint8_t n, uint8_t* answer);
    int16_t Attrib(intptr_t handle, const uint8_t* identifier, uint8_t cid);
    int16_t SetCpu(intptr_t handle, uint8_t slot);
    int16_t CpuReset(intptr_t handle, uint8_t* length, uint8_t* atr);
    // t and f (time-out and frame size) are only noted (LastLinkParameters).
    int16_t CommandLink(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength, uint8_t* reply,
                        uint8_t t = 0, uint8_t f = 0);
    int16_t CpuApdu(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength, uint8_t* reply);
    int16_t Beep(intptr_t handle, uint16_t duration);

    // ---- the second reader library (trf32), on the same reader ----
    // Its own conventions: dc_init takes (100, 0) (baud 0 is the reader's
    // own speed; the dcrf32 rates are accepted too), dc_reset only the handle
    // (the field goes off and on), dc_card_prohex finds and selects the type
    // B card in the field in one call, and a failure is the status above
    // negated. Calls are logged, and forced, under the same names as
    // dcrf32's; a forced result comes back exactly as it was given.
    intptr_t InitTrf32(int port, long baud);
    int16_t ExitTrf32(intptr_t handle);
    int16_t ResetTrf32(intptr_t handle);
    int16_t ConfigCardTrf32(intptr_t handle, uint8_t cardType);
    // `text` gets the card's answer to request (14 bytes) as hex, 28
    // characters and a zero; `length` the count of characters.
    int16_t CardProHex(intptr_t handle, uint8_t* length, uint8_t* text);
    int16_t CommandLinkTrf32(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength,
                             uint8_t* reply, uint8_t t, uint8_t f);
    int16_t BeepTrf32(intptr_t handle, uint16_t duration);

    // ---- control ----
    // No cards, no open handles, no scripts, no failures, empty logs.
    void Clear();
    void RemoveAllCards();
    // The card is present and waits for activation.
    void PutCard(int slot, std::unique_ptr<CpuCard> card);
    CpuCard* Card(int slot) const;  // also while it is taken out; null when there is none
    bool Present(int slot) const;
    // Takes the card out (it stays known for Insert) or puts it back.
    bool Remove(int slot);
    bool Insert(int slot);
    // The next call of `function` (a dc_* name) returns `result` and does
    // nothing else. Calls queue up.
    bool FailNext(const std::string& function, long result);
    // The next APDU to that card gets these bytes as its reply; the card
    // does not see the command. Replies queue up.
    bool ScriptReply(int slot, Bytes reply);

    const std::vector<ApduLogEntry>& ApduLog() const { return apduLog_; }
    const std::vector<CallLogEntry>& CallLog() const { return callLog_; }
    const std::vector<uint16_t>& Beeps() const { return beeps_; }
    // The port of the last dc_init call, or -1.
    int LastInitPort() const { return lastInitPort_; }
    // The baud of the last dc_init call, or -1.
    long LastInitBaud() const { return lastInitBaud_; }
    // The t and f of the last dc_pro_commandlink call; -1 before any.
    struct LinkParameters {
        int t = -1;
        int f = -1;
    };
    LinkParameters LastLinkParameters() const { return lastLink_; }
    void ClearLogs();
    // The APDU log as text, one line per command and reply, PINs and keys masked.
    std::string Trace() const;

    static bool IsFunctionName(const std::string& name);

private:
    enum class FieldState : uint8_t { Idle, Ready, Active };
    enum class Face : uint8_t { Dcrf32, Trf32 };
    struct Position {
        std::unique_ptr<CpuCard> card;
        bool present = false;
        bool powered = false;  // contact: reset done; contactless: activated
        FieldState field = FieldState::Idle;
    };

    bool Forced(const char* function, long& result);
    template <typename T>
    T Done(const char* function, T result);
    // One logged call of a function that returns a status: a forced result
    // when one waits, else the body's, negated for trf32 when it failed.
    template <typename Body>
    int16_t Call(const char* function, Face face, Body body);
    intptr_t NewHandle(int port, long baud, bool baudAccepted);
    int16_t ExitBody(intptr_t handle);
    int16_t ResetBody(intptr_t handle);
    int16_t ConfigCardBody(intptr_t handle, uint8_t cardType);
    int16_t RequestBBody(intptr_t handle, uint8_t* answer);
    int16_t AttribBody(intptr_t handle, const uint8_t* identifier);
    int16_t ProHexBody(intptr_t handle, uint8_t* length, uint8_t* text);
    int16_t CommandLinkBody(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength,
                            uint8_t* reply);
    int16_t BeepBody(intptr_t handle, uint16_t duration);
    bool Open(intptr_t handle) const { return handles_.count(handle) != 0; }
    Position* At(int slot);
    const Position* At(int slot) const;
    void FieldOff();
    int16_t Exchange(int slot, unsigned length, const uint8_t* command, uint8_t* replyLength, uint8_t* reply);

    Position field_;
    std::map<int, Position> slots_;
    std::set<intptr_t> handles_;
    intptr_t nextHandle_ = 1;
    uint8_t cardType_ = 'A';
    int chosenSlot_ = -1;
    std::map<std::string, std::deque<long>> forced_;
    std::map<int, std::deque<Bytes>> scripts_;
    std::vector<ApduLogEntry> apduLog_;
    std::vector<CallLogEntry> callLog_;
    std::vector<uint16_t> beeps_;
    int lastInitPort_ = -1;
    long lastInitBaud_ = -1;
    LinkParameters lastLink_;
};

}  // namespace cardsim
