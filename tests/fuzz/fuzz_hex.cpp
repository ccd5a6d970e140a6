// The hex and BCD text parsers: the project's hex codec as record lines,
// command lines (sim::ParseHex) and the card simulator's byte strings
// (cardsim::FromHex) use it, FID paths (cardsim::ParsePath), and the card
// core's hex and PIN
// texts (tessera::HexToBytes, PackBcd) with the BCD digits it prints back
// (DigitsFromBcd). Whatever a parser accepts must print back as the text
// it came from.
//
// Input: one byte picks the parser; for the card core's parsers one more
// byte says whether the output size follows from the text or from the
// input; then the text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cardcore/bcd_text.h"
#include "sim/cardsim/apdu.h"
#include "sim/cardsim/file_system.h"
#include "sim/recorder/record_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Without(std::string text, const char* characters) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [characters](char c) { return c != '\0' && std::strchr(characters, c) != nullptr; }),
               text.end());
    return text;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    return tessera::BytesToHex(bytes.data(), static_cast<int>(bytes.size()));
}

// The text up to its first NUL, as a C caller hands it over.
std::string CText(const std::string& text) { return text.substr(0, text.find('\0')); }

void ParseRecordHex(const std::string& text) {
    const auto bytes = sim::ParseHex(text);
    if (bytes) FUZZ_CHECK(Hex(*bytes) == Upper(Without(text, " \t\r\n")));
}

void ParseSimulatorHex(const std::string& text) {
    cardsim::Bytes bytes;
    // Blanks between bytes are those of the codec: space, tab, CR, LF.
    if (cardsim::FromHex(text, bytes)) FUZZ_CHECK(Hex(bytes) == Upper(Without(text, " \t\r\n")));
}

void ParsePath(const std::string& text) {
    std::vector<uint16_t> path;
    if (!cardsim::ParsePath(text, path)) return;
    std::string printed;
    for (uint16_t fid : path) {
        if (!printed.empty()) printed += '/';
        printed += Hex({static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)});
    }
    FUZZ_CHECK(printed == Upper(text));
}

void HexToBytes(const std::string& text, int n) {
    const std::string c = CText(text);
    std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
    if (tessera::HexToBytes(c.c_str(), n, out.get()) != 0) return;
    FUZZ_CHECK(tessera::BytesToHex(out.get(), n) == Upper(c));
}

void PackBcd(const std::string& text, int n) {
    const std::string c = CText(text);
    std::vector<char> buffer(c.begin(), c.end());
    buffer.push_back('\0');
    std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
    if (tessera::PackBcd(buffer.data(), n, out.get()) != 0) return;
    // The caller's text stays as it was; the digits print back without its spaces.
    const std::string packed = Without(c, " ");
    FUZZ_CHECK(std::string(buffer.data()) == c);
    std::unique_ptr<char[]> digits(new char[2 * n + 1]);
    FUZZ_CHECK(tessera::DigitsFromBcd(out.get(), n, digits.get()) == 0);
    FUZZ_CHECK(std::string(digits.get()) == Upper(packed));
}

void DigitsFromBcd(const std::string& bytes) {
    const int n = static_cast<int>(bytes.size());
    std::unique_ptr<char[]> text(new char[2 * n + 1]);
    FUZZ_CHECK(tessera::DigitsFromBcd(reinterpret_cast<const uint8_t*>(bytes.data()), n, text.get()) == 0);
    FUZZ_CHECK(std::strlen(text.get()) <= static_cast<size_t>(2 * n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int parser = in.Byte() % 6;
    if (parser >= 3 && parser <= 4) {
        // The output size: what the text needs, or any from the input.
        const bool fromText = in.Bool();
        const int chosen = in.Int(0, 300);
        const std::string text = in.RestText();
        const int needed = static_cast<int>(CText(text).size() + 1) / 2;
        const int n = fromText ? needed : chosen;
        if (parser == 3) {
            HexToBytes(text, n);
        } else {
            PackBcd(text, n);
        }
        return 0;
    }
    const std::string text = in.RestText();
    switch (parser) {
        case 0:
            ParseRecordHex(text);
            break;
        case 1:
            ParseSimulatorHex(text);
            break;
        case 2:
            ParsePath(text);
            break;
        default:
            DigitsFromBcd(text);
            break;
    }
    return 0;
}
