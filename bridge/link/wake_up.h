// What a serial recorder needs before it answers the open command: the
// link does it (recorder_link.h), the profile row says which.
#pragma once

namespace bridge {

enum class WakeUp {
    None,
    FeBurst,         // 0xFE bytes back to back for 2000 ms, once
    FfBeforeEachTry, // ten 0xFF bytes before each of 3 tries of the open exchange
};

}  // namespace bridge
