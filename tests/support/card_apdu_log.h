// The simulated reader as the card tests watch it: the APDUs that reached
// its cards, and a purse's balance read from the card in the field.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/cardsim/cardsim_control.h"

namespace card_test {

using Bytes = std::vector<uint8_t>;

struct LoggedApdu {
    int slot;
    Bytes command;
    Bytes reply;
};

// Every APDU that reached a card since the logs were last cleared.
inline std::vector<LoggedApdu> ApduLog() {
    std::vector<LoggedApdu> log;
    for (int i = 0; i < cardsim_apdu_count(); ++i) {
        unsigned char command[1024], reply[1024];
        int commandLength = 0, replyLength = 0;
        const int slot = cardsim_apdu_entry(i, command, &commandLength, reply, &replyLength);
        log.push_back({slot, Bytes(command, command + commandLength), Bytes(reply, reply + replyLength)});
    }
    return log;
}

inline bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The APDUs of `log` whose command starts with `prefix`.
inline std::vector<LoggedApdu> Sent(const std::vector<LoggedApdu>& log, const Bytes& prefix) {
    std::vector<LoggedApdu> found;
    for (const LoggedApdu& a : log) {
        if (StartsWith(a.command, prefix)) found.push_back(a);
    }
    return found;
}

// The same of every APDU since the logs were last cleared.
inline std::vector<LoggedApdu> Sent(const Bytes& prefix) { return Sent(ApduLog(), prefix); }

// A purse of the card in the field (2 the electronic purse, 1 the deposit)
// in the DF at `adf` ("3F00/DF03/ADF1"), read without a command.
inline long Balance(const char* adf, int purse = 2) {
    long balance = -1;
    EXPECT_EQ(cardsim_purse_balance(CARDSIM_FIELD, adf, purse, &balance), 0);
    return balance;
}

}  // namespace card_test
