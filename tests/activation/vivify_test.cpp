// Vivify and the activation key: the code is two-key triple DES of the
// input under the key, checked against OpenSSL's DES; the key setting, a
// malformed one and missing pointers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "activation/activation_key.h"
#include "activation/vivify.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/openssl_des.h"
#include "tests/support/scoped_env.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::HexBytes;

constexpr char kDefaultKey[] = "YKT-Vivify-Key16";

// Runs each test with the setting unset and puts back what was there.
class VivifyTest : public ::testing::Test {
protected:
    void SetUp() override { setting_.Set(kActivationKeyVariable, nullptr); }

    // The code as OpenSSL's two-key triple DES computes it.
    static Bytes Expected(const std::string& key, const Bytes& in) {
        return openssl_des::Triple(Bytes(key.begin(), key.end()), in, true);
    }

    testing_support::ScopedEnv setting_;
};

TEST_F(VivifyTest, DefaultKeyIsTripleDesOfTheInput) {
    EXPECT_EQ(ActivationKey(), kDefaultKey);
    std::string configured;
    EXPECT_EQ(ConfiguredActivationKey(configured), 0);
    EXPECT_EQ(configured, kDefaultKey);
    std::mt19937 rng(5);
    for (int i = 0; i < 20; ++i) {
        Bytes input(8);
        for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
        Bytes in = input;
        Bytes out(8, 0);
        EXPECT_EQ(Vivify(in.data(), out.data()), 0);
        EXPECT_EQ(out, Expected(kDefaultKey, input));
        EXPECT_EQ(in, input);  // not modified
        uint8_t computed[8];
        ComputeActivationCode(kDefaultKey, input.data(), computed);
        EXPECT_EQ(Bytes(computed, computed + 8), out);
    }
}

TEST_F(VivifyTest, SameBufferForInputAndOutput) {
    const Bytes input = HexBytes("0011223344556677");
    Bytes buffer = input;
    EXPECT_EQ(Vivify(buffer.data(), buffer.data()), 0);
    EXPECT_EQ(buffer, Expected(kDefaultKey, input));
}

TEST_F(VivifyTest, ValidSettingIsTheKey) {
    const char* const keys[] = {
        "0123456789abcdef",
        "~ !\"#$%&'()*+,-.",  // space and the punctuation ends count
        kDefaultKey,           // the built-in key, given explicitly
    };
    const Bytes input = HexBytes("A1B2C3D4E5F60718");
    for (const char* key : keys) {
        SCOPED_TRACE(std::string("setting '") + key + "'");
        setenv(kActivationKeyVariable, key, 1);
        EXPECT_EQ(ActivationKey(), key);
        std::string configured;
        EXPECT_EQ(ConfiguredActivationKey(configured), 0);
        EXPECT_EQ(configured, key);
        Bytes out(8);
        Bytes in = input;
        EXPECT_EQ(Vivify(in.data(), out.data()), 0);
        EXPECT_EQ(out, Expected(key, input));
    }
}

// A malformed key is an error (-18, as vivify.h documents), never the
// built-in key: a code under another key than the configured one would be a
// wrong result reported as success.
TEST_F(VivifyTest, MalformedSettingFailsAndWritesNothing) {
    static_assert(kActivationKeyMalformed == -18);
    const char* const settings[] = {
        "",
        "0123456789abcde",    // 15 characters
        "0123456789abcdefg",  // 17 characters
        "0123456789abcde\t",  // a control character
        "0123456789abcde\x7F",
        "0123456789abcd\xC3\xA9",  // 16 bytes, not ASCII
    };
    const Bytes input = HexBytes("A1B2C3D4E5F60718");
    for (const char* setting : settings) {
        SCOPED_TRACE(std::string("setting '") + setting + "'");
        setenv(kActivationKeyVariable, setting, 1);
        Bytes out(8, 0x5A);
        Bytes in = input;
        EXPECT_EQ(Vivify(in.data(), out.data()), kActivationKeyMalformed);
        EXPECT_EQ(out, Bytes(8, 0x5A));
        EXPECT_EQ(in, input);
        EXPECT_EQ(Vivify(in.data(), in.data()), kActivationKeyMalformed);
        EXPECT_EQ(in, input);

        std::string configured = "unchanged";
        EXPECT_EQ(ConfiguredActivationKey(configured), kActivationKeyMalformed);
        EXPECT_EQ(configured, "unchanged");
        EXPECT_EQ(ActivationKey(), setting);  // as given, so IsActivationKey refuses it
        EXPECT_FALSE(IsActivationKey(ActivationKey()));
    }
}

// A missing pointer is a failure of its own (-44), never a 0 that leaves
// the caller with a stale code; it wins over a malformed setting.
TEST_F(VivifyTest, MissingPointersFailAndWriteNothing) {
    static_assert(kActivationNullPointer == -44);
    for (const char* setting : {static_cast<const char*>(nullptr), "0123456789abcdef", "short"}) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        if (setting) setenv(kActivationKeyVariable, setting, 1);
        Bytes buffer(8, 0x11);
        EXPECT_EQ(Vivify(nullptr, buffer.data()), kActivationNullPointer);
        EXPECT_EQ(Vivify(buffer.data(), nullptr), kActivationNullPointer);
        EXPECT_EQ(Vivify(nullptr, nullptr), kActivationNullPointer);
        EXPECT_EQ(buffer, Bytes(8, 0x11));
    }
}

TEST(ActivationKeyHelper, ComputeRefusesKeysThatAreNot16Bytes) {
    const uint8_t in[8] = {};
    uint8_t out[8];
    EXPECT_THROW(ComputeActivationCode("short", in, out), std::invalid_argument);
    EXPECT_THROW(ComputeActivationCode(std::string(17, 'k'), in, out), std::invalid_argument);
}

}  // namespace
