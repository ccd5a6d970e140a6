// The simulated reader's APDU log as the card tests read it.
#pragma once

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

}  // namespace card_test
