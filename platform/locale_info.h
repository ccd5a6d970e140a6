// What the bridge needs to know about the system's language settings.
#pragma once

#include <cstdint>

namespace platform {

class LocaleInfo {
public:
    virtual ~LocaleInfo() = default;
    // Windows language id of the system default locale (0x0804 zh-CN, 0x0404 zh-TW, ...).
    virtual uint16_t SystemDefaultLanguageId() = 0;
};

class FixedLocale : public LocaleInfo {
public:
    explicit FixedLocale(uint16_t languageId) : languageId_(languageId) {}
    uint16_t SystemDefaultLanguageId() override { return languageId_; }

private:
    uint16_t languageId_;
};

}  // namespace platform
