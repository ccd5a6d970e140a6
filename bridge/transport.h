// Which link a bridge object's frames travel over.
#pragma once

namespace bridge {

constexpr int TRANSPORT_EASYUSB = 0;
constexpr int TRANSPORT_CH375 = 1;
constexpr int TRANSPORT_SERIAL = 2;
constexpr int TRANSPORT_NONE = 4;

}  // namespace bridge
