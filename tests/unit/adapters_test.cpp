// Opening and closing the adapters on the emulated driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.h"
#include "platform/bpf.h"

namespace lc::test {
namespace {

// addAdapters(n) lists n entries on LinkTest's emulated driver; the tests then call openAdapters
// and closeAdapters directly.
class AdaptersTest : public LinkTest {};

TEST_F(AdaptersTest, NoAdapterListedOpensNothingAndSucceeds) {
  // With nothing listed, opening and closing both report success and the count stays 0.
  EXPECT_EQ(openAdapters(), 1);
  EXPECT_EQ(adapterCount, 0);
  EXPECT_EQ(closeAdapters(), 1);
}

TEST_F(AdaptersTest, EnumerationThatCannotStartFailsAndLeavesTheCount) {
  addAdapters(1);
  // The count is preset so the test can show that a failed enumeration leaves it alone; it is set
  // back to 0 so later code does not see three adapters that were never opened.
  adapterCount = 3;  // whatever it was before
  driver_.failEnumeration = true;
  EXPECT_EQ(openAdapters(), 0);
  EXPECT_EQ(adapterCount, 3);
  EXPECT_EQ(driver_.adapter(0).opens, 0u);
  adapterCount = 0;
}

TEST_F(AdaptersTest, OpensInListOrderSkippingWhatFailsAndReleasesEveryEntry) {
  // Given five entries whose 2nd fails to open, 3rd fails its name query
  // and 4th answers the size query with 122, we should open the 1st, 4th and
  // 5th as adapters 0, 1 and 2.
  addAdapters(5);
  driver_.adapter(1).failOpen = true;
  driver_.adapter(2).nameQueryError = 31;
  driver_.adapter(3).nameSizeResult = kErrorInsufficientBuffer;
  // Slots are filled without gaps: the 4th entry becomes slot 1, and its host MAC is mac(0x0D),
  // that is 0x0A plus its list index 3.
  ASSERT_EQ(openAdapters(), 1);
  ASSERT_EQ(adapterCount, 3);
  EXPECT_STREQ(adapterSlots[0].adapterName, "eth0");
  EXPECT_STREQ(adapterSlots[1].adapterName, "eth3");
  EXPECT_STREQ(adapterSlots[2].adapterName, "eth4");
  EXPECT_EQ(adapterSlots[1].hostMac, mac(0x0D));
  // Every entry and list the driver handed out is released, including those that failed.
  EXPECT_EQ(driver_.entriesOutstanding(), 0u);
  EXPECT_EQ(driver_.listsOutstanding(), 0u);
}

TEST_F(AdaptersTest, OpenSetsFilterPromiscuousModeAndPostsEveryRead) {
  addAdapters(2);
  ASSERT_EQ(openAdapters(), 1);
  for (size_t i = 0; i < 2; ++i) {
    const EmuAdapter& a = driver_.adapter(i);
    // Each opened adapter gets filter 0x20 and the filter program of four 8-byte instructions (32
    // bytes compared), plus 512 posted reads.
    EXPECT_EQ(a.packetFilter, 0x20u);
    ASSERT_EQ(a.filterProgram.size(), 4u);
    EXPECT_EQ(std::memcmp(a.filterProgram.data(), kFrameFilterProgram, 32), 0);
    EXPECT_EQ(a.posted.size(), 512u);
  }
  // The last ring slot of the second adapter has a 1500-byte buffer, and the send toggle starts at
  // 0.
  EXPECT_EQ(receiveRings[1][511].packet.capacity, 1500u);
  EXPECT_EQ(sendToggle, 0);
}

// Only the first 16 entries, indices 0 to 15, are opened; indices 16 and 17 are never opened but
// are still released.
TEST_F(AdaptersTest, SeventeenthAdapterIsReleasedUnopened) {
  addAdapters(18);
  ASSERT_EQ(openAdapters(), 1);
  EXPECT_EQ(adapterCount, 16);
  EXPECT_EQ(driver_.adapter(15).opens, 1u);
  EXPECT_EQ(driver_.adapter(16).opens, 0u);
  EXPECT_EQ(driver_.adapter(17).opens, 0u);
  EXPECT_EQ(driver_.entriesOutstanding(), 0u);
}

// The open receives all 130 characters, while the slot keeps only the first 100.
TEST_F(AdaptersTest, LongNameIsOpenedWholeAndKeptCut) {
  const std::string name(130, 'n');
  driver_.addAdapter(name, mac(1));
  ASSERT_EQ(openAdapters(), 1);
  ASSERT_EQ(adapterCount, 1);
  EXPECT_EQ(std::string(adapterSlots[0].adapterName), name.substr(0, 100));
  EXPECT_EQ(driver_.adapter(0).opens, 1u);
}

TEST_F(AdaptersTest, FailedAddressQueryLeavesHostMacZero) {
  addAdapters(1);
  driver_.adapter(0).failAddressQuery = true;
  // The stale value shows that a failed address query zeroes the MAC instead of keeping it.
  adapterSlots[0].hostMac = mac(0x77);  // from an earlier run
  ASSERT_EQ(openAdapters(), 1);
  EXPECT_EQ(adapterSlots[0].hostMac, MacAddress{});
}

TEST_F(AdaptersTest, CloseTwiceAndLearnedValuesSurviveReopen) {
  addAdapters(2);
  ASSERT_EQ(openAdapters(), 1);
  adapterSlots[1].localDeviceMac = mac(0x99);
  adapterSlots[1].localDeviceKind = 2;
  adapterSlots[1].configBlockValid = 1;
  adapterSlots[1].missCount = 3;

  EXPECT_EQ(closeAdapters(), 1);
  EXPECT_EQ(adapterCount, 0);
  EXPECT_EQ(driver_.adapter(0).handle, kNoHandle);
  EXPECT_EQ(driver_.adapter(0).packetFilter, 0u);
  EXPECT_TRUE(driver_.adapter(0).posted.empty());
  // A second close still returns 1 and does not close the driver adapter again, so its close count
  // stays 1.
  EXPECT_EQ(closeAdapters(), 1);
  EXPECT_EQ(driver_.adapter(0).closes, 1u);

  // The values learned for a slot are not cleared by closing or reopening.
  ASSERT_EQ(openAdapters(), 1);
  EXPECT_EQ(adapterSlots[1].localDeviceMac, mac(0x99));
  EXPECT_EQ(adapterSlots[1].localDeviceKind, 2);
  EXPECT_EQ(adapterSlots[1].configBlockValid, 1);
  EXPECT_EQ(adapterSlots[1].missCount, 3);
}

// Each case runs the four-instruction filter over a zeroed 60-byte frame with bytes 12 and 13 set;
// a nonzero result means the frame is accepted, and it then equals the frame length, so 13 bytes
// are refused and 14 is the shortest length accepted.
TEST(FrameFilterProgram, AcceptsOnlyManagementEthertype) {
  struct Case {
    const char* name;
    uint8_t b12, b13;
    size_t length;
    bool accepted;
  } cases[] = {
      {"management", 0x88, 0x7B, 60, true},     {"bytes swapped", 0x7B, 0x88, 60, false},
      {"ipv4", 0x08, 0x00, 60, false},          {"ends before ethertype", 0x88, 0x7B, 13, false},
      {"ethertype only", 0x88, 0x7B, 14, true},
  };
  const auto* program = reinterpret_cast<const BpfInstruction*>(kFrameFilterProgram);
  for (const Case& c : cases) {
    uint8_t frame[60] = {};
    frame[12] = c.b12;
    frame[13] = c.b13;
    const uint32_t n = runBpf(program, 4, frame, c.length);
    EXPECT_EQ(n != 0, c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(n, c.length) << c.name;
    }
  }
}

}  // namespace
}  // namespace lc::test
