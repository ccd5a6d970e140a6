/*
 * Simulates a desktop card reader that two host libraries, dcrf32 and trf32, drive over one shared
 * state: a contactless field position, a map of contact slot positions, open handles, the chosen
 * card type and the chosen contact slot. Most host calls go through Call, which first takes a
 * result queued by FailNext, else runs a private body, negates a positive failure for the trf32
 * face, and appends the result to the call log; Init, GetVersion, SetCpu, CpuReset and CpuApdu
 * repeat that pattern inline without the negation. APDUs from CommandLink (the field) and CpuApdu
 * (the chosen slot) meet in Exchange, which takes a scripted reply when one waits for that slot
 * and otherwise asks the card, logging both. A field card needs RequestB then Attrib (or
 * CardProHex) before CommandLink; a contact card needs SetCpu then CpuReset before CpuApdu.
 */
#include "sim/cardsim/reader.h"

#include <algorithm>
#include <cstring>

namespace cardsim {

namespace status {
namespace {
// Pairs a status code with the text Meaning returns for it.
struct Entry {
    int16_t code;
    const char* meaning;
};
constexpr Entry kTable[] = {
    {kOk, "success"},
    {kNoCard, "no card"},
    {kNotActive, "card not activated"},
    {kBadHandle, "handle not open"},
    {kBadArgument, "bad argument"},
    {kNoSlot, "no contact slot chosen"},
    {kReplyTooLong, "reply too long"},
};
}  // namespace

// Linear scan of the table; any code not listed, such as a negated trf32 status or a value queued
// through FailNext, yields "forced failure", so Meaning(-3) gives that text and not "handle not
// open".
const char* Meaning(int16_t code) {
    for (const Entry& e : kTable) {
        if (e.code == code) return e.meaning;
    }
    return "forced failure";
}
}  // namespace status

namespace {

// dcrf32's functions, then the one only trf32 has.
constexpr const char* kFunctions[] = {
    "dc_init",  "dc_exit",   "dc_getver",   "dc_reset",           "dc_config_card", "dc_request_b",
    "dc_attrib", "dc_setcpu", "dc_cpureset", "dc_pro_commandlink", "dc_cpuapdu",     "dc_beep",
    "dc_card_prohex",
};

constexpr char kVersion[] = "SIMRF 1.0";  // fits the caller's 10 bytes with its terminator

// ISO 14443 type B frame check: CRC-16 0x8408 reflected, preset FFFF, inverted.
uint16_t CrcB(const uint8_t* bytes, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        // Reflected form: each byte enters at the low end and the bits shift out to the right,
        // eight steps per byte.
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
    }
    // RequestBBody stores this result low byte first.
    return static_cast<uint16_t>(~crc);
}

// Port 100 is accepted besides 0 to 18; for example 19 or -1 make NewHandle return -1.
bool ValidPort(int port) { return port == 100 || (port >= 0 && port <= 18); }

// Only these five exact rates pass; baud 0 gets through only InitTrf32, which tests it before
// calling this.
bool ValidBaud(long baud) {
    static constexpr long kRates[] = {9600, 19200, 38400, 57600, 115200};
    return std::find(std::begin(kRates), std::end(kRates), baud) != std::end(kRates);
}

}  // namespace

// Exact string comparison, so FailNext refuses an unknown or differently cased name;
// dc_card_prohex is in the list, so the trf32-only call can be forced too.
bool Reader::IsFunctionName(const std::string& name) {
    return std::find(std::begin(kFunctions), std::end(kFunctions), name) != std::end(kFunctions);
}

// Takes one queued result per call, oldest first; once a queue is empty its map entry stays, but
// this returns false and the real body runs.
bool Reader::Forced(const char* function, long& result) {
    auto it = forced_.find(function);
    if (it == forced_.end() || it->second.empty()) return false;
    result = it->second.front();
    it->second.pop_front();
    return true;
}

template <typename T>
T Reader::Done(const char* function, T result) {
    // Every host call ends here, so the call log records the value actually returned, forced
    // results and trf32 negations included; handles are stored as long.
    callLog_.push_back(CallLogEntry{function, static_cast<long>(result)});
    return result;
}

template <typename Body>
int16_t Reader::Call(const char* function, Face face, Body body) {
    long forced;
    // A forced result skips both the body and the negation, so FailNext("dc_beep", 7) makes
    // BeepTrf32 return 7, not -7.
    if (Forced(function, forced)) return Done(function, static_cast<int16_t>(forced));
    int16_t result = body();
    // Only positive statuses are negated and kOk stays 0; for example ExitTrf32 on a closed handle
    // gets kBadHandle 3 from the body and returns -3.
    if (face == Face::Trf32 && result > 0) result = static_cast<int16_t>(-result);
    return Done(function, result);
}

// kField maps to the field position; a slot code that never had PutCard has no entry and gives
// null, which callers treat as an empty slot.
Reader::Position* Reader::At(int slot) {
    if (slot == kField) return &field_;
    auto it = slots_.find(slot);
    return it == slots_.end() ? nullptr : &it->second;
}

const Reader::Position* Reader::At(int slot) const {
    if (slot == kField) return &field_;
    auto it = slots_.find(slot);
    return it == slots_.end() ? nullptr : &it->second;
}

// ---- the reader library ----

intptr_t Reader::Init(int port, long baud) { return NewHandle(port, baud, ValidBaud(baud)); }

// Port and baud are noted before any check, so LastInitPort and LastInitBaud show even forced or
// rejected calls.
intptr_t Reader::NewHandle(int port, long baud, bool baudAccepted) {
    long forced;
    lastInitPort_ = port;
    lastInitBaud_ = baud;
    if (Forced("dc_init", forced)) return Done("dc_init", static_cast<intptr_t>(forced));
    if (!ValidPort(port) || !baudAccepted) return Done("dc_init", static_cast<intptr_t>(-1));
    // Handles count up from 1 and are not reused until Clear resets the counter: after Init, Init,
    // Exit(1), the next Init returns 3.
    const intptr_t handle = nextHandle_++;
    handles_.insert(handle);
    return Done("dc_init", handle);
}

int16_t Reader::Exit(intptr_t handle) {
    return Call("dc_exit", Face::Dcrf32, [&] { return ExitBody(handle); });
}

// Closing one of several handles changes nothing else; only closing the last one powers every
// position down and resets the card type to 'A' and the chosen slot to none, while the cards stay
// present.
int16_t Reader::ExitBody(intptr_t handle) {
    if (!Open(handle)) return status::kBadHandle;
    handles_.erase(handle);
    if (handles_.empty()) {
        FieldOff();
        for (auto& [code, position] : slots_) position.powered = false;
        cardType_ = 'A';
        chosenSlot_ = -1;
    }
    return status::kOk;
}

int16_t Reader::GetVersion(intptr_t handle, uint8_t* text) {
    long forced;
    // Inline rather than through Call, so there is no trf32 form of this call.
    if (Forced("dc_getver", forced)) return Done("dc_getver", static_cast<int16_t>(forced));
    if (!Open(handle)) return Done("dc_getver", status::kBadHandle);
    if (text == nullptr) return Done("dc_getver", status::kBadArgument);
    // Copies sizeof kVersion bytes including the terminator; the caller's buffer must hold that
    // many.
    std::memcpy(text, kVersion, sizeof kVersion);
    return Done("dc_getver", status::kOk);
}

// Touches only the field; contact slots keep their power, and the field card stays present so a
// new request can find it.
void Reader::FieldOff() {
    field_.powered = false;
    field_.field = FieldState::Idle;
}

// The unsigned argument is ignored; the field reset takes no time.
int16_t Reader::ResetField(intptr_t handle, unsigned) {
    return Call("dc_reset", Face::Dcrf32, [&] { return ResetBody(handle); });
}

// The field goes off and on: whatever card is in it falls back to idle.
int16_t Reader::ResetBody(intptr_t handle) {
    if (!Open(handle)) return status::kBadHandle;
    FieldOff();
    return status::kOk;
}

int16_t Reader::ConfigCard(intptr_t handle, uint8_t cardType) {
    return Call("dc_config_card", Face::Dcrf32, [&] { return ConfigCardBody(handle, cardType); });
}

// Any other value, such as lowercase 'a', gives kBadArgument; a valid switch drops the field to
// idle, so a card activated before must be requested again.
int16_t Reader::ConfigCardBody(intptr_t handle, uint8_t cardType) {
    if (!Open(handle)) return status::kBadHandle;
    if (cardType != 'A' && cardType != 'B') return status::kBadArgument;
    cardType_ = cardType;
    FieldOff();
    return status::kOk;
}

int16_t Reader::RequestB(intptr_t handle, uint8_t, uint8_t, uint8_t, uint8_t* answer) {
    return Call("dc_request_b", Face::Dcrf32, [&] { return RequestBBody(handle, answer); });
}

// Answer to request, 14 bytes: 50, PUPI (4), application data (4),
// protocol info (3), CRC_B (2, low byte first).
int16_t Reader::RequestBBody(intptr_t handle, uint8_t* answer) {
    if (!Open(handle)) return status::kBadHandle;
    if (answer == nullptr) return status::kBadArgument;
    // Under type 'A' even a present card gives kNoCard, so ConfigCard 'B' must come first; a
    // present field position always holds a card, since PutCard and Insert set present only with
    // one.
    if (cardType_ != 'B' || !field_.present) return status::kNoCard;
    const CardOptions& o = field_.card->Options();
    uint8_t a[14];
    a[0] = 0x50;
    std::memcpy(a + 1, o.pupi.data(), 4);
    std::memcpy(a + 5, o.applicationData.data(), 4);
    std::memcpy(a + 9, o.protocolInfo.data(), 3);
    // The CRC covers bytes 0 to 11, so bytes 12 and 13 carry it low byte first.
    const uint16_t crc = CrcB(a, 12);
    a[12] = static_cast<uint8_t>(crc & 0xFF);
    a[13] = static_cast<uint8_t>(crc >> 8);
    std::memcpy(answer, a, sizeof a);
    // The answer leaves the card Ready but unpowered, so a repeated request on an active card
    // drops it back and Exchange then returns kNotActive until the next attrib.
    field_.powered = false;
    field_.field = FieldState::Ready;
    return status::kOk;
}

int16_t Reader::Attrib(intptr_t handle, const uint8_t* identifier, uint8_t) {
    return Call("dc_attrib", Face::Dcrf32, [&] { return AttribBody(handle, identifier); });
}

int16_t Reader::AttribBody(intptr_t handle, const uint8_t* identifier) {
    if (!Open(handle)) return status::kBadHandle;
    if (identifier == nullptr) return status::kBadArgument;
    // The identifier must equal the 4 PUPI bytes from the answer, and the card must be Ready, so
    // Attrib without a request first gives kNoCard even with the right PUPI.
    if (!field_.present || field_.field != FieldState::Ready ||
        std::memcmp(identifier, field_.card->Options().pupi.data(), 4) != 0) {
        return status::kNoCard;
    }
    field_.field = FieldState::Active;
    field_.powered = true;
    // Each activation restarts the card from its reset state.
    field_.card->Reset();
    return status::kOk;
}

// The slot is chosen even when it is empty; the result tells.
int16_t Reader::SetCpu(intptr_t handle, uint8_t slot) {
    long forced;
    if (Forced("dc_setcpu", forced)) return Done("dc_setcpu", static_cast<int16_t>(forced));
    if (!Open(handle)) return Done("dc_setcpu", status::kBadHandle);
    // Recorded before any check, even for kField or an empty slot, so a failed SetCpu still makes
    // later CpuReset and CpuApdu address that slot.
    chosenSlot_ = slot;
    const Position* p = At(slot);
    // Slot code 1 is the field and is refused here, since it is not a contact slot.
    if (slot == kField || p == nullptr || !p->present) return Done("dc_setcpu", status::kNoCard);
    return Done("dc_setcpu", status::kOk);
}

int16_t Reader::CpuReset(intptr_t handle, uint8_t* length, uint8_t* atr) {
    long forced;
    if (Forced("dc_cpureset", forced)) return Done("dc_cpureset", static_cast<int16_t>(forced));
    if (!Open(handle)) return Done("dc_cpureset", status::kBadHandle);
    if (length == nullptr || atr == nullptr) return Done("dc_cpureset", status::kBadArgument);
    // kNoSlot only before any SetCpu since Clear or since the last handle was closed.
    if (chosenSlot_ < 0) return Done("dc_cpureset", status::kNoSlot);
    Position* p = chosenSlot_ == kField ? nullptr : At(chosenSlot_);
    if (p == nullptr || !p->present) return Done("dc_cpureset", status::kNoCard);
    p->powered = true;
    p->card->Reset();
    const Bytes& answer = p->card->Options().atr;
    // An ATR longer than kAtrMax is cut to 17 bytes; the length cell gets the copied count.
    const size_t n = std::min(answer.size(), kAtrMax);
    if (n != 0) std::memcpy(atr, answer.data(), n);
    *length = static_cast<uint8_t>(n);
    return Done("dc_cpureset", status::kOk);
}

// Checks run in order presence, power, pointers, length, so a null command to an empty slot gives
// kNoCard, not kBadArgument; lengths run from 4 (header only) to 261.
int16_t Reader::Exchange(int slot, unsigned length, const uint8_t* command, uint8_t* replyLength, uint8_t* reply) {
    Position* p = At(slot);
    if (p == nullptr || !p->present) return status::kNoCard;
    if (!p->powered) return status::kNotActive;
    if (command == nullptr || replyLength == nullptr || reply == nullptr) return status::kBadArgument;
    if (length < 4 || length > kMaxCommand) return status::kBadArgument;
    // The entry is logged before the length check, so the APDU log can hold a reply the caller
    // never received.
    ApduLogEntry entry{slot, Bytes(command, command + length), {}, false};
    auto script = scripts_.find(slot);
    // A scripted reply is consumed first and the card never sees the command, so its state does
    // not change.
    if (script != scripts_.end() && !script->second.empty()) {
        entry.reply = std::move(script->second.front());
        entry.scripted = true;
        script->second.pop_front();
    } else {
        entry.reply = p->card->Exchange(entry.command);
    }
    apduLog_.push_back(entry);
    // A reply of 256 bytes or more does not fit the one-byte length cell; reply and replyLength
    // are left untouched.
    if (entry.reply.size() > 255) return status::kReplyTooLong;
    // A scripted reply may be empty (a card that answers nothing).
    if (!entry.reply.empty()) std::memcpy(reply, entry.reply.data(), entry.reply.size());
    *replyLength = static_cast<uint8_t>(entry.reply.size());
    return status::kOk;
}

int16_t Reader::CommandLink(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength,
                            uint8_t* reply, uint8_t t, uint8_t f) {
    // Noted before the forced check, so even a forced call updates LastLinkParameters.
    lastLink_ = {t, f};
    return Call("dc_pro_commandlink", Face::Dcrf32,
                [&] { return CommandLinkBody(handle, length, command, replyLength, reply); });
}

int16_t Reader::CommandLinkBody(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength,
                                uint8_t* reply) {
    if (!Open(handle)) return status::kBadHandle;
    // Exchange needs the field card powered, which only AttribBody sets.
    return Exchange(kField, length, command, replyLength, reply);
}

int16_t Reader::CpuApdu(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength,
                        uint8_t* reply) {
    long forced;
    if (Forced("dc_cpuapdu", forced)) return Done("dc_cpuapdu", static_cast<int16_t>(forced));
    if (!Open(handle)) return Done("dc_cpuapdu", status::kBadHandle);
    if (chosenSlot_ < 0) return Done("dc_cpuapdu", status::kNoSlot);
    // The field card is reached only through CommandLink, never by slot code here.
    if (chosenSlot_ == kField) return Done("dc_cpuapdu", status::kNoCard);
    return Done("dc_cpuapdu", Exchange(chosenSlot_, length, command, replyLength, reply));
}

int16_t Reader::Beep(intptr_t handle, uint16_t duration) {
    return Call("dc_beep", Face::Dcrf32, [&] { return BeepBody(handle, duration); });
}

int16_t Reader::BeepBody(intptr_t handle, uint16_t duration) {
    if (!Open(handle)) return status::kBadHandle;
    // Durations are kept in call order for Beeps; nothing is timed.
    beeps_.push_back(duration);
    return status::kOk;
}

// ---- the second reader library (trf32) ----

intptr_t Reader::InitTrf32(int port, long baud) { return NewHandle(port, baud, baud == 0 || ValidBaud(baud)); }

// Same body as Exit; only the face differs, so a failure comes back negative.
int16_t Reader::ExitTrf32(intptr_t handle) {
    return Call("dc_exit", Face::Trf32, [&] { return ExitBody(handle); });
}

int16_t Reader::ResetTrf32(intptr_t handle) {
    return Call("dc_reset", Face::Trf32, [&] { return ResetBody(handle); });
}

int16_t Reader::ConfigCardTrf32(intptr_t handle, uint8_t cardType) {
    return Call("dc_config_card", Face::Trf32, [&] { return ConfigCardBody(handle, cardType); });
}

int16_t Reader::CardProHex(intptr_t handle, uint8_t* length, uint8_t* text) {
    return Call("dc_card_prohex", Face::Trf32, [&] { return ProHexBody(handle, length, text); });
}

// Request and attrib in one call, as after dc_config_card 'B'.
int16_t Reader::ProHexBody(intptr_t handle, uint8_t* length, uint8_t* text) {
    // The card type must still be 'B', since RequestBBody refuses under 'A'.
    if (!Open(handle)) return status::kBadHandle;
    if (length == nullptr || text == nullptr) return status::kBadArgument;
    uint8_t answer[14];
    int16_t result = RequestBBody(handle, answer);
    // answer + 1 is the PUPI just sent, so the identifier check passes and only the field state
    // decides.
    if (result == status::kOk) result = AttribBody(handle, answer + 1);
    if (result != status::kOk) return result;
    const std::string hex = ToHex(answer, sizeof answer);
    // Copies hex.size() + 1 bytes with the terminator, 29 for the 28 characters the header
    // promises.
    std::memcpy(text, hex.c_str(), hex.size() + 1);
    *length = static_cast<uint8_t>(hex.size());
    return status::kOk;
}

int16_t Reader::CommandLinkTrf32(intptr_t handle, unsigned length, const uint8_t* command, uint8_t* replyLength,
                                 uint8_t* reply, uint8_t t, uint8_t f) {
    lastLink_ = {t, f};
    return Call("dc_pro_commandlink", Face::Trf32,
                [&] { return CommandLinkBody(handle, length, command, replyLength, reply); });
}

int16_t Reader::BeepTrf32(intptr_t handle, uint16_t duration) {
    return Call("dc_beep", Face::Trf32, [&] { return BeepBody(handle, duration); });
}

// ---- control ----

void Reader::Clear() {
    // Cards are discarded rather than powered down, and handle numbering starts again at 1.
    RemoveAllCards();
    handles_.clear();
    nextHandle_ = 1;
    cardType_ = 'A';
    chosenSlot_ = -1;
    lastInitPort_ = -1;
    lastInitBaud_ = -1;
    lastLink_ = {};
    forced_.clear();
    scripts_.clear();
    ClearLogs();
}

void Reader::RemoveAllCards() {
    // Replacing the positions destroys the owned cards, so pointers taken earlier from Card no
    // longer refer to live cards.
    field_ = Position{};
    slots_.clear();
}

void Reader::PutCard(int slot, std::unique_ptr<CpuCard> card) {
    // slots_[slot] creates the entry for any int; any earlier card there is destroyed, and a null
    // card leaves the position not present.
    Position& p = slot == kField ? field_ : slots_[slot];
    p = Position{};
    p.card = std::move(card);
    p.present = p.card != nullptr;
}

CpuCard* Reader::Card(int slot) const {
    const Position* p = At(slot);
    return p == nullptr ? nullptr : p->card.get();
}

bool Reader::Present(int slot) const {
    const Position* p = At(slot);
    return p != nullptr && p->present;
}

// The card stays owned here so Insert can restore it; false when no card was ever put at that
// slot.
bool Reader::Remove(int slot) {
    Position* p = At(slot);
    if (p == nullptr || p->card == nullptr) return false;
    p->present = false;
    p->powered = false;
    p->field = FieldState::Idle;
    return true;
}

// Restores presence only: the card comes back unpowered and idle and must be activated again.
bool Reader::Insert(int slot) {
    Position* p = At(slot);
    if (p == nullptr || p->card == nullptr) return false;
    p->present = true;
    return true;
}

bool Reader::FailNext(const std::string& function, long result) {
    // Unknown names and zero are refused with false and nothing is queued; results queue per
    // function name.
    if (!IsFunctionName(function) || result == 0) return false;
    forced_[function].push_back(result);
    return true;
}

// Scripts are keyed by slot code and not checked against placed cards; 255 is the most Exchange
// can hand back.
bool Reader::ScriptReply(int slot, Bytes reply) {
    // Replies too short to carry a status word are allowed: a broken card
    // or reader is what some tests need.
    if (reply.size() > 255) return false;
    scripts_[slot].push_back(std::move(reply));
    return true;
}

void Reader::ClearLogs() {
    // Only the logs; queued failures and scripts stay.
    apduLog_.clear();
    callLog_.clear();
    beeps_.clear();
}

std::string Reader::Trace() const {
    std::string text;
    for (const ApduLogEntry& e : apduLog_) {
        // The field card shows as "card", a contact slot as "slot N".
        const std::string who = e.slot == kField ? "card" : "slot " + std::to_string(e.slot);
        text += who + " > " + CommandForTrace(e.command) + "\n";
        text += who + " < " + ToHex(e.reply, true);
        if (e.reply.size() >= 2) {
            // The last two bytes form the status word with SW1 high, so a reply ending 12 34 gives
            // 0x1234.
            const uint16_t word = static_cast<uint16_t>(e.reply[e.reply.size() - 2] << 8 | e.reply.back());
            const char* meaning = sw::Meaning(word);
            // The meaning is appended only when the lookup gives non-empty text.
            if (*meaning != '\0') text += std::string(" (") + meaning + ")";
        }
        if (e.scripted) text += " [scripted]";
        text += "\n";
    }
    return text;
}

}  // namespace cardsim
