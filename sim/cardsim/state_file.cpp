/*
 * Reads a line-based text description of cards and their file systems and places those cards into
 * a Reader. LoadState strips # comments, splits each line into words and name=value options, and
 * Loader::Handle dispatches on the first word; a card line starts a card that the following
 * option, df, ef, record and key lines build on. Keys given with derive= are held back until every
 * line is read; Finish then computes them from a master key in a PSAM and only afterwards clears
 * the reader (if asked) and puts the cards in. Errors are thrown as Error and turned into a
 * LoadResult with a line number, and a failed load leaves the reader's cards as they were.
 */
#include "sim/cardsim/state_file.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "sim/cardsim/card_crypto.h"
#include "sim/cardsim/user_card.h"

namespace cardsim {

namespace {

struct Error {
    std::string message;
    // Zero means the line being read; Finish sets it to the key line for deferred errors.
    int line = 0;  // when the error belongs to another line than the one being read
};

struct Line {
    std::vector<std::string> words;
    // A sorted map, so options are handled in name order rather than as written, and the first
    // failing name alphabetically is the one reported.
    std::map<std::string, std::string> options;
};

Line Split(const std::string& raw) {
    // Everything from the first '#' is dropped, so no value can contain '#'.
    const std::string text = raw.substr(0, raw.find('#'));
    std::istringstream in(text);
    Line line;
    std::string token;
    while (in >> token) {
        // Splits at the first '=', so "a=b=c" gives option a with value "b=c".
        const size_t eq = token.find('=');
        if (eq == std::string::npos) {
            line.words.push_back(token);
        } else if (!line.options.emplace(token.substr(0, eq), token.substr(eq + 1)).second) {
            throw Error{"option given twice: " + token.substr(0, eq)};
        }
    }
    return line;
}

long Number(const std::string& text, long min, long max) {
    size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used, 10);
    } catch (...) {
        used = 0;
    }
    // The whole text must be a base-10 number within [min, max]: "12x" stops after 2 characters
    // and fails, "0x10" fails, and stol exceptions become the same error.
    if (used == 0 || used != text.size() || value < min || value > max) throw Error{"bad number: " + text};
    return value;
}

// Hex bytes; `length` 0 accepts any non-empty length.
Bytes HexBytes(const std::string& text, size_t length = 0) {
    Bytes out;
    // An empty result is refused even when length is 0.
    if (!FromHex(text, out) || out.empty() || (length != 0 && out.size() != length)) {
        throw Error{"bad hex" + (length != 0 ? " (want " + std::to_string(length) + " bytes)" : std::string()) +
                    ": " + text};
    }
    return out;
}

// Exactly one byte: "0A" passes, "0A0B" fails with "want 1 bytes".
uint8_t HexByte(const std::string& text) { return HexBytes(text, 1)[0]; }

AccessRule Rule(const std::string& text) {
    if (text == "free") return AccessRule::Free();
    if (text == "never") return AccessRule::Never();
    if (text == "pin") return AccessRule::Pin();
    // rfind at position 0 is a starts-with test, so "key:" must be followed by one hex byte, as in
    // "key:01".
    if (text.rfind("key:", 0) == 0) return AccessRule::Key(HexByte(text.substr(4)));
    throw Error{"bad access rule: " + text};
}

std::vector<uint16_t> Path(const std::string& text) {
    std::vector<uint16_t> path;
    if (!ParsePath(text, path)) throw Error{"bad path: " + text};
    return path;
}

// A key whose value comes from a PSAM master once the whole file is read.
struct Derivation {
    // Kept so Finish can report the key line rather than the last line read.
    int line;
    // card and df point into cards owned by placed_; growing the vector moves the unique_ptrs, not
    // the cards, so the pointers stay valid until Finish.
    CpuCard* card;
    File* df;
    // Holds every other option of the line; the value is empty until Finish.
    Key key;  // its value is filled in
    // usage and index are the two derive= bytes; from is the slot searched for the master key.
    uint8_t usage;
    uint8_t index;
    int from;
};

// A card built by the file and its slot, held until Finish hands it to the reader.
struct Placed {
    int slot;
    std::unique_ptr<CpuCard> card;
};

class Loader {
public:
    explicit Loader(Reader& reader) : reader_(reader) {}

    void Handle(const Line& l, int number);
    void Finish();

private:
    void Card(const Line& l);
    void Option(const Line& l);
    void Df(const Line& l);
    void Ef(const Line& l);
    void Record(const Line& l);
    void KeyLine(const Line& l, int number);

    CpuCard& Current() {
        // Every directive but clear and card needs a card line above it, and applies to the most
        // recent card.
        if (placed_.empty()) throw Error{"no card line before this"};
        return *placed_.back().card;
    }
    File& Parent(const std::vector<uint16_t>& path);
    const Key* FindMaster(int slot, uint8_t usage, uint8_t index) const;

    Reader& reader_;
    // Takes effect only in Finish, so a clear line anywhere in the file empties the reader once,
    // before this file's cards go in.
    bool clear_ = false;
    std::vector<Placed> placed_;
    std::vector<Derivation> derivations_;
};

void Loader::Handle(const Line& l, int number) {
    // Blank and comment-only lines are skipped; options with no directive word are an error.
    if (l.words.empty()) {
        if (!l.options.empty()) throw Error{"options without a directive"};
        return;
    }
    const std::string& what = l.words[0];
    if (what == "clear") {
        clear_ = true;
    } else if (what == "card") {
        Card(l);
    } else if (what == "option") {
        Option(l);
    } else if (what == "df") {
        Df(l);
    } else if (what == "ef") {
        Ef(l);
    } else if (what == "record") {
        Record(l);
    } else if (what == "key") {
        KeyLine(l, number);
    } else {
        throw Error{"unknown directive: " + what};
    }
}

void Loader::Card(const Line& l) {
    int slot;
    if (l.words.size() == 2 && l.words[1] == "field") {
        slot = Reader::kField;
    } else if (l.words.size() == 3 && l.words[1] == "slot") {
        // Slot 1 is refused because kField is 1.
        slot = static_cast<int>(Number(l.words[2], 0, 255));
        if (slot == Reader::kField) throw Error{"slot 1 is the contactless field"};
    } else {
        throw Error{"card field | card slot N"};
    }
    std::string kind = "cpu";
    // Only kind= is accepted, defaulting to cpu.
    for (const auto& [name, value] : l.options) {
        if (name != "kind") throw Error{"unknown card option: " + name};
        kind = value;
    }
    // Two card lines for one slot are both kept; in Finish the later PutCard replaces the earlier
    // card.
    if (kind == "cpu") {
        placed_.push_back(Placed{slot, std::make_unique<UserCard>()});
    } else if (kind == "psam") {
        placed_.push_back(Placed{slot, std::make_unique<Psam>()});
    } else {
        throw Error{"unknown card kind: " + kind};
    }
}

void Loader::Option(const Line& l) {
    if (l.words.size() != 1 || l.options.empty()) throw Error{"option name=value ..."};
    CardOptions& o = Current().Options();
    for (const auto& [name, value] : l.options) {
        if (name == "pupi") {
            const Bytes b = HexBytes(value, 4);
            std::copy(b.begin(), b.end(), o.pupi.begin());
        } else if (name == "appdata") {
            const Bytes b = HexBytes(value, 4);
            std::copy(b.begin(), b.end(), o.applicationData.begin());
        } else if (name == "protocol") {
            const Bytes b = HexBytes(value, 3);
            std::copy(b.begin(), b.end(), o.protocolInfo.begin());
        } else if (name == "atr") {
            o.atr = HexBytes(value);
            // The same bound as Reader::kAtrMax, so CpuReset never cuts a loaded ATR.
            if (o.atr.size() > Reader::kAtrMax) throw Error{"ATR longer than 17 bytes"};
        } else if (name == "seed") {
            o.seed = static_cast<uint64_t>(Number(value, 0, 0x7FFFFFFF));
        } else if (name == "chain") {
            o.chainAbove = static_cast<int>(Number(value, -1, 255));
        } else if (name == "scheme") {
            o.scheme = static_cast<int>(Number(value, 1, 2));
        } else if (name == "transport-key") {
            o.transportKey = HexBytes(value, 16);
        } else if (name == "empty-status") {
            const Bytes b = HexBytes(value, 2);
            // Big-endian: "1234" gives 0x1234.
            o.noFileSystemStatus = static_cast<uint16_t>(b[0] << 8 | b[1]);
        } else if (name == "identity") {
            o.identity = HexBytes(value, 8);
        } else if (name == "pin") {
            o.issuerPin = HexBytes(value);
        } else if (name == "cardholder-pin") {
            // "none" gives an empty cardholder PIN.
            o.cardholderPin = value == "none" ? Bytes{} : HexBytes(value);
        } else if (name == "export-key") {
            o.exportKey = HexBytes(value, 16);
        } else {
            throw Error{"unknown option: " + name};
        }
    }
}

File& Loader::Parent(const std::vector<uint16_t>& path) {
    // The path minus its last identifier names the parent; an existing child with the same
    // identifier is an error, not replaced.
    File* parent = FindPath(Current().Mf(), std::vector<uint16_t>(path.begin(), path.end() - 1));
    if (parent == nullptr || !parent->IsDf()) throw Error{"parent DF missing"};
    if (parent->Child(path.back()) != nullptr) throw Error{"file exists already"};
    return *parent;
}

void Loader::Df(const Line& l) {
    if (l.words.size() != 2) throw Error{"df PATH [name=HEX] [fci=HEX]"};
    const std::vector<uint16_t> path = Path(l.words[1]);
    Bytes name;
    Bytes fci;
    for (const auto& [key, value] : l.options) {
        if (key == "name") {
            name = HexBytes(value);
        } else if (key == "fci") {
            fci = HexBytes(value);
        } else {
            throw Error{"unknown df option: " + key};
        }
    }
    auto df = MakeDf(path.back(), name);
    df->fci = fci;
    // A one-element path makes the MF; a second one is refused.
    if (path.size() == 1) {
        if (Current().Mf() != nullptr) throw Error{"the card has an MF already"};
        Current().SetMf(std::move(df));
    } else {
        Parent(path).Add(std::move(df));
    }
}

void Loader::Ef(const Line& l) {
    if (l.words.size() != 2) throw Error{"ef PATH kind=... [options]"};
    const std::vector<uint16_t> path = Path(l.words[1]);
    if (path.size() < 2) throw Error{"an EF needs a DF above it"};
    std::string kind;
    long size = -1;
    long records = 1;
    long sfi = 0;
    long balance = -1;
    AccessRule read;
    AccessRule update;
    Bytes data;
    for (const auto& [key, value] : l.options) {
        if (key == "kind") {
            kind = value;
        } else if (key == "size") {
            size = Number(value, 1, 0x7FFF);
        } else if (key == "records") {
            records = Number(value, 1, 254);
        } else if (key == "sfi") {
            sfi = Number(value, 1, 30);
        } else if (key == "read") {
            read = Rule(value);
        } else if (key == "update") {
            update = Rule(value);
        } else if (key == "data") {
            data = HexBytes(value);
        } else if (key == "balance") {
            balance = Number(value, 0, 0x7FFFFFFF);
        } else {
            throw Error{"unknown ef option: " + key};
        }
    }
    const bool purse = kind == "purse-ep" || kind == "purse-ed";
    if (balance >= 0 && !purse) throw Error{"balance= is for purses"};
    std::unique_ptr<File> ef;
    if (purse) {
        // A purse takes only balance=; read and update rules are set after creation since
        // MakePurse takes none.
        if (!data.empty() || size >= 0) throw Error{"a purse takes balance=, not size= or data="};
        const uint8_t which = kind == "purse-ep" ? kPurseEp : kPurseEd;
        // An absent balance (-1) becomes 0.
        ef = MakePurse(path.back(), which, static_cast<uint32_t>(std::max(balance, 0L)));
        ef->read = read;
        ef->update = update;
    } else if (kind == "binary") {
        // Without size= the data length sets the size; with both, data shorter than size is
        // allowed, so size=8 data=0102 gives an 8-byte file.
        if (size < 0) size = static_cast<long>(data.size());
        // Zero only when neither size= nor data= was given, since an empty data= fails in
        // HexBytes.
        if (size == 0) throw Error{"binary EF needs size= or data="};
        if (data.size() > static_cast<size_t>(size)) throw Error{"data longer than the file"};
        ef = MakeBinary(path.back(), static_cast<size_t>(size), read, update, data);
    } else if (kind == "linear" || kind == "cyclic") {
        // size= is the record length here and records= the count, defaulting to 1.
        if (size < 0 || size > 255) throw Error{"record EF needs size= (record length, at most 255)"};
        if (!data.empty()) throw Error{"record EFs take record lines, not data="};
        ef = MakeRecords(kind == "linear" ? FileKind::LinearFixed : FileKind::Cyclic, path.back(),
                         static_cast<size_t>(size), static_cast<size_t>(records), read, update);
    } else {
        throw Error{"kind=binary|linear|cyclic|purse-ep|purse-ed"};
    }
    // Stays 0 when no sfi= is given; given values run 1 to 30.
    ef->sfi = static_cast<uint8_t>(sfi);
    Parent(path).Add(std::move(ef));
}

void Loader::Record(const Line& l) {
    if (l.words.size() != 4 || !l.options.empty()) throw Error{"record PATH N HEX"};
    File* ef = FindPath(Current().Mf(), Path(l.words[1]));
    if (ef == nullptr || !ef->IsRecordFile()) throw Error{"no record EF there"};
    // Record numbers start at 1 and cannot exceed the EF's record count; the hex must be exactly
    // one record long.
    const long n = Number(l.words[2], 1, static_cast<long>(ef->records.size()));
    ef->records[static_cast<size_t>(n - 1)] = HexBytes(l.words[3], ef->recordLength);
}

void Loader::KeyLine(const Line& l, int number) {
    if (l.words.size() != 2) throw Error{"key DFPATH use=... id=HH ..."};
    File* df = FindPath(Current().Mf(), Path(l.words[1]));
    if (df == nullptr || !df->IsDf()) throw Error{"no DF there"};
    static const std::map<std::string, KeyUse> kUses = {
        {"extauth", KeyUse::ExternalAuth}, {"pin", KeyUse::Pin},       {"line", KeyUse::LineProtection},
        {"master", KeyUse::Master},        {"other", KeyUse::Other},
    };
    Key key;
    bool haveUse = false;
    bool haveId = false;
    Bytes derive;
    // Slot 13 is searched for the master when from= is absent.
    int from = 13;
    for (const auto& [name, value] : l.options) {
        if (name == "use") {
            auto it = kUses.find(value);
            if (it == kUses.end()) throw Error{"unknown key use: " + value};
            key.use = it->second;
            haveUse = true;
        } else if (name == "id") {
            key.id = HexByte(value);
            haveId = true;
        } else if (name == "type") {
            key.type = HexByte(value);
        } else if (name == "value") {
            key.value = HexBytes(value);
        } else if (name == "derive") {
            derive = HexBytes(value, 2);
        } else if (name == "from") {
            from = static_cast<int>(Number(value, 0, 255));
        } else if (name == "tries") {
            key.maxTries = static_cast<uint8_t>(Number(value, 0, 15));
        } else if (name == "attributes") {
            key.attributes = HexBytes(value);
        } else if (name == "per-challenge") {
            key.perChallenge = Number(value, 0, 1) == 1;
        } else {
            throw Error{"unknown key option: " + name};
        }
    }
    if (!haveUse || !haveId) throw Error{"a key needs use= and id="};
    // Exactly one of value= and derive=: both or neither fail.
    if (key.value.empty() == derive.empty()) throw Error{"a key needs one of value= and derive="};
    // A loaded key starts with its full count of tries.
    key.triesLeft = key.maxTries;
    if (!derive.empty()) {
        // The key is stored with an empty value and put into the DF only in Finish.
        derivations_.push_back(Derivation{number, &Current(), df, key, derive[0], derive[1], from});
        return;
    }
    df->PutKey(std::move(key));
}

// A card placed by this file at that slot wins over one already in the reader, the last such line
// if there are several; DFs are searched depth-first from the MF.
const Key* Loader::FindMaster(int slot, uint8_t usage, uint8_t index) const {
    const CpuCard* sam = nullptr;
    for (const Placed& p : placed_) {
        if (p.slot == slot) sam = p.card.get();
    }
    if (sam == nullptr) sam = reader_.Card(slot);
    if (sam == nullptr || sam->Mf() == nullptr) return nullptr;
    std::vector<File*> todo{sam->Mf()};
    while (!todo.empty()) {
        File* f = todo.back();
        todo.pop_back();
        if (Key* k = f->FindKey(KeyUse::Master, usage, index)) return k;
        for (const auto& c : f->children) {
            if (c->IsDf()) todo.push_back(c.get());
        }
    }
    return nullptr;
}

void Loader::Finish() {
    for (Derivation& d : derivations_) {
        const Key* master = FindMaster(d.from, d.usage, d.index);
        // The master must be 16 bytes long.
        if (master == nullptr || master->value.size() != 16) {
            throw Error{"no such master key in slot " + std::to_string(d.from), d.line};
        }
        // Derivation uses the target card's 8-byte identity, whichever line set it.
        if (d.card->Options().identity.size() != 8) {
            throw Error{"derive= needs the card's identity option", d.line};
        }
        d.key.value = crypto::DeriveKey(master->value, d.card->Options().identity.data());
        d.df->PutKey(std::move(d.key));
    }
    // Clearing happens only after every derivation succeeded, so a failed load keeps the reader's
    // cards.
    if (clear_) reader_.RemoveAllCards();
    for (Placed& p : placed_) reader_.PutCard(p.slot, std::move(p.card));
}

}  // namespace

LoadResult LoadState(Reader& reader, const std::string& text) {
    Loader loader(reader);
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    try {
        while (std::getline(in, raw)) {
            // Lines count from 1.
            ++number;
            // Tolerates CRLF endings.
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            loader.Handle(Split(raw), number);
        }
        loader.Finish();
    } catch (const Error& e) {
        // A deferred error carries its key line; any other error gets the number of the line being
        // read.
        return LoadResult{false, e.line != 0 ? e.line : number, e.message};
    }
    return LoadResult{};
}

LoadResult LoadStateFile(Reader& reader, const std::string& path) {
    // Binary mode keeps '\r', which LoadState strips on each line.
    std::ifstream in(path, std::ios::binary);
    if (!in) return LoadResult{false, 0, "cannot read " + path};
    std::ostringstream text;
    text << in.rdbuf();
    return LoadState(reader, text.str());
}

}  // namespace cardsim
