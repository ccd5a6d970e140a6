#include <iconv.h>
#include <langinfo.h>
#include <opencc.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// The iconv name of a Windows code page number.
std::string CharsetName(unsigned codePage) {
    switch (codePage) {
        case kAnsiCodePage: {
            // The character set of the current LC_CTYPE; "ANSI_X3.4-1968" (ASCII)
            // until the program calls setlocale.
            const char* codeset = nl_langinfo(CODESET);
            return (codeset != nullptr && codeset[0] != '\0') ? codeset : "ANSI_X3.4-1968";
        }
        case kCodePageGbk: return "GBK";
        case kCodePageBig5: return "BIG5";
        case 65001: return "UTF-8";
        default: return "CP" + std::to_string(codePage);
    }
}

// An iconv descriptor that closes itself.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`, appending to `out`. On a sequence it cannot
    // convert (EILSEQ: invalid or missing from the target; EINVAL: cut off at
    // the end) it calls onBad(at, left, error), which appends a substitute
    // and returns how many input bytes to skip (0 ends the conversion).
    template <typename OnBad>
    void Run(const std::string& in, std::string* out, OnBad onBad) {
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof(buffer);
            const size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out->append(buffer, static_cast<size_t>(outPtr - buffer));
            if (rc != static_cast<size_t>(-1) || error == E2BIG) continue;
            if (error != EILSEQ && error != EINVAL) break;
            const size_t skip = onBad(inPtr, inLeft, error);
            if (skip == 0 || skip > inLeft) break;
            inPtr += skip;
            inLeft -= skip;
        }
        // Back to the initial shift state; writes something only for stateful encodings.
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out->append(buffer, static_cast<size_t>(outPtr - buffer));
    }

private:
    iconv_t cd_;
};

void AppendUtf16Le(char16_t unit, std::string* bytes) {
    bytes->push_back(static_cast<char>(unit & 0xFF));
    bytes->push_back(static_cast<char>(unit >> 8));
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char16_t Utf16LeUnit(const char* bytes) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[0]) |
                                 (static_cast<unsigned char>(bytes[1]) << 8));
}

// Converts all of `in` into `*out`; false if any sequence cannot be converted.
bool ConvertExactly(Converter& converter, const std::string& in, std::string* out) {
    out->clear();
    bool exact = true;
    converter.Run(in, out, [&exact](const char*, size_t, int) -> size_t {
        exact = false;
        return 0;
    });
    return exact;
}

// One loaded OpenCC configuration. Conversions are serialised: the bridge may
// be called from several threads and OpenCC does not promise more.
class OpenCcConverter {
public:
    explicit OpenCcConverter(opencc_t handle) : handle_(handle) {}
    ~OpenCcConverter() { opencc_close(handle_); }
    OpenCcConverter(const OpenCcConverter&) = delete;
    OpenCcConverter& operator=(const OpenCcConverter&) = delete;

    // The mapped UTF-8 text; false when OpenCC fails.
    bool Convert(const std::string& utf8, std::string* out) {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            const std::unique_ptr<char, void (*)(char*)> converted(
                opencc_convert_utf8(handle_, utf8.data(), utf8.size()), opencc_convert_utf8_free);
            if (converted == nullptr) return false;
            out->assign(converted.get());
            return true;
        } catch (...) {  // the C interface is C++ inside; nothing may escape into the bridge
            return false;
        }
    }

private:
    opencc_t handle_;
    std::mutex mutex_;
};

// The converter of `config`, loaded on first use and kept for the life of the
// process (loading reads the dictionaries, so it happens once); nullptr when
// it cannot be loaded, and that answer is kept as well.
OpenCcConverter* SharedOpenCcConverter(const std::string& config) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<OpenCcConverter>> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = loaded.find(config);
    if (found != loaded.end()) return found->second.get();

    std::unique_ptr<OpenCcConverter> converter;
    try {
        const opencc_t handle = opencc_open(config.c_str());
        if (handle != reinterpret_cast<opencc_t>(-1)) converter = std::make_unique<OpenCcConverter>(handle);
    } catch (...) {
        // A configuration OpenCC chokes on counts as one it cannot load.
    }
    return loaded.emplace(config, std::move(converter)).first->second.get();
}

// Bytes of the GBK character starting at `text[at]`: two for a lead byte
// (0x81-0xFE) followed by a trail byte (0x40-0xFE but 0x7F), otherwise one.
size_t GbkCharacterLength(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x81 || lead == 0xFF || at + 1 >= text.size()) return 1;
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

}  // namespace

// The build names t2s.json by its full path when it finds it: a bare name
// would be looked for in the working directory first.
#ifndef YKT_OPENCC_T2S_CONFIG
#define YKT_OPENCC_T2S_CONFIG OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP
#endif

PosixTextCodePages::PosixTextCodePages() : PosixTextCodePages(YKT_OPENCC_T2S_CONFIG) {}

PosixTextCodePages::PosixTextCodePages(std::string simplifiedConfig)
    : simplifiedConfig_(std::move(simplifiedConfig)) {}

std::u16string PosixTextCodePages::ToUtf16(unsigned codePage, const std::string& text) {
    if (text.empty()) return {};
    Converter converter("UTF-16LE", CharsetName(codePage));
    if (!converter.ok()) return {};

    std::string utf16le;
    converter.Run(text, &utf16le,
        [&utf16le](const char*, size_t, int error) -> size_t {
            // One replacement per bad byte, so what follows it is read afresh;
            // a sequence cut off at the end becomes a single replacement.
            AppendUtf16Le(kReplacementCharacter, &utf16le);
            return error == EINVAL ? 0 : 1;
        });

    std::u16string out;
    out.reserve(utf16le.size() / 2);
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2) out.push_back(Utf16LeUnit(&utf16le[i]));
    return out;
}

std::string PosixTextCodePages::FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) {
    if (text.empty()) return {};
    Converter converter(CharsetName(codePage), "UTF-16LE");
    if (!converter.ok()) return {};

    std::string utf16le;
    utf16le.reserve(text.size() * 2);
    for (char16_t unit : text) AppendUtf16Le(unit, &utf16le);

    std::string out;
    converter.Run(utf16le, &out,
        [&out, defaultChar](const char* at, size_t left, int) -> size_t {
            // The default character stands for one whole character: both
            // halves of a surrogate pair, or one lone unit.
            out.push_back(defaultChar);
            if (left >= 4 && IsHighSurrogate(Utf16LeUnit(at)) && IsLowSurrogate(Utf16LeUnit(at + 2))) return 4;
            return left >= 2 ? 2 : 0;
        });
    return out;
}

}  // namespace platform

namespace platform {

std::string PosixTextCodePages::MapToSimplified(const std::string& gbkText) {
    if (gbkText.empty()) return gbkText;
    OpenCcConverter* openCc = SharedOpenCcConverter(simplifiedConfig_);
    if (openCc == nullptr) return gbkText;
    Converter toUtf8("UTF-8", "GBK");
    Converter toGbk("GBK", "UTF-8");
    if (!toUtf8.ok() || !toGbk.ok()) return gbkText;

    // Character by character, as the Windows mapping does: the same input
    // character always maps the same way, whatever its neighbours, and a
    // result that would change the byte length is simply not taken.
    std::string out;
    out.reserve(gbkText.size());
    std::string original, utf8, mapped, mappedGbk;
    for (size_t at = 0; at < gbkText.size();) {
        const size_t length = GbkCharacterLength(gbkText, at);
        original.assign(gbkText, at, length);
        at += length;
        // ASCII (the '?' of characters GBK lacks included) is not mapped.
        if (length == 1 && static_cast<unsigned char>(original[0]) < 0x80) {
            out += original;
            continue;
        }
        const bool taken = ConvertExactly(toUtf8, original, &utf8) && openCc->Convert(utf8, &mapped) &&
                           ConvertExactly(toGbk, mapped, &mappedGbk) && mappedGbk.size() == original.size();
        out += taken ? mappedGbk : original;
    }
    return out;
}

}  // namespace platform
