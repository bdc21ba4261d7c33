// Sending through the two send slots and taking frames from the rings.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"

namespace lc::test {
namespace {

// The fixture opens adapters through the link layer and can also fill ring slots directly, so a
// test can control the order in which slots complete.
class TransferTest : public LinkTest {
 protected:
  void open(int n) {
    addAdapters(n);
    // Every test that uses open expects openAdapters to report 1, whatever the number of adapters.
    ASSERT_EQ(openAdapters(), 1);
  }
  // Marks ring slot `s` of `adapter` completed with `frame`, as the driver
  // would, whatever order the reads were posted in.
  void completeSlot(int adapter, int s, const Frame& frame) {
    // This writes straight into the ring's packet record and bypasses driver_.receive, so a slot
    // can complete out of post order.
    PacketRecord& p = receiveRings[adapter][s].packet;
    std::memcpy(p.frameData, frame.data(), frame.size());
    p.frameLength = static_cast<uint32_t>(frame.size());
    // A status of 0 marks the slot as completed; a slot that is still posted holds kStatusPending.
    p.status = 0;
    ++driver_.adapter(static_cast<size_t>(adapter)).completions;
  }
  const MacAddress host0 = mac(0x0A);
  const MacAddress device = mac(0x55, 0x00);
};

// In the first case an 18-byte frame goes out as 60 bytes, 18 of 0xAB and 42 zeros. A 1515-byte
// frame is refused: it returns 0, nothing is sent and the toggle keeps its value.
TEST_F(TransferTest, SendPadsLimitsAndAlternatesSlots) {
  open(1);
  struct Case {
    const char* name;
    uint16_t length;
    int result;
    size_t wireLength;  // 0: nothing sent
  } cases[] = {
      {"short frame padded", 18, 1, 60},
      {"minimum", 60, 1, 60},
      {"maximum", 1514, 1, 1514},
      {"too long", 1515, 0, 0},
  };
  uint8_t frame[1515];
  for (const Case& c : cases) {
    // The buffer is refilled in each case, so the byte check can tell payload bytes from padding.
    std::memset(frame, 0xAB, sizeof frame);
    // Records which of the two slots this send should use.
    const int toggleBefore = sendToggle;
    driver_.adapter(0).sent.clear();
    EXPECT_EQ(sendFrame(0, frame, c.length), c.result) << c.name;
    if (c.wireLength == 0) {
      EXPECT_TRUE(driver_.adapter(0).sent.empty()) << c.name;
      EXPECT_EQ(sendToggle, toggleBefore) << c.name;
      continue;
    }
    ASSERT_EQ(driver_.adapter(0).sent.size(), 1u) << c.name;
    const Frame& wire = driver_.adapter(0).sent[0];
    ASSERT_EQ(wire.size(), c.wireLength) << c.name;
    for (size_t i = 0; i < wire.size(); ++i)
      ASSERT_EQ(wire[i], i < c.length ? 0xAB : 0x00) << c.name << " byte " << i;
    EXPECT_EQ(sendSlots[toggleBefore].length, c.wireLength) << c.name;
    EXPECT_EQ(sendToggle, toggleBefore ^ 1) << c.name;
  }
}

// The first send uses slot 0 and sets the toggle to 1. The refused send uses slot 1 and flips the
// toggle back to 0, so the next send reuses slot 0, which then holds 0x42.
TEST_F(TransferTest, RefusedSendStillFlipsTheToggle) {
  open(1);
  uint8_t frame[60] = {};
  EXPECT_EQ(sendFrame(0, frame, 60), 1);  // slot 0
  driver_.adapter(0).sendMode = SendMode::Refuse;
  EXPECT_EQ(sendFrame(0, frame, 60), 0);  // slot 1, refused
  EXPECT_EQ(sendToggle, 0);
  driver_.adapter(0).sendMode = SendMode::Complete;
  frame[0] = 0x42;
  EXPECT_EQ(sendFrame(0, frame, 60), 1);  // slot 0 again
  EXPECT_EQ(sendSlots[0].frame[0], 0x42);
}

TEST_F(TransferTest, SendThatNeverCompletesReturnsOneAfterFiveSeconds) {
  open(1);
  driver_.adapter(0).sendMode = SendMode::NeverComplete;
  uint8_t frame[60] = {};
  const uint32_t before = clock_.peek();
  EXPECT_EQ(sendFrame(0, frame, 60), 1);
  // Exactly 5000 clock units go by, the five seconds of the test's name.
  EXPECT_EQ(clock_.peek() - before, 5000u);
}

TEST_F(TransferTest, FailedWaitOnASendReturnsZero) {
  open(1);
  driver_.adapter(0).sendMode = SendMode::WaitFails;
  uint8_t frame[60] = {};
  EXPECT_EQ(sendFrame(0, frame, 60), 0);
  // The failed wait still consumed slot 0, so the toggle has moved on to 1.
  EXPECT_EQ(sendToggle, 1);
}

// Slot 7 completes before slot 3, yet slot 3 is taken first. Byte 15 is the second payload byte
// after the 14-byte header, so it tells the frames apart.
TEST_F(TransferTest, LowestCompletedSlotIsTakenFirst) {
  open(1);
  completeSlot(0, 7, managementFrame(kBroadcastMac, device, {1, 0x07}));
  completeSlot(0, 3, managementFrame(kBroadcastMac, device, {1, 0x03}));
  uint8_t buffer[1500];
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[15], 0x03);
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[15], 0x07);
  // Both completed slots have been taken, so nothing is left.
  EXPECT_EQ(pollFrame(buffer), 0);
}

// Adapter 1 receives first, but adapter 0 is checked first. Each call takes a single frame, so
// adapter 1's slot stays completed until the second poll.
TEST_F(TransferTest, PollTakesAdaptersInOrderOneFramePerCall) {
  open(2);
  driver_.receive(1, managementFrame(kBroadcastMac, device, {1, 0x11}));
  driver_.receive(0, managementFrame(kBroadcastMac, device, {1, 0x10}));
  uint8_t buffer[1500];
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[15], 0x10);
  EXPECT_EQ(receiveRings[1][0].packet.status, 0u);  // still waiting
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(buffer[15], 0x11);
  EXPECT_EQ(pollFrame(buffer), 0);
}

TEST_F(TransferTest, PollWithNoAdaptersFindsNothing) {
  uint8_t buffer[1500];
  EXPECT_EQ(pollFrame(buffer), 0);
}

// Taking a slot posts its read again at the back of the queue. The next frame therefore completes
// slot 1, whose read was posted earlier.
TEST_F(TransferTest, TakenSlotIsRepostedAndReusedInPostOrder) {
  open(1);
  uint8_t buffer[1500];
  driver_.receive(0, managementFrame(kBroadcastMac, device, {1, 0x01}));
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(receiveRings[0][0].packet.status, kStatusPending);
  EXPECT_EQ(driver_.adapter(0).posted.back().slot, 0u);
  driver_.receive(0, managementFrame(kBroadcastMac, device, {1, 0x02}));
  EXPECT_EQ(receiveRings[0][1].packet.status, 0u);  // the next read in post order
}

TEST_F(TransferTest, OtherEthertypeIsConsumedWithoutCopy) {
  open(1);
  // Every byte is 0x08, so bytes 12 and 13 give the ethertype the poll does not take.
  completeSlot(0, 0, Frame(60, 0x08));  // ethertype 0x0808
  uint8_t buffer[1500];
  std::memset(buffer, 0x5A, sizeof buffer);
  EXPECT_EQ(pollFrame(buffer), 1);
  // The poll counts the frame as taken, but the buffer is left untouched. The second poll
  // returning 0 shows the slot was still released.
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(pollFrame(buffer), 0);
}

TEST_F(TransferTest, ShortFrameNeverShowsBytesOfAnEarlierOne) {
  open(1);
  uint8_t buffer[1500];
  Frame longFrame = managementFrame(kBroadcastMac, device, {1, 0x1A, 0xBB, 0x01}, 204);
  // Bytes from 18 on are 0xEE, so any stale byte would show up as nonzero.
  std::fill(longFrame.begin() + 18, longFrame.end(), 0xEE);
  driver_.receive(0, longFrame);
  ASSERT_EQ(pollFrame(buffer), 1);
  // The same slot, reused after 511 other reads, and a 20-byte frame.
  completeSlot(0, 0, longFrame);
  PacketRecord& p = receiveRings[0][0].packet;
  // The record still holds 204 bytes of data, but only 20 are reported; the poll must zero bytes
  // 20 to 1499 of the buffer.
  p.frameLength = 20;
  ASSERT_EQ(pollFrame(buffer), 1);
  for (size_t i = 20; i < 1500; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST_F(TransferTest, FilterKeepsOtherEthertypesOutOfTheRing) {
  open(1);
  Frame wrong = managementFrame(kBroadcastMac, device, {1, 0x1A});
  // Swapping bytes 12 and 13 makes the ethertype differ from a management frame's, so the driver
  // filter counts the frame and leaves it out of the ring.
  std::swap(wrong[12], wrong[13]);  // 0x7B 0x88
  driver_.receive(0, wrong);
  EXPECT_EQ(driver_.adapter(0).filtered, 1u);
  uint8_t buffer[1500];
  EXPECT_EQ(pollFrame(buffer), 0);
}

TEST_F(TransferTest, FullRingDropsFurtherFrames) {
  open(1);
  // 513 frames arrive for a 512-slot ring: the last one is dropped and 512 can be polled.
  for (int i = 0; i < 513; ++i) driver_.receive(0, managementFrame(kBroadcastMac, device, {1, 8}));
  EXPECT_EQ(driver_.adapter(0).dropped, 1u);
  uint8_t buffer[1500];
  int taken = 0;
  while (pollFrame(buffer)) ++taken;
  EXPECT_EQ(taken, 512);
}

TEST_F(TransferTest, AwaitLocalAnswerWithZeroTimeOutFetchesNothing) {
  open(1);
  driver_.receive(0, managementFrame(device, device, {1, 0x1A, 0xBB, 0x01}));
  // With a time-out of 0 the frame is not taken even though an answer waits: the slot stays
  // completed and no device is recorded.
  EXPECT_EQ(awaitLocalAnswer(0, 0), 0);
  EXPECT_EQ(receiveRings[0][0].packet.status, 0u);
  EXPECT_EQ(adapterSlots[0].localDevicePresent, 0);
}

TEST_F(TransferTest, AwaitLocalAnswerEndsAtFirstSelfAddressedFrame) {
  open(2);
  // A frame addressed to host0 is not an answer; the second frame, addressed from the device to
  // itself, ends the wait at once.
  driver_.receive(0, managementFrame(host0, device, {1, 0x08}));  // not an answer
  driver_.receive(0, managementFrame(device, device, {1, 0x08}));
  driver_.receive(0, managementFrame(device, device, {1, 0x08}));
  driver_.receive(1, managementFrame(device, device, {1, 0x08}));
  const uint32_t before = clock_.peek();
  EXPECT_EQ(awaitLocalAnswer(0, 500), 1);
  EXPECT_LT(clock_.peek() - before, 10u);
  EXPECT_EQ(selfFrameSeen, 0);
  // Only the frames up to the answer are taken, and only from adapter 0.
  EXPECT_EQ(receiveRings[0][2].packet.status, 0u);  // the third frame still waits
  EXPECT_EQ(receiveRings[1][0].packet.status, 0u);  // other adapters are not looked at
  EXPECT_EQ(adapterSlots[0].localDeviceMac, device);
}

TEST_F(TransferTest, AwaitLocalAnswerWaitsItsTimeOutWhenNothingAnswers) {
  open(1);
  driver_.receive(0, managementFrame(kBroadcastMac, kBroadcastMac, {1, 0x08}));
  const uint32_t before = clock_.peek();
  // A broadcast frame is not an answer, so the whole 450 go by, with at most 2 units of overshoot.
  EXPECT_EQ(awaitLocalAnswer(0, 450), 0);
  const uint32_t waited = clock_.peek() - before;
  EXPECT_GE(waited, 450u);
  EXPECT_LE(waited, 452u);
}

TEST_F(TransferTest, AnswerThatArrivesLateInTheWindowCounts) {
  open(1);
  // The answer arrives 300 into a 450 window and still counts.
  driver_.receive(0, managementFrame(device, device, {1, 0x08}), 300);
  EXPECT_EQ(awaitLocalAnswer(0, 450), 1);
}

TEST_F(TransferTest, PollClearsSelfFrameSeen) {
  open(1);
  driver_.receive(0, managementFrame(device, device, {1, 0x08}));
  uint8_t buffer[1500];
  ASSERT_EQ(pollFrame(buffer), 1);
  EXPECT_EQ(selfFrameSeen, 0);
  // Polling a self-addressed frame records the local device and leaves selfFrameSeen cleared.
  EXPECT_EQ(adapterSlots[0].localDevicePresent, 1);
}

}  // namespace
}  // namespace lc::test
