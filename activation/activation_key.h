// The activation key of Vivify and the activation code computed with it,
// for the library and for tools that compute codes with a given key.
#pragma once

#include <cstdint>
#include <string>

// The environment variable that sets the activation key.
constexpr const char* kActivationKeyVariable = "VIVIFY_ACTIVATION_KEY";

// True for exactly 16 printable ASCII characters (0x20..0x7E).
bool IsActivationKey(const std::string& text);

// Writes the configured activation key into `key` (the caller's buffer, so
// Vivify keeps it on its stack): the value of VIVIFY_ACTIVATION_KEY when it
// is a valid key, otherwise the default, assembled here from byte constants.
void BuildActivationKey(unsigned char key[16]);

// The configured activation key as text.
std::string ActivationKey();

// The activation code of `in`: two-key triple-DES encryption under the 16
// bytes of `key16`. Throws std::invalid_argument unless key16 has 16 bytes.
void ComputeActivationCode(const std::string& key16, const uint8_t in[8], uint8_t out[8]);
