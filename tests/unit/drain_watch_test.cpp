// pollFrame passing over adapters whose driver watch shows nothing new:
// frames arriving at any time, now or delayed, on any adapter, must still
// come out lowest adapter first, one per call, each exactly once.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "fixtures.h"

namespace lc::test {
namespace {

class DrainWatchTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    addAdapters(kAdapters);
    ASSERT_EQ(openAdapters(), 1);
  }
  // A frame that names its adapter and a running number.
  Frame tagged(int adapter, uint32_t id) {
    return managementFrame(
        kBroadcastMac, mac(0x55, 0x00),
        {static_cast<uint8_t>(adapter), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
  }
  static constexpr int kAdapters = 3;
};

TEST_F(DrainWatchTest, RandomArrivalsComeOutLowestAdapterFirst) {
  struct Delayed {
    uint32_t due;
    int adapter;
    uint32_t id;
  };
  std::mt19937 random(11);
  std::vector<std::set<uint32_t>> waiting(kAdapters);  // arrived, not yet taken
  std::vector<Delayed> delayed;
  std::vector<int> inFlight(kAdapters, 0);  // never more than a ring holds
  uint32_t nextId = 0;
  uint8_t buffer[1500];
  for (int step = 0; step < 20000; ++step) {
    const auto r = static_cast<uint32_t>(random() % 8);
    if (r < 3) {
      const int a = static_cast<int>(random() % kAdapters);
      if (inFlight[static_cast<size_t>(a)] >= 100) continue;
      ++inFlight[static_cast<size_t>(a)];
      const uint32_t id = nextId++ % 65536;
      const uint32_t delay = r == 0 ? 1 + static_cast<uint32_t>(random() % 3) : 0;
      driver_.receive(static_cast<size_t>(a), tagged(a, id), delay);
      if (delay == 0)
        waiting[static_cast<size_t>(a)].insert(id);
      else
        delayed.push_back({clock_.peek() + delay, a, id});
      continue;
    }
    if (r == 3) {
      clock_.advance(1);
      continue;
    }
    // Delayed frames that are due arrive as the poll starts.
    std::erase_if(delayed, [&](const Delayed& d) {
      if (d.due > clock_.peek()) return false;
      waiting[static_cast<size_t>(d.adapter)].insert(d.id);
      return true;
    });
    int lowest = -1;
    for (int a = kAdapters - 1; a >= 0; --a)
      if (!waiting[static_cast<size_t>(a)].empty()) lowest = a;
    if (lowest < 0) {
      ASSERT_EQ(pollFrame(buffer), 0) << "step " << step;
      continue;
    }
    ASSERT_EQ(pollFrame(buffer), 1) << "step " << step;
    ASSERT_EQ(buffer[14], lowest) << "step " << step;
    const uint32_t id = static_cast<uint32_t>(buffer[15] << 8 | buffer[16]);
    ASSERT_EQ(waiting[static_cast<size_t>(lowest)].erase(id), 1u) << "step " << step;
    --inFlight[static_cast<size_t>(lowest)];
  }
  for (int a = 0; a < kAdapters; ++a)
    EXPECT_EQ(driver_.adapter(static_cast<size_t>(a)).dropped, 0u);
}

// A frame arriving on an adapter that the drain had emptied, while a higher
// adapter still holds frames, is the next one taken.
TEST_F(DrainWatchTest, ArrivalOnAnEmptiedAdapterOvertakesHigherOnes) {
  uint8_t buffer[1500];
  driver_.receive(0, tagged(0, 1));
  for (uint32_t id = 2; id < 6; ++id) driver_.receive(2, tagged(2, id));
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[14], 0);
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[14], 2);
  driver_.receive(0, tagged(0, 7));
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[14], 0);
  EXPECT_EQ(buffer[16], 7);
  // Once the others have been emptied, a reopened adapter's old watch is
  // not trusted: its new handle is asked.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(pollFrame(buffer), 0);
  closeAdapters();
  ASSERT_EQ(openAdapters(), 1);
  driver_.receive(1, tagged(1, 8));
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[14], 1);
  EXPECT_EQ(pollFrame(buffer), 0);
}

}  // namespace
}  // namespace lc::test
