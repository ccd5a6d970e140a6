/*
 * Builds the default simulated world: a type-1 user card in the contactless field and two standard
 * PSAMs in their slots. The factories first fill a CardOptions, construct the card from it, then
 * assemble an MF tree of DFs, EFs and keys and hand it over with SetMf. The one master-key table
 * feeds the PSAM application keys, the PSAM export keys and the per-challenge keys of type-1 user
 * cards, so cards and SAMs hold the same key values. TheWorld creates the single World on first
 * use and resets it; World::Reset empties the reader before placing cards.
 */
#include "sim/cardsim/world.h"

#include <algorithm>
#include <cstring>

#include "sim/cardsim/user_card.h"

namespace cardsim {

namespace {

// Whatever FromHex writes into the fresh buffer is returned; every hex constant below goes through
// here.
Bytes Hex(const char* text) {
    Bytes out;
    FromHex(text, out);
    return out;
}

// Copies the characters without the terminating zero, so "10000001" gives 8 bytes.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Transport keys: the line-protection keys of new cards of each type.
constexpr const char* kTransportKey1 = "3EB7C0A15F28D6E4B10C7A93F5E2684D";
constexpr const char* kTransportKey2 = "A7E15C90D34BF862C19E7A05B3D4F6E8";

// Master keys of both SAMs: usage (P1 of 80 1A), index (P2), value.
struct MasterKey {
    uint8_t usage;
    uint8_t index;
    const char* value;
};
constexpr MasterKey kMasterKeys[] = {
    {0x28, 0x02, "2055676EC04B247D7B42B300FA48B24F"}, {0x28, 0x03, "51ED2EE177149063D326E0D10B80165B"},
    {0x28, 0x04, "413C26920B2C2FEF5440B3FFF32A96B2"}, {0x28, 0x05, "B305D14FBCA396AB4A4375179ACC7E74"},
    {0x28, 0x06, "129A0175BF920EBA5B71D0DB38C84DAF"}, {0x28, 0x07, "963C2F23055A54771E0524A7BCCABF23"},
    {0x28, 0x08, "9B853B4128642FF4D58734CC2550481D"}, {0x28, 0x09, "7DCCCE90A976F50C2DC0B8BFFF8365EB"},
    {0x28, 0x0A, "11DDF770395596A184F7FCBAEEF3F764"}, {0x28, 0x0B, "25AD7E29B0556C93BBF2B4C3F47C5215"},
    {0x28, 0x0C, "C8E4A14434C4689616B77DC0ADA8AAA7"}, {0x28, 0x0D, "E004B66EB812D8C99BBE7DCF1B56312F"},
    {0x28, 0x0E, "D2D48336D52DF651B95BA32D8AD854C3"}, {0x28, 0x0F, "A5826861E53485D4E6129ECDE7937F42"},
    {0x28, 0x10, "4FB5F024D66B86D4480214EFD74E4C20"}, {0x28, 0x13, "C311918F9DEDBDB6BDDF911BF47E0476"},
    {0x28, 0x14, "607E0116FFC3A5D9436483EF8B9AE45D"}, {0x28, 0x16, "971802478D0C117FB72336E38EBC9D1E"},
    {0x28, 0x17, "502BA6F8EE00041BB38224CE378FF0E8"}, {0x28, 0x18, "F678D5AFF7BE55CC8DA2428211AB1E77"},
    {0x28, 0x1F, "6146F5DDD53F0F82CD4A06D510D3EE5A"},
};

// Export keys (usage 24): export id, the index of the master 28 it holds.
// 40 is the DF03 master key, which erasing and key loading derive from 28 02.
struct ExportKey {
    uint8_t id;
    uint8_t masterIndex;
};
constexpr ExportKey kExportKeys[] = {
    {0x0F, 0x0F}, {0x13, 0x13}, {0x14, 0x14}, {0x03, 0x03}, {0x1F, 0x1F}, {0x04, 0x04}, {0x05, 0x05},
    {0x06, 0x06}, {0x07, 0x07}, {0x16, 0x16}, {0x18, 0x18}, {0x17, 0x17}, {0x10, 0x10}, {0x40, 0x02},
};

// Linear search by usage and index; an unlisted pair yields empty bytes, e.g. Master(0x28, 0x11)
// is empty because the table jumps from 10 to 13.
Bytes Master(uint8_t usage, uint8_t index) {
    for (const MasterKey& k : kMasterKeys) {
        if (k.usage == usage && k.index == index) return Hex(k.value);
    }
    return {};
}

constexpr const char* kPaymentDirectory = "1PAY.SYS.DDF01";
constexpr const char* kDf03Name = "A00000800386980700";
constexpr const char* kPsamAppName = "D156000001C7E0E1B0D4BAD6A7B8B6";
constexpr const char* kStandardIdentity = "10000001";
constexpr const char* kSecondIdentity = "20000002";
constexpr uint8_t kExternalAuthType = 0x0E;  // the key type personalisation writes them with

// EF06: public information at 0 (card number, 10 characters; card class
// (BCD); issue date, expiry date, a number (4 BCD bytes each); 2 BCD bytes),
// the holder name at 59 (30 bytes, GBK, zero-filled).
Bytes PublicInformation() {
    // 10 characters plus 15 BCD bytes fill offsets 0..24; the rest up to 121 is zero, and the
    // name's bytes land at 59 inside the 30-byte name field.
    Bytes out = Text("0000123456");
    const Bytes rest = Hex("01" "20130322" "20330322" "00123456" "0001");
    out.insert(out.end(), rest.begin(), rest.end());
    out.resize(121, 0x00);
    const Bytes name = Hex("D5C5C8FD");  // a sample name, two characters
    std::copy(name.begin(), name.end(), out.begin() + 59);
    return out;
}

// The value is the undiversified master 28 of that index; with perChallenge set the card
// diversifies it with each challenge before checking the cryptogram. No tries count is set (0).
Key PerChallengeKey(uint8_t id, uint8_t masterIndex) {
    Key k = MakeKey(KeyUse::ExternalAuth, id, Master(0x28, masterIndex), 0, kExternalAuthType);
    k.perChallenge = true;
    return k;
}

void AddType1Contents(File& mf, File& df03, const CardOptions& options) {
    mf.Add(MakeBinary(0xEF06, 121, AccessRule::Free(), AccessRule::Free(), PublicInformation()));
    // Updating EF07 needs external authentication with key 01, which is the MF's per-challenge key
    // added just below.
    mf.Add(MakeBinary(0xEF07, 44, AccessRule::Free(), AccessRule::Key(0x01)));
    mf.Add(MakeBinary(0xEF08, 5120, AccessRule::Free(), AccessRule::Free()));
    mf.PutKey(PerChallengeKey(0x01, 0x03));
    // PINs 00 and 01 take their values from the options, so they match what the PIN records below
    // install.
    df03.PutKey(MakeKey(KeyUse::Pin, 0x00, options.issuerPin, 3));
    df03.PutKey(MakeKey(KeyUse::Pin, 0x01, options.cardholderPin, 3));
    df03.PutKey(PerChallengeKey(0x01, 0x08));
    df03.PutKey(PerChallengeKey(0x02, 0x09));
}

}  // namespace

std::unique_ptr<CpuCard> MakeUserCard(UserCardKind kind) {
    // SecondType1 builds the same card as Type1 and differs only in seed and identity.
    const bool type1 = kind == UserCardKind::Type1 || kind == UserCardKind::SecondType1;
    CardOptions options;
    options.seed = kind == UserCardKind::SecondType1 ? 0x5EED0002 : 0x5EED0001;
    options.identity = Text(kind == UserCardKind::SecondType1 ? kSecondIdentity : kStandardIdentity);
    options.scheme = type1 ? 1 : 2;
    options.transportKey = Hex(type1 ? kTransportKey1 : kTransportKey2);
    // The two PIN records personalisation writes: the user card's gives the
    // issuer and cardholder PINs, the configuration card's its own PIN.
    options.pinRecords = {
        {Hex("289B523412869109775158355509CCEBABABCA24000000000000000000000000"),
         {options.issuerPin, options.cardholderPin}},
        {Hex("939B667858615829722025339708537155DAAB78000000000000000000000000"), {Hex("5830926417")}},
    };
    // The options, PIN records included, are handed to the card before any file exists; a
    // Type2Blank card leaves here with no MF, ready for 80 8A to create one.
    auto card = std::make_unique<UserCard>(options);
    if (kind == UserCardKind::Type2Blank) return card;

    auto mf = MakeDf(0x3F00, Text(kPaymentDirectory));
    File* df03 = mf->Add(MakeDf(0xDF03, Hex(kDf03Name)));
    // A type-2 card gets the MF and an empty DF03, without files or keys.
    if (type1) AddType1Contents(*mf, *df03, options);
    card->SetMf(std::move(mf));
    return card;
}

std::unique_ptr<CpuCard> MakeMultiUseCard() {
    CardOptions options;
    options.seed = 0x5EED0005;
    options.atr = Hex("3B690000" "4D554C54492D555345");  // historical bytes "MULTI-USE"
    auto card = std::make_unique<UserCard>(options);
    auto mf = MakeDf(0x3F00);
    // 12 data bytes in a 16-byte EF; both reading and updating need PIN 00, installed in the same
    // MF.
    mf->Add(MakeBinary(0x0005, 16, AccessRule::Pin(), AccessRule::Pin(), Hex("12345678" "8765432F" "00000005")));
    mf->PutKey(MakeKey(KeyUse::Pin, 0x00, Hex("12345678"), 3));
    card->SetMf(std::move(mf));
    return card;
}

std::unique_ptr<Psam> MakeStandardPsam(uint8_t code, const Bytes& number, const Bytes& terminal, uint64_t seed) {
    CardOptions options;
    options.seed = seed;
    options.atr = Hex("3B6B000081F0505341300100009000");
    options.exportKey = Hex(kTransportKey1);
    auto psam = std::make_unique<Psam>(options);
    auto mf = MakeDf(0x3F00, Text(kPaymentDirectory));
    // The identity EF is the code byte followed by the number, e.g. 01 56 78 90 1F, 5 bytes, and
    // the EF is sized to exactly that.
    Bytes identity{code};
    identity.insert(identity.end(), number.begin(), number.end());
    mf->Add(MakeBinary(0x0015, identity.size(), AccessRule::Free(), AccessRule::Never(), identity));
    mf->Add(MakeBinary(0x0016, terminal.size(), AccessRule::Free(), AccessRule::Never(), terminal));
    File* app = mf->Add(MakeDf(0xDF01, Hex(kPsamAppName)));
    // Each master is installed with its usage as the key type and its index as the key id.
    for (const MasterKey& k : kMasterKeys) app->PutKey(MakeKey(KeyUse::Master, k.index, Hex(k.value), 0, k.usage));
    // The export keys sit in the MF: a key-loading SAM exports right after
    // its reset, without selecting an application.
    for (const ExportKey& k : kExportKeys) {
        // Key id is the export id, type 24, value the master 28 named by masterIndex; id 40
        // therefore carries the value of 28 02.
        mf->PutKey(MakeKey(KeyUse::Master, k.id, Master(0x28, k.masterIndex), 0, 0x24));
    }
    psam->SetMf(std::move(mf));
    return psam;
}

void World::Reset() {
    // Clearing first removes cards placed earlier, such as by a state file, from positions the
    // defaults do not fill.
    reader.Clear();
    reader.PutCard(Reader::kField, MakeUserCard(UserCardKind::Type1));
    reader.PutCard(kPsamSlot, MakeStandardPsam(0x01, Hex("5678901F"), Hex("112233445566"), 0x5EED0013));
    reader.PutCard(kKeySamSlot, MakeStandardPsam(0x02, Hex("5678902F"), Hex("112233445567"), 0x5EED0014));
}

World& TheWorld() {
    // The lambda runs once, on the first call; the World is never deleted.
    static World* world = [] {
        auto* w = new World;
        w->Reset();
        return w;
    }();
    return *world;
}

}  // namespace cardsim
