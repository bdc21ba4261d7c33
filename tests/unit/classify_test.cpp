// What the receive classification records of the local device from each
// kind of frame.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "protocol/classify.h"

namespace lc::test {
namespace {

// Link state is reset before and after each test; classify passes frames as received on adapter 0,
// with the host at mac(0x0A) and the device at mac(0x50, 0x00).
class ClassifyTest : public ::testing::Test {
 protected:
  void SetUp() override { resetLinkState(); }
  void TearDown() override { resetLinkState(); }
  void classify(const Frame& f) { classifyFrame(0, f.data(), f.size()); }
  AdapterSlot& slot = adapterSlots[0];
  const MacAddress host = mac(0x0A);
  const MacAddress device = mac(0x50, 0x00);
};

TEST_F(ClassifyTest, WhatMarksTheLocalDevice) {
  const struct {
    const char* name;
    Frame frame;
    int32_t present;
    int32_t kind;  // -1: left as it was
    int32_t selfSeen;
  } cases[] = {
      {"NetStats reply to the host", managementFrame(host, device, {1, 0x1A, 0xBB, 0x02}, 204), 1,
       2, 0},
      {"NetStats request to broadcast",
       managementFrame(kBroadcastMac, device, {1, 0x1A, 0xBB, 0x80}), 0, -1, 0},
      {"self-addressed NetStats request sets the kind",
       managementFrame(device, device, {1, 0x1A, 0xBB, 0x83}), 1, 3, 1},
      {"self-addressed ParamRequest: present, no kind",
       managementFrame(device, device, {1, 0x07, 0x00}), 1, -1, 1},
      {"PresenceReply: present, no kind", managementFrame(host, device, {1, 0x1E, 0x01, 0x00}), 1,
       -1, 0},
      {"broadcast to broadcast is not self-addressed",
       managementFrame(kBroadcastMac, kBroadcastMac, {1, 0x07}), 0, -1, 0},
      {"ParamReply marks nothing", managementFrame(host, device, {1, 0x08, 0x00}), 0, -1, 0},
  };
  for (const auto& c : cases) {
    resetLinkState();
    // The kind is preset to 9 so that a case expecting -1 shows it was left as it was; the device
    // MAC is set only when the device is marked present, and is all zero otherwise.
    slot.localDeviceKind = 9;
    classify(c.frame);
    EXPECT_EQ(slot.localDevicePresent, c.present) << c.name;
    EXPECT_EQ(slot.localDeviceKind, c.kind < 0 ? 9 : c.kind) << c.name;
    EXPECT_EQ(selfFrameSeen, c.selfSeen) << c.name;
    EXPECT_EQ(slot.localDeviceMac, c.present ? device : MacAddress{}) << c.name;
  }
}

TEST_F(ClassifyTest, OnlyAnEepromBlockReplyReplacesTheBlock) {
  // Builds a 68-byte reply whose 50 block bytes start at offset 18 and hold `fill`; `length` and
  // `source` are the header bytes that decide whether the block is taken.
  auto reply = [&](uint8_t length, uint8_t source, uint8_t fill) {
    Frame f = managementFrame(host, device, {1, 0x19, length, source}, 68);
    std::memset(f.data() + 18, fill, 50);
    return f;
  };
  classify(reply(0x33, 0x01, 0xAA));
  EXPECT_EQ(slot.configBlockValid, 1);
  EXPECT_EQ(slot.configBlock[0], 0xAA);
  EXPECT_EQ(slot.configBlock[49], 0xAA);

  // The flag is cleared to see whether either of the next two replies sets it again; neither does,
  // and the block keeps 0xAA.
  slot.configBlockValid = 0;
  classify(reply(0x33, 0x02, 0xBB));  // RAM copy
  classify(reply(0x32, 0x01, 0xCC));  // not 51 data bytes
  EXPECT_EQ(slot.configBlockValid, 0);
  EXPECT_EQ(slot.configBlock[0], 0xAA);
  EXPECT_EQ(slot.localDevicePresent, 0);

  // A reply cut short: the block's missing bytes read as zero, not as what
  // the buffer held before.
  Frame cut = reply(0x33, 0x01, 0xDD);
  // Cut to 28 bytes, the reply carries 10 data bytes, so block bytes 0 to 9 take 0xDD and bytes 10
  // to 49 read zero.
  cut.resize(18 + 10);
  classify(cut);
  EXPECT_EQ(slot.configBlock[9], 0xDD);
  EXPECT_EQ(slot.configBlock[10], 0x00);
  EXPECT_EQ(slot.configBlock[49], 0x00);
}

TEST_F(ClassifyTest, FrameCountsForTheAdapterItArrivedOn) {
  const Frame f = managementFrame(host, device, {1, 0x1A, 0xBB, 0x01}, 204);
  // The adapter index selects the slot that is marked: adapter 3 is marked and slot 0 is
  // untouched.
  classifyFrame(3, f.data(), f.size());
  EXPECT_EQ(adapterSlots[3].localDevicePresent, 1);
  EXPECT_EQ(adapterSlots[0].localDevicePresent, 0);
  classifyFrame(kMaxAdapters, f.data(), f.size());  // no such adapter: ignored
}

}  // namespace
}  // namespace lc::test
