// Taking completed reads when the driver reports its completion count: the
// rule stays lowest completed slot first, each taken once, whatever order
// reads complete and are taken in.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "fixtures.h"

namespace lc::test {
namespace {

class RingScanTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    addAdapters(2);
    ASSERT_EQ(openAdapters(), 1);
  }
  // Completes slot `s` of adapter 0 by hand, as the driver would.
  void complete(uint32_t s) {
    PacketRecord& p = receiveRings[0][s].packet;
    p.frameLength = 60;
    p.status = 0;
    ++driver_.adapter(0).completions;
  }
};

TEST_F(RingScanTest, AReadCompletingBelowNotedOnesIsTakenFirst) {
  complete(300);
  complete(200);
  ReceiveSlot* first = takeCompletedSlot(0);  // polls all slots, notes 300
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->packet.slotIndex, 200u);
  repostSlot(first);
  complete(5);
  complete(200);
  for (uint32_t expected : {5u, 200u, 300u}) {
    ReceiveSlot* slot = takeCompletedSlot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->packet.slotIndex, expected);
  }
  EXPECT_EQ(takeCompletedSlot(0), nullptr);
}

TEST_F(RingScanTest, ANotedReadRepostedWithoutBeingTakenIsNotTaken) {
  complete(10);
  complete(11);
  ReceiveSlot* first = takeCompletedSlot(0);
  ASSERT_EQ(first->packet.slotIndex, 10u);
  // Slot 11 is posted again before anybody took it (as closing and
  // reopening does): its old frame is gone.
  netpkt().W32N_PacketRead(adapterSlots[0].handle, 11, receiveRings[0][11].packet);
  EXPECT_EQ(takeCompletedSlot(0), nullptr);
}

// Given reads completing and being taken in a random interleaving, every
// take must return the lowest completed slot, and each completion exactly
// once.
TEST_F(RingScanTest, RandomInterleavingKeepsTheRule) {
  std::mt19937 random(6);
  std::set<uint32_t> completed;  // completed, not yet taken
  std::set<uint32_t> posted;
  for (uint32_t s = 0; s < kRingSlots; ++s) posted.insert(s);
  for (int step = 0; step < 20000; ++step) {
    if (random() % 3 != 0 && !posted.empty()) {
      auto it = posted.begin();
      std::advance(it, random() % posted.size());
      complete(*it);
      completed.insert(*it);
      posted.erase(it);
      continue;
    }
    ReceiveSlot* slot = takeCompletedSlot(0);
    if (completed.empty()) {
      ASSERT_EQ(slot, nullptr) << "step " << step;
      continue;
    }
    ASSERT_NE(slot, nullptr) << "step " << step;
    ASSERT_EQ(slot->packet.slotIndex, *completed.begin()) << "step " << step;
    completed.erase(completed.begin());
    if (random() % 2 == 0) {
      repostSlot(slot);
      posted.insert(slot->packet.slotIndex);
    }
  }
}

}  // namespace
}  // namespace lc::test
