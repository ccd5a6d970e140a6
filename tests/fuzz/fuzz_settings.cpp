// The settings values read from outside: the card keys (TESSERA_TK1..3, 32
// hex digits), the activation key (VIVIFY_ACTIVATION_KEY, 16 printable
// characters) and the USB stand-ins' model and fault list
// (YKT_USB_SIM_MODEL, YKT_USB_SIM_FAULTS, read again by usbsim_reload).
//
// Input: one byte picks the setting, then its text (for the USB stand-in a
// length byte and the model text, then the fault list).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "activation/activation_key.h"
#include "cardcore/bcd_text.h"
#include "cardcore/keys.h"
#include "sim/usb/usbsim_control.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr size_t kLongestValue = 8192;

// The text up to its first NUL, as the environment holds it, and no longer
// than a variable here can hold.
std::string CText(const std::string& text) { return text.substr(0, text.find('\0')).substr(0, kLongestValue); }

// Sets a variable to point at a buffer of this file. setenv would keep a copy
// of every value it was ever given (it never frees them), which millions of
// runs turn into gigabytes.
class Variable {
public:
    explicit Variable(const char* name) : name_(name) {}
    void Set(const std::string& value) {
        std::snprintf(text_, sizeof text_, "%s=%s", name_, value.c_str());
        putenv(text_);
    }

private:
    const char* name_;
    char text_[64 + kLongestValue];
};

Variable gActivationKey(kActivationKeyVariable);
Variable gUsbModel("YKT_USB_SIM_MODEL");
Variable gUsbFaults("YKT_USB_SIM_FAULTS");

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void CardKey(const std::string& text) {
    const std::string value = CText(text);
    const auto key = tessera::KeyFromText(value.c_str());
    if (!key) return;
    // Accepted: 32 hex digits that print back as they were given.
    FUZZ_CHECK(tessera::BytesToHex(key->data(), static_cast<int>(key->size())) == Upper(value));
}

void ActivationKeySetting(const std::string& text) {
    const std::string value = CText(text);
    gActivationKey.Set(value);
    // Set, so the key is the value or an error; never the built-in key.
    std::string key = "unchanged";
    const int rc = ConfiguredActivationKey(key);
    FUZZ_CHECK(IsActivationKey(value) ? rc == 0 && key == value : rc == kActivationKeyMalformed && key == "unchanged");
    FUZZ_CHECK(ActivationKey() == value);
}

void UsbStandInSettings(fuzz::Input& in) {
    const std::string model = CText(in.ShortText());
    const std::string faults = CText(in.RestText());
    gUsbModel.Set(model);
    gUsbFaults.Set(faults);
    usbsim_reload();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stand-in reads no file and writes no log here.
    static const bool unset = unsetenv("YKT_USB_SIM_RECORDS") == 0 && unsetenv("YKT_USB_SIM_LOG") == 0;
    FUZZ_CHECK(unset);
    fuzz::Input in(data, size);
    switch (in.Byte() % 3) {
        case 0:
            CardKey(in.RestText());
            break;
        case 1:
            ActivationKeySetting(in.RestText());
            break;
        default:
            UsbStandInSettings(in);
            break;
    }
    return 0;
}
