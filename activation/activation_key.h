// The activation key of Vivify and the activation code computed with it,
// for the library and for tools that compute codes with a given key.
#pragma once

#include <cstdint>
#include <string>

// The setting that holds the activation key (read through
// platform/settings.h: the environment, then on Windows HKLM\SOFTWARE\YKT).
constexpr const char* kActivationKeyVariable = "VIVIFY_ACTIVATION_KEY";

// The result when the setting is present but not a valid key; the same
// value as Tessera's kBadText.
constexpr int kActivationKeyMalformed = -18;
// Vivify's result for a null input or output pointer; the same value as
// Tessera's kNullArgument.
constexpr int kActivationNullPointer = -44;

// True for exactly 16 printable ASCII characters (0x20..0x7E).
bool IsActivationKey(const std::string& text);

// Writes the key in effect into `key` (the caller's buffer, so Vivify keeps
// it on its stack) and returns 0: the setting when it is a valid key, the
// built-in key, assembled here from byte constants, when it is absent.
// A malformed setting never falls back to the built-in key: the result is
// kActivationKeyMalformed and `key` is not written.
[[nodiscard]] int BuildActivationKey(unsigned char key[16]);

// The same as text: 0 with the key in `key`, or kActivationKeyMalformed
// with `key` unchanged.
[[nodiscard]] int ConfiguredActivationKey(std::string& key);

// The configured key as text, for callers that check it with
// IsActivationKey: the key in effect, or the setting's text as it is when
// that is malformed (never the built-in key in its place).
std::string ActivationKey();

// The activation code of `in`: two-key triple-DES encryption under the 16
// bytes of `key16`. Throws std::invalid_argument unless key16 has 16 bytes.
void ComputeActivationCode(const std::string& key16, const uint8_t in[8], uint8_t out[8]);
