#include "sim/cardsim/file_system.h"

#include <algorithm>

namespace cardsim {

File* File::Child(uint16_t id) const {
    for (const auto& c : children) {
        if (c->fid == id) return c.get();
    }
    return nullptr;
}

File* File::ChildBySfi(uint8_t id) const {
    if (id == 0) return nullptr;
    for (const auto& c : children) {
        if (!c->IsDf() && c->sfi == id) return c.get();
    }
    return nullptr;
}

File* File::PurseChild(uint8_t which) const {
    for (const auto& c : children) {
        if (c->kind == FileKind::Purse && c->purse == which) return c.get();
    }
    return nullptr;
}

File* File::FindDfByName(const Bytes& dfName) {
    if (!IsDf()) return nullptr;
    if (!name.empty() && name == dfName) return this;
    for (const auto& c : children) {
        if (File* found = c->FindDfByName(dfName)) return found;
    }
    return nullptr;
}

File* File::Add(std::unique_ptr<File> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

Key* File::FindKey(KeyUse use, uint8_t id) {
    for (Key& k : keys) {
        if (k.use == use && k.id == id) return &k;
    }
    return nullptr;
}

Key* File::FindKey(KeyUse use, uint8_t type, uint8_t id) {
    for (Key& k : keys) {
        if (k.use == use && k.type == type && k.id == id) return &k;
    }
    return nullptr;
}

Key* File::FirstKey(KeyUse use) {
    for (Key& k : keys) {
        if (k.use == use) return &k;
    }
    return nullptr;
}

Key& File::PutKey(Key key) {
    if (Key* old = FindKey(key.use, key.type, key.id)) {
        *old = std::move(key);
        return *old;
    }
    keys.push_back(std::move(key));
    return keys.back();
}

void File::RemoveKeys(KeyUse use, uint8_t id) {
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const Key& k) { return k.use == use && k.id == id; }),
               keys.end());
}

bool File::IsAncestorOrSelfOf(const File* other) const {
    for (const File* f = other; f != nullptr; f = f->parent) {
        if (f == this) return true;
    }
    return false;
}

// FCI template: 6F L, 84 Ln DF name.
Bytes File::SelectAnswer() const {
    if (!fci.empty() || name.empty()) return fci;
    Bytes out{0x6F, static_cast<uint8_t>(name.size() + 2), 0x84, static_cast<uint8_t>(name.size())};
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

std::unique_ptr<File> CopyTree(const File& root) {
    auto copy = std::make_unique<File>();
    copy->kind = root.kind;
    copy->fid = root.fid;
    copy->sfi = root.sfi;
    copy->read = root.read;
    copy->update = root.update;
    copy->name = root.name;
    copy->fci = root.fci;
    copy->keys = root.keys;
    copy->closed = root.closed;
    copy->data = root.data;
    copy->recordLength = root.recordLength;
    copy->records = root.records;
    copy->purse = root.purse;
    copy->balance = root.balance;
    copy->onlineCounter = root.onlineCounter;
    copy->offlineCounter = root.offlineCounter;
    for (const std::unique_ptr<File>& child : root.children) copy->Add(CopyTree(*child));
    return copy;
}

std::unique_ptr<File> MakeDf(uint16_t fid, Bytes name) {
    auto f = std::make_unique<File>();
    f->kind = FileKind::Df;
    f->fid = fid;
    f->name = std::move(name);
    return f;
}

std::unique_ptr<File> MakeBinary(uint16_t fid, size_t size, AccessRule read, AccessRule update, Bytes content) {
    auto f = std::make_unique<File>();
    f->kind = FileKind::Binary;
    f->fid = fid;
    f->read = read;
    f->update = update;
    f->data = std::move(content);
    f->data.resize(size, 0x00);
    return f;
}

std::unique_ptr<File> MakeRecords(FileKind kind, uint16_t fid, size_t recordLength, size_t count, AccessRule read,
                                  AccessRule update) {
    auto f = std::make_unique<File>();
    f->kind = kind;
    f->fid = fid;
    f->read = read;
    f->update = update;
    f->recordLength = recordLength;
    f->records.assign(count, Bytes(recordLength, 0xFF));
    return f;
}

std::unique_ptr<File> MakePurse(uint16_t fid, uint8_t which, uint32_t balance) {
    auto f = std::make_unique<File>();
    f->kind = FileKind::Purse;
    f->fid = fid;
    f->purse = which;
    f->balance = balance;
    return f;
}

Key MakeKey(KeyUse use, uint8_t id, Bytes value, uint8_t maxTries, uint8_t type) {
    Key k;
    k.use = use;
    k.id = id;
    k.type = type;
    k.value = std::move(value);
    k.maxTries = maxTries;
    k.triesLeft = maxTries;
    return k;
}

File* FindPath(File* mf, const std::vector<uint16_t>& path) {
    if (mf == nullptr || path.empty() || path[0] != mf->fid) return nullptr;
    File* f = mf;
    for (size_t i = 1; i < path.size() && f != nullptr; ++i) f = f->Child(path[i]);
    return f;
}

bool ParsePath(const std::string& text, std::vector<uint16_t>& out) {
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        Bytes fid;
        // Four characters may still hold blanks, which FromHex skips.
        if (part.size() != 4 || !FromHex(part, fid) || fid.size() != 2) return false;
        out.push_back(static_cast<uint16_t>(fid[0] << 8 | fid[1]));
        start = end + 1;
    }
    return !out.empty();
}

}  // namespace cardsim
