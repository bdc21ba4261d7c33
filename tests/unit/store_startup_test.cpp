// The start-up sequence on emulated adapters: loading wizard.data, finding
// the local devices, emptying the station tables and copying what was
// found into the records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fixtures.h"
#include "monitor/monitor.h"
#include "sim/emu_wire.h"
#include "sim/network.h"
#include "store/startup.h"
#include "store_fixtures.h"

namespace lc::test {
namespace {

class StartUpTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    wire_ = std::make_unique<sim::EmulatedWire>(network_, driver_);
    adaptersOpen = 0;
    tickCount = 7;
    secondCount = 42;
  }
  void TearDown() override {
    wire_.reset();
    adaptersOpen = 0;
    tickCount = 0;
    secondCount = 0;
    LinkTest::TearDown();
  }
  // A wizard.data whose records 0-2 have full station tables and a
  // local device from an earlier start.
  void writeEarlierFile() {
    for (int r = 0; r < 3; ++r) {
      ConfigRecord& rec = configRecords[r];
      rec.localDeviceKnown = 1;
      rec.localDeviceKind = 3;
      rec.localDeviceMac = earlierDevice;
      for (int s = 0; s < kStationCount; ++s) {
        rec.stations[s] = {1, mac(static_cast<uint8_t>(s), 0x06), {}, 55.5, s + 1, {}};
      }
    }
    std::strcpy(configRecords[0].devicePasswords[0].password, "dev-pass");
    ASSERT_EQ(saveConfig(), 1) << lastSaveError();
    resetConfigState();
  }

  // An emulated device of kind 2 behind `adapter`.
  void addDevice(size_t adapter) {
    sim::Station station = sim::makeStation(device, "DEVPASS1");
    station.kind = 2;
    network_.setLocalDevice(adapter, station);
  }

  ScratchDirectory scratch_;
  sim::Network network_;
  std::unique_ptr<sim::EmulatedWire> wire_;
  const MacAddress device = mac(0x77, 0x00);
  const MacAddress earlierDevice = mac(0x99, 0x00);
};

TEST_F(StartUpTest, DeviceOnlyBehindAdapterOne) {
  writeEarlierFile();
  addAdapters(2);
  addDevice(1);
  adapterSlots[5].localDevicePresent = 1;  // left over from an earlier run

  ASSERT_EQ(startUp(), 1);
  EXPECT_EQ(adaptersOpen, 1);
  EXPECT_EQ(tickCount, 0);
  EXPECT_EQ(secondCount, 0);
  EXPECT_EQ(adapterSlots[0].localDevicePresent, 0);
  EXPECT_EQ(adapterSlots[1].localDevicePresent, 1);
  EXPECT_EQ(adapterSlots[5].localDevicePresent, 0);

  // Loaded, then every station freed: addresses and counts stay.
  EXPECT_EQ(storedPassword(configRecords[0].devicePasswords[0].password), "dev-pass");
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < kStationCount; ++s) {
      const StationEntry& e = configRecords[r].stations[s];
      ASSERT_EQ(e.inUse, 0);
      ASSERT_EQ(e.rate, 0.0);
      ASSERT_EQ(e.mac, mac(static_cast<uint8_t>(s), 0x06));
      ASSERT_EQ(e.seenCount, s + 1);
    }

  recordLocalDevices();
  EXPECT_EQ(configRecords[0].hostMac, mac(0x0A));
  EXPECT_EQ(configRecords[1].hostMac, mac(0x0B));
  // Record 0 keeps the device of the earlier start; record 1 gets today's.
  EXPECT_EQ(configRecords[0].localDeviceKnown, 1);
  EXPECT_EQ(configRecords[0].localDeviceKind, 3);
  EXPECT_EQ(configRecords[0].localDeviceMac, earlierDevice);
  EXPECT_EQ(configRecords[1].localDeviceKnown, 1);
  EXPECT_EQ(configRecords[1].localDeviceKind, 2);
  EXPECT_EQ(configRecords[1].localDeviceMac, device);
  // Records past adapterCount are not touched.
  EXPECT_EQ(configRecords[2].hostMac, MacAddress{});
  EXPECT_EQ(configRecords[2].localDeviceMac, earlierDevice);
}

TEST_F(StartUpTest, RefreshWithoutFileReappliesDefaults) {
  addAdapters(1);
  addDevice(0);
  ASSERT_EQ(startUp(), 1);
  recordLocalDevices();
  std::strcpy(configRecords[0].networkPassword, "Changed1");
  std::strcpy(configRecords[0].devicePasswords[3].password, "added-not-saved");

  closeAdapters();
  ASSERT_EQ(startUp(), 1);
  EXPECT_EQ(storedPassword(configRecords[0].networkPassword), "TideLamp");
  EXPECT_EQ(configRecords[0].devicePasswords[3].password[0], 0);
  EXPECT_EQ(configRecords[0].hostMac, mac(0x0A));
  EXPECT_EQ(configRecords[0].localDeviceMac, device);
  EXPECT_TRUE(workingEntries().empty());  // a load never writes
}

TEST_F(StartUpTest, NoLocalDeviceFailsAndClosesTheAdapters) {
  writeEarlierFile();
  addAdapters(2);
  adapterSlots[1].localDevicePresent = 1;

  EXPECT_EQ(startUp(), 0);
  for (size_t a = 0; a < 2; ++a) EXPECT_EQ(driver_.adapter(a).handle, kNoHandle);
  EXPECT_EQ(adapterSlots[1].localDevicePresent, 0);
  // Loaded, but the rest is left as it was.
  EXPECT_EQ(storedPassword(configRecords[0].devicePasswords[0].password), "dev-pass");
  EXPECT_EQ(configRecords[0].stations[0].inUse, 1);
  EXPECT_EQ(adaptersOpen, 0);
  EXPECT_EQ(tickCount, 7);
  EXPECT_EQ(secondCount, 42);
}

}  // namespace
}  // namespace lc::test
