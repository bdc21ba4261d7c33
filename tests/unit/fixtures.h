// Shared test fixtures: the program's tables back at their start state, a
// virtual clock, and the emulated driver with a few adapters.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "link/adapters.h"
#include "link/transfer.h"
#include "platform/clock.h"
#include "platform/emu_netpkt.h"

namespace lc::test {

inline MacAddress mac(uint8_t last, uint8_t first = 0x02) {
  return {first, 0x00, 0x00, 0x00, 0x00, last};
}

// A management frame from `src` to `dst` with the given bytes from offset
// 14 on; zero-filled to `length`.
inline Frame managementFrame(const MacAddress& dst, const MacAddress& src,
                             std::vector<uint8_t> body, size_t length = 60) {
  Frame f(std::max<size_t>(length, 14 + body.size()), 0);
  std::copy(dst.begin(), dst.end(), f.begin());
  std::copy(src.begin(), src.end(), f.begin() + 6);
  f[12] = 0x88;
  f[13] = 0x7B;
  std::copy(body.begin(), body.end(), f.begin() + 14);
  return f;
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLinkState();
    setClock(&clock_);
    setNetpkt(&driver_);
  }
  void TearDown() override {
    closeAdapters();
    setNetpkt(nullptr);
    setClock(nullptr);
    resetLinkState();
  }
  // Adds `n` emulated adapters named eth0.. with addresses 02:..:0a, 0b, ...
  void addAdapters(int n) {
    for (int i = 0; i < n; ++i)
      driver_.addAdapter("eth" + std::to_string(i), mac(static_cast<uint8_t>(0x0A + i)));
  }

  VirtualClock clock_;
  EmuNetpkt driver_;
};

}  // namespace lc::test
