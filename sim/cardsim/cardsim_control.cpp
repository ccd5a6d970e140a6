#include "sim/cardsim/cardsim_control.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/cardsim/state_file.h"
#include "sim/cardsim/world.h"

namespace {

cardsim::Reader& R() { return cardsim::TheWorld().reader; }

int CopyText(const std::string& text, char* out, int capacity) {
    if (out != nullptr && capacity > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(text.size());
}

int Loaded(const cardsim::LoadResult& result) {
    if (result.ok) return 0;
    return result.line > 0 ? result.line : -1;
}

}  // namespace

extern "C" {

void cardsim_reset_world(void) { cardsim::TheWorld().Reset(); }

int cardsim_use_user_card(int kind) {
    if (kind < 1 || kind > 4) return -1;
    R().PutCard(cardsim::Reader::kField, cardsim::MakeUserCard(static_cast<cardsim::UserCardKind>(kind)));
    return 0;
}

int cardsim_insert_multi_use_card(int slot) {
    if (slot < 0 || slot > 255 || slot == cardsim::Reader::kField) return -1;
    R().PutCard(slot, cardsim::MakeMultiUseCard());
    return 0;
}

int cardsim_purse_balance(int slot, const char* dfPath, int purse, long* balance) {
    const cardsim::CpuCard* card = R().Card(slot);
    std::vector<uint16_t> path;
    if (card == nullptr || dfPath == nullptr || balance == nullptr || !cardsim::ParsePath(dfPath, path)) return -1;
    if (purse != cardsim::kPurseEp && purse != cardsim::kPurseEd) return -1;
    const cardsim::File* df = cardsim::FindPath(card->Mf(), path);
    const cardsim::File* file = df != nullptr && df->IsDf() ? df->PurseChild(static_cast<uint8_t>(purse)) : nullptr;
    if (file == nullptr) return -1;
    *balance = static_cast<long>(file->balance);
    return 0;
}

int cardsim_load_state(const char* path) {
    if (path == nullptr) return -1;
    return Loaded(cardsim::LoadStateFile(R(), path));
}

int cardsim_load_state_text(const char* text) {
    if (text == nullptr) return -1;
    return Loaded(cardsim::LoadState(R(), text));
}

int cardsim_remove_card(int slot) { return R().Remove(slot) ? 0 : -1; }

int cardsim_insert_card(int slot) { return R().Insert(slot) ? 0 : -1; }

int cardsim_fail_next(const char* function, int result) {
    if (function == nullptr) return -1;
    return R().FailNext(function, result) ? 0 : -1;
}

int cardsim_script_reply(int slot, const unsigned char* bytes, int length) {
    if ((bytes == nullptr && length > 0) || length < 0 || length > CARDSIM_MAX_APDU) return -1;
    return R().ScriptReply(slot, length ? cardsim::Bytes(bytes, bytes + length) : cardsim::Bytes()) ? 0 : -1;
}

int cardsim_set_chaining(int slot, int above) {
    cardsim::CpuCard* card = R().Card(slot);
    if (card == nullptr || above < -1) return -1;
    card->Options().chainAbove = above;
    return 0;
}

int cardsim_apdu_count(void) { return static_cast<int>(R().ApduLog().size()); }

int cardsim_apdu_entry(int index, unsigned char* command, int* commandLength, unsigned char* reply,
                       int* replyLength) {
    const auto& log = R().ApduLog();
    if (index < 0 || static_cast<size_t>(index) >= log.size()) return -1;
    const cardsim::ApduLogEntry& e = log[static_cast<size_t>(index)];
    const size_t commandBytes = std::min<size_t>(e.command.size(), CARDSIM_MAX_APDU);
    const size_t replyBytes = std::min<size_t>(e.reply.size(), CARDSIM_MAX_APDU);
    // A scripted reply may be empty; memcpy takes no null source even for 0 bytes.
    if (command != nullptr && commandBytes != 0) std::memcpy(command, e.command.data(), commandBytes);
    if (commandLength != nullptr) *commandLength = static_cast<int>(commandBytes);
    if (reply != nullptr && replyBytes != 0) std::memcpy(reply, e.reply.data(), replyBytes);
    if (replyLength != nullptr) *replyLength = static_cast<int>(replyBytes);
    return e.slot;
}

int cardsim_call_count(const char* function) {
    const auto& log = R().CallLog();
    if (function == nullptr) return static_cast<int>(log.size());
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [function](const cardsim::CallLogEntry& e) { return e.function == function; }));
}

int cardsim_call_log(char* text, int capacity) {
    std::string all;
    for (const cardsim::CallLogEntry& e : R().CallLog()) all += e.function + " " + std::to_string(e.result) + "\n";
    return CopyText(all, text, capacity);
}

int cardsim_trace(char* text, int capacity) { return CopyText(R().Trace(), text, capacity); }

int cardsim_beep_count(void) { return static_cast<int>(R().Beeps().size()); }
int cardsim_last_init_port(void) { return R().LastInitPort(); }
long cardsim_last_init_baud(void) { return R().LastInitBaud(); }

int cardsim_last_link_parameters(int* t, int* f) {
    const cardsim::Reader::LinkParameters p = R().LastLinkParameters();
    if (t != nullptr) *t = p.t;
    if (f != nullptr) *f = p.f;
    return p.t < 0 ? -1 : 0;
}

int cardsim_beep_duration(int index) {
    const auto& beeps = R().Beeps();
    if (index < 0 || static_cast<size_t>(index) >= beeps.size()) return -1;
    return beeps[static_cast<size_t>(index)];
}

void cardsim_clear_logs(void) { R().ClearLogs(); }

}  // extern "C"
