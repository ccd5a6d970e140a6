#include <cstdlib>

#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

constexpr uint16_t kEnglishUs = 0x0409;
constexpr uint16_t kChineseSimplified = 0x0804;

}  // namespace

uint16_t LanguageIdFromLocaleName(const std::string& localeName) {
    // "zh_TW.UTF-8", "zh_CN@stroke": only language and territory matter.
    const std::string prefix = localeName.substr(0, localeName.find_first_of(".@"));
    if (prefix.substr(0, prefix.find('_')) != "zh") return kEnglishUs;

    struct Territory {
        const char* locale;
        uint16_t languageId;
    };
    static const Territory kTerritories[] = {
        {"zh_TW", 0x0404},
        {"zh_HK", 0x0C04},
        {"zh_SG", 0x1004},
        {"zh_MO", 0x1404},
    };
    for (const Territory& t : kTerritories) {
        if (prefix == t.locale) return t.languageId;
    }
    return kChineseSimplified;
}

uint16_t PosixLocale::SystemDefaultLanguageId() {
    // The character-set precedence: LC_ALL overrides LC_CTYPE, which
    // overrides LANG. The Windows id stands for the system locale, which
    // decides the code page, so the message language does not count.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return LanguageIdFromLocaleName(value);
    }
    return kEnglishUs;
}

}  // namespace platform
