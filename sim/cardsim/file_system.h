// The file tree of a simulated card: DFs that hold files and keys, EFs that
// hold bytes, records or a purse balance. Commands that create files or
// write keys add nodes and keys here; nothing in the tree knows about
// commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/cardsim/apdu.h"

namespace cardsim {

enum class FileKind : uint8_t {
    Df,
    Binary,       // transparent
    LinearFixed,  // records of one length, numbered from 1
    Cyclic,       // records of one length, record 1 the newest
    Purse,        // value file: a balance and two transaction counters
};

// Which value file a purse command means (its P2): electronic purse or
// electronic deposit.
constexpr uint8_t kPurseEp = 0x02;
constexpr uint8_t kPurseEd = 0x01;

// What an access needs. Key: an EXTERNAL AUTHENTICATE with this key id
// done in the file's DF or one above it since that DF was entered. Pin: a
// PIN verified there.
struct AccessRule {
    enum class Kind : uint8_t { Free, Never, Key, Pin };
    Kind kind = Kind::Free;
    uint8_t keyId = 0;

    static AccessRule Free() { return {Kind::Free, 0}; }
    static AccessRule Never() { return {Kind::Never, 0}; }
    static AccessRule Key(uint8_t id) { return {Kind::Key, id}; }
    static AccessRule Pin() { return {Kind::Pin, 0}; }
};

enum class KeyUse : uint8_t {
    ExternalAuth,    // checked by EXTERNAL AUTHENTICATE
    Pin,             // checked by VERIFY
    LineProtection,  // MAC (and enciphering) of CLA 04/84 commands in its DF
    Master,          // PSAM: master key, addressed by usage (type) and index (id)
    Other,           // by type: 09 load, 02 purchase, 0C TAC; FF the issuer PIN record
};

struct Key {
    KeyUse use = KeyUse::Other;
    uint8_t id = 0;
    uint8_t type = 0;  // the card's key type byte; for a PSAM master key its usage (P1 of 80 1A)
    Bytes value;
    Bytes attributes;       // as written with the key; only its type and id are interpreted
    uint8_t maxTries = 0;   // 0: unlimited
    uint8_t triesLeft = 0;
    // External authentication: the value is a PSAM master key, and the key
    // checked is that master diversified with the challenge itself.
    bool perChallenge = false;
};

// CopyTree copies every member: a new one is added there too.
struct File {
    FileKind kind = FileKind::Df;
    uint16_t fid = 0;
    uint8_t sfi = 0;  // short file identifier, 0 = none
    File* parent = nullptr;
    AccessRule read;
    AccessRule update;

    // DF
    Bytes name;  // DF name (application identifier), may be empty
    Bytes fci;   // SELECT answer; built from the name when empty
    std::vector<std::unique_ptr<File>> children;
    std::vector<Key> keys;
    bool closed = false;  // creation in it ended (84 1C) until it is erased

    // EF
    Bytes data;                // transparent content, its size is the file size
    size_t recordLength = 0;   // record EFs
    std::vector<Bytes> records;
    // Purse
    uint8_t purse = 0;  // kPurseEp or kPurseEd
    uint32_t balance = 0;
    uint16_t onlineCounter = 0;   // loads done
    uint16_t offlineCounter = 0;  // purchases done

    bool IsDf() const { return kind == FileKind::Df; }
    bool IsRecordFile() const { return kind == FileKind::LinearFixed || kind == FileKind::Cyclic; }

    File* Child(uint16_t id) const;
    File* ChildBySfi(uint8_t id) const;
    File* PurseChild(uint8_t which) const;
    // This DF or a DF below it with that name.
    File* FindDfByName(const Bytes& dfName);
    // Adds a child and returns it; the caller checks that the FID is free.
    File* Add(std::unique_ptr<File> child);
    Key* FindKey(KeyUse use, uint8_t id);
    Key* FindKey(KeyUse use, uint8_t type, uint8_t id);
    Key* FirstKey(KeyUse use);
    Key& PutKey(Key key);  // replaces a key with the same use, type and id
    void RemoveKeys(KeyUse use, uint8_t id);
    bool IsAncestorOrSelfOf(const File* other) const;
    Bytes SelectAnswer() const;
};

std::unique_ptr<File> MakeDf(uint16_t fid, Bytes name = {});
std::unique_ptr<File> MakeBinary(uint16_t fid, size_t size, AccessRule read, AccessRule update, Bytes content = {});
std::unique_ptr<File> MakeRecords(FileKind kind, uint16_t fid, size_t recordLength, size_t count, AccessRule read,
                                  AccessRule update);
std::unique_ptr<File> MakePurse(uint16_t fid, uint8_t which, uint32_t balance = 0);
Key MakeKey(KeyUse use, uint8_t id, Bytes value, uint8_t maxTries = 0, uint8_t type = 0);

// A deep copy of a file and everything below it (the same card's files
// again, e.g. an issued card for one test after another).
std::unique_ptr<File> CopyTree(const File& root);

// A path of FIDs from the MF: "3F00/DF03/EF15". Null when a step is missing.
File* FindPath(File* mf, const std::vector<uint16_t>& path);
bool ParsePath(const std::string& text, std::vector<uint16_t>& out);

}  // namespace cardsim
