// MacAddress: six bytes in transmission order, shown everywhere in
// lower-case hexadecimal separated by colons.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lc {

using MacAddress = std::array<uint8_t, 6>;

inline constexpr MacAddress kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline std::string formatMac(const uint8_t* mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}
inline std::string formatMac(const MacAddress& mac) {
  return formatMac(mac.data());
}

}  // namespace lc
