// Discovery of the local devices on the virtual clock, against emulated
// devices behind emulated adapters.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "protocol/discovery.h"
#include "protocol/frames.h"
#include "sim/emu_wire.h"
#include "sim/network.h"

namespace lc::test {
namespace {

class DiscoveryTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    wire_ = std::make_unique<sim::EmulatedWire>(network_, driver_);
  }
  void TearDown() override {
    wire_.reset();
    LinkTest::TearDown();
  }
  static MacAddress deviceMac(int adapter) {
    return mac(static_cast<uint8_t>(0x50 + adapter), 0x00);
  }
  sim::LocalDevice& addDevice(int adapter) {
    return network_.setLocalDevice(adapter, sim::makeStation(deviceMac(adapter), "DEVPASS1"));
  }
  const std::vector<Frame>& sent(int adapter) { return driver_.adapter(adapter).sent; }
  // Sends of the adapter whose first entry has `type`.
  size_t sentOfType(int adapter, uint8_t type) {
    size_t n = 0;
    for (const Frame& f : sent(adapter)) n += f[15] == type;
    return n;
  }
  static MacAddress source(const Frame& f) { return FrameReader(f.data(), f.size()).mac(6); }
  // Virtual milliseconds `run` takes.
  template <typename F>
  uint32_t elapsed(F run) {
    const uint32_t before = clock_.peek();
    run();
    return clock_.peek() - before;
  }

  sim::Network network_;
  std::unique_ptr<sim::EmulatedWire> wire_;
};

TEST_F(DiscoveryTest, FirstReplyRecordsTheDeviceSecondAttemptIsAnswered) {
  // Given an Ethernet bridge: its reply to the host's probe names it but is
  // not self-addressed; the next probe carries its address and its reply is.
  addAdapters(1);
  addDevice(0);
  EXPECT_EQ(discoverLocalDevices(), 1);

  const AdapterSlot& slot = adapterSlots[0];
  EXPECT_EQ(slot.localDevicePresent, 1);
  EXPECT_EQ(slot.localDeviceKind, 1);
  EXPECT_EQ(slot.localDeviceMac, deviceMac(0));
  ASSERT_EQ(sentOfType(0, kTypeNetStats), 2u);
  EXPECT_EQ(sent(0)[0].size(), 204u);
  EXPECT_EQ(source(sent(0)[0]), mac(0x0A));
  EXPECT_EQ(source(sent(0)[1]), deviceMac(0));
  EXPECT_EQ(std::vector<uint8_t>(sent(0)[1].begin() + 12, sent(0)[1].begin() + 18),
            (std::vector<uint8_t>{0x88, 0x7B, 0x01, 0x1A, 0xBB, 0x80}));

  // The confirmation goes from the host address, so its replies are not
  // self-addressed: three requests, an unanswered pass, but the block of
  // the replies is taken.
  ASSERT_EQ(sentOfType(0, kTypeConfigBlockMsg), 3u);
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(sent(0)[i], managementFrame(kBroadcastMac, mac(0x0A), {1, 0x19, 0x0F, 0x00}));
  }
  EXPECT_EQ(slot.missCount, 1);
  EXPECT_EQ(slot.configBlockValid, 1);
  const MacAddress device = deviceMac(0);
  EXPECT_TRUE(std::equal(device.begin(), device.end(), slot.configBlock));
}

TEST_F(DiscoveryTest, DeviceWithTheAdaptersOwnAddressAnswersAtOnce) {
  // A USB adaptor is the device: host and device share one address, so
  // every reply is self-addressed.
  addAdapters(1);
  network_.setLocalDevice(0, sim::makeStation(mac(0x0A), "DEVPASS1"));
  adapterSlots[0].missCount = 2;
  EXPECT_EQ(discoverLocalDevices(), 1);
  EXPECT_EQ(sentOfType(0, kTypeNetStats), 1u);
  EXPECT_EQ(sentOfType(0, kTypeConfigBlockMsg), 1u);
  EXPECT_EQ(adapterSlots[0].missCount, 0);
  EXPECT_EQ(adapterSlots[0].configBlockValid, 1);
}

TEST_F(DiscoveryTest, SilentAdapterCostsFiveProbesAndCountsMisses) {
  addAdapters(1);
  ASSERT_EQ(openAdapters(), 1);
  adapterSlots[0].localDevicePresent = 1;  // found by an earlier run
  for (int pass = 1; pass <= 6; ++pass) {
    driver_.adapter(0).sent.clear();
    // 50 + 450 + 850 + 1250 + 1650 ms; each wait reads the clock once more
    // than its length.
    const uint32_t ms = elapsed([] { EXPECT_EQ(probeAdapters(), 1); });
    EXPECT_GE(ms, 4250u) << "pass " << pass;
    EXPECT_LE(ms, 4260u) << "pass " << pass;
    EXPECT_EQ(sent(0).size(), 5u);
    EXPECT_EQ(adapterSlots[0].missCount, pass % 6) << "pass " << pass;
    EXPECT_EQ(adapterSlots[0].localDevicePresent, pass < 6 ? 1 : 0) << "pass " << pass;
  }
}

TEST_F(DiscoveryTest, UnansweredConfirmation) {
  addAdapters(1);
  ASSERT_EQ(openAdapters(), 1);
  AdapterSlot& slot = adapterSlots[0];
  slot.configBlockValid = 1;

  // 50 + 54 + 58 ms and three requests; below the limit the block stays.
  const uint32_t ms = elapsed([] { EXPECT_EQ(confirmLocalDevice(0), 1); });
  EXPECT_GE(ms, 162u);
  EXPECT_LE(ms, 168u);
  EXPECT_EQ(sentOfType(0, kTypeConfigBlockMsg), 3u);
  EXPECT_EQ(slot.missCount, 1);
  EXPECT_EQ(slot.configBlockValid, 1);

  // At the limit of 3 the block is forgotten and the count starts over.
  slot.missCount = 3;
  confirmLocalDevice(0);
  EXPECT_EQ(slot.missCount, 0);
  EXPECT_EQ(slot.configBlockValid, 0);
}

TEST_F(DiscoveryTest, DevicesOfTheWrongKindAreDropped) {
  const struct {
    const char* name;
    void (*fault)(sim::LocalDevice&);
    int32_t kind;
  } cases[] = {
      {"kind 5", [](sim::LocalDevice& d) { d.self.kind = 5; }, 5},
      {"kind 0", [](sim::LocalDevice& d) { d.self.kind = 0; }, 0},
      {"PresenceReply only", [](sim::LocalDevice& d) { d.faults.presenceOnly = true; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    closeAdapters();
    resetLinkState();
    if (driver_.adapterCount() == 0) addAdapters(1);
    driver_.adapter(0).sent.clear();
    c.fault(addDevice(0));
    EXPECT_EQ(discoverLocalDevices(), 0);
    EXPECT_EQ(adapterSlots[0].localDevicePresent, 0);
    EXPECT_EQ(adapterSlots[0].localDeviceKind, c.kind);
    EXPECT_EQ(adapterSlots[0].localDeviceMac, deviceMac(0));  // recorded, then dropped
    EXPECT_EQ(sentOfType(0, kTypeConfigBlockMsg), 0u);        // never confirmed
  }
}

TEST_F(DiscoveryTest, DeviceBehindTheThirdAdapterOnly) {
  addAdapters(3);
  addDevice(2);
  const uint32_t ms = elapsed([] { EXPECT_EQ(discoverLocalDevices(), 1); });
  EXPECT_GE(ms, 2 * 4250u);
  for (int a = 0; a < 2; ++a) {
    EXPECT_EQ(sentOfType(a, kTypeNetStats), 5u) << a;
    EXPECT_EQ(sentOfType(a, kTypeConfigBlockMsg), 0u) << a;
    EXPECT_EQ(adapterSlots[a].localDevicePresent, 0) << a;
    EXPECT_EQ(adapterSlots[a].missCount, 1) << a;
  }
  EXPECT_EQ(adapterSlots[2].localDevicePresent, 1);
  EXPECT_EQ(sentOfType(2, kTypeConfigBlockMsg), 3u);
}

TEST_F(DiscoveryTest, NoAdaptersToOpen) {
  driver_.failEnumeration = true;
  EXPECT_EQ(discoverLocalDevices(), 0);
  addAdapters(1);
  driver_.failEnumeration = false;
  addDevice(0).self.kind = 7;
  EXPECT_EQ(discoverLocalDevices(), 0);  // opened, but nothing usable
}

TEST_F(DiscoveryTest, LostAndLateReplies) {
  addAdapters(2);
  // Adapter 0: the first reply is lost, so the second probe still goes from
  // the host address; only the third carries the device's.
  addDevice(0).faults.dropNext = 1;
  // Adapter 1: replies take 100 ms, longer than attempt 0's 50 ms wait; the
  // late reply names the device during attempt 1, whose own reply comes
  // back to the host; attempt 2 is answered 100 ms after it went out.
  addDevice(1).faults.latencyMs = 100;
  ASSERT_EQ(openAdapters(), 1);
  probeAdapters();
  for (int a = 0; a < 2; ++a) {
    ASSERT_EQ(sent(a).size(), 3u) << a;
    EXPECT_EQ(source(sent(a)[0]), mac(static_cast<uint8_t>(0x0A + a))) << a;
    EXPECT_EQ(source(sent(a)[1]), mac(static_cast<uint8_t>(0x0A + a))) << a;
    EXPECT_EQ(source(sent(a)[2]), deviceMac(a)) << a;
    EXPECT_EQ(adapterSlots[a].missCount, 0) << a;
    EXPECT_EQ(adapterSlots[a].localDevicePresent, 1) << a;
  }
}

}  // namespace
}  // namespace lc::test
