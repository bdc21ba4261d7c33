// The station table, data rates and the link-quality figure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fixtures.h"
#include "monitor/stations.h"
#include "recording_window.h"
#include "store/config.h"

namespace lc::test {
namespace {

class StationsTest : public ::testing::Test {
 protected:
  // Starts from cleared link state and zeroed records. The current adapter is set to 1 with a
  // known local device address, and window output goes to the recording window; TearDown undoes
  // all of this so that no test leaks into the next.
  void SetUp() override {
    resetLinkState();
    std::memset(configRecords, 0, sizeof configRecords);
    currentAdapter = 1;
    adapterSlots[1].localDeviceMac = local;
    setWindowHooks(&window);
  }
  void TearDown() override {
    setWindowHooks(nullptr);
    resetLinkState();
    std::memset(configRecords, 0, sizeof configRecords);
  }
  // The station table of record 1, the record matching the current adapter chosen in SetUp.
  StationEntry* table() { return configRecords[1].stations; }
  void paramReply(const MacAddress& from) {
    // A zeroed 1500-byte frame whose start is a broadcast management header sent from `from`.
    // recordStation takes the station address from that header.
    std::vector<uint8_t> f(1500, 0);
    Frame head = managementFrame(kBroadcastMac, from, {1, 0x08, 0});
    std::copy(head.begin(), head.end(), f.begin());
    recordStation(f.data());
  }
  // A NetStats reply listing (address, rate value) pairs.
  static std::vector<uint8_t> netStats(
      const std::vector<std::pair<MacAddress, uint16_t>>& entries) {
    std::vector<uint8_t> f(1500, 0);
    // EtherType 0x88 0x7B at offsets 12-13, type byte 0x1A at 15, and byte 17 set to 1. Entries
    // follow from offset 24, 12 bytes each: the address, then the rate value low byte first at
    // 6-7.
    f[12] = 0x88;
    f[13] = 0x7B;
    f[15] = 0x1A;
    f[17] = 0x01;
    for (size_t k = 0; k < entries.size(); ++k) {
      uint8_t* e = &f[24 + 12 * k];
      std::memcpy(e, entries[k].first.data(), 6);
      e[6] = static_cast<uint8_t>(entries[k].second & 0xFF);
      e[7] = static_cast<uint8_t>(entries[k].second >> 8);
    }
    return f;
  }

  const MacAddress local = mac(0x01, 0x00);
  RecordingWindow window;
};

TEST_F(StationsTest, StationLifecycleThroughRepliesAndAgeing) {
  // Given an empty table, the first reply makes an entry without counting
  // a sighting; a second counts one; ageing keeps a station seen since the
  // last ageing and frees one that was not.
  const MacAddress a = mac(0xA0);
  paramReply(a);
  ASSERT_EQ(table()[0].inUse, 1);
  EXPECT_EQ(table()[0].mac, a);
  EXPECT_EQ(table()[0].seenCount, 0);
  paramReply(a);
  EXPECT_EQ(table()[0].seenCount, 1);
  // A nonzero rate, so that freeing the entry can be seen to reset it.
  table()[0].rate = 2.0;
  // The entry was seen once since the last ageing, so it survives and its count drops to 0. The
  // next ageing finds 0 and frees it.
  ageStations();
  EXPECT_EQ(table()[0].inUse, 1);
  EXPECT_EQ(table()[0].seenCount, 0);
  ageStations();
  EXPECT_EQ(table()[0].inUse, 0);
  EXPECT_EQ(table()[0].rate, 0.0);
  EXPECT_EQ(table()[0].mac, a);  // the address stays in a freed entry
}

TEST_F(StationsTest, LocalDeviceIsNeverEntered) {
  // The address is the local device's, as set for adapter 1 in SetUp, so no entry is made.
  paramReply(local);
  for (int i = 0; i < kStationCount; ++i) EXPECT_EQ(table()[i].inUse, 0);
}

TEST_F(StationsTest, NewStationTakesLowestFreeEntryKeepingItsStoredCount) {
  table()[0] = {1, mac(0xA0), {}, 0.0, 0, {}};
  table()[1] = {0, mac(0xEE), {}, 0.0, 7, {}};  // freed by clearStations, count stays
  table()[2] = {1, mac(0xA2), {}, 0.0, 0, {}};
  // Entries 0 and 2 are in use, so the new station takes free entry 1 and inherits its stored
  // count of 7 instead of starting at 0.
  paramReply(mac(0xB0));
  EXPECT_EQ(table()[1].inUse, 1);
  EXPECT_EQ(table()[1].mac, mac(0xB0));
  EXPECT_EQ(table()[1].seenCount, 7);
}

TEST_F(StationsTest, FullTableIgnoresFurtherStations) {
  // Fills every entry with a distinct address; the extra station must not overwrite any of them.
  for (int i = 0; i < kStationCount; ++i) paramReply(mac(static_cast<uint8_t>(i), 0x04));
  paramReply(mac(0xFF, 0x06));
  for (int i = 0; i < kStationCount; ++i) EXPECT_NE(table()[i].mac, mac(0xFF, 0x06));
}

TEST_F(StationsTest, RatesFollowTheListedAddressOrItsBitZeroVariant) {
  const MacAddress exact = mac(0xA0);  // 02:...:a0
  const MacAddress bit0 = mac(0xA1);   // listed as 03:...:a1
  const MacAddress unlisted = mac(0xA2);
  table()[0] = {1, exact, {}, 0.0, 0, {}};
  table()[1] = {0, {}, {}, 0.0, 0, {}};  // a gap between stations
  table()[2] = {1, bit0, {}, 0.0, 0, {}};
  table()[3] = {1, unlisted, {}, 1.5, 0, {}};
  MacAddress bit0Listed = bit0;
  bit0Listed[0] |= 0x01;
  // The 0x77 entry matches no station. The bit0 station is found through its variant, with the
  // first byte ORed with 0x01, at value 100. The exact station is found at 42. Entry 1 is free and
  // entry 3 is unlisted, so both keep their rates.
  updateRates(netStats({{mac(0x77), 1}, {bit0Listed, 100}, {exact, 42}}).data());
  EXPECT_NEAR(table()[0].rate, 1.0137, 1e-4);
  EXPECT_NEAR(table()[2].rate, 2.5927, 1e-4);
  EXPECT_EQ(table()[3].rate, 1.5);  // not listed: keeps its rate
  EXPECT_EQ(table()[1].rate, 0.0);
}

TEST_F(StationsTest, ExactAddressWinsOverBitZeroVariant) {
  const MacAddress s = mac(0xA0);
  MacAddress variant = s;
  variant[0] |= 0x01;
  table()[0] = {1, s, {}, 0.0, 0, {}};
  // The variant is listed first with 255, but the exact match with 4 wins, giving
  // rateFromValue(4), about -0.0209.
  updateRates(netStats({{variant, 255}, {s, 4}}).data());
  EXPECT_NEAR(table()[0].rate, -0.0209, 1e-4);
}

TEST(RateFromValue, Table) {
  struct Case {
    uint16_t v;
    double rate;
    double tolerance;
  } cases[] = {
      {0, -0.12978912978912938, 0.0},
      {4, -0.0209, 1e-4},
      {42, 1.0137, 1e-4},
      {100, 2.5927, 1e-4},
      {255, 6.8126, 1e-4},
  };
  for (const Case& c : cases) {
    if (c.tolerance == 0.0) {
      // Value 0 is checked for exact equality; the others only within 1e-4.
      EXPECT_EQ(rateFromValue(c.v), c.rate) << c.v;
    } else {
      EXPECT_NEAR(rateFromValue(c.v), c.rate, c.tolerance) << c.v;
    }
  }
}

TEST(LinkQuality, PositionAndBandByMean) {
  const Colour red = rgb(230, 0, 0), yellow = rgb(230, 230, 0), green = rgb(0, 230, 0);
  struct Case {
    const char* name;
    double mean;
    int position;
    const char* text;
    Colour colour;
  } cases[] = {
      {"no rates", 0.0, 3, "Link Quality: Poor", red},
      {"negative", -0.0209, 3, "Link Quality: Poor", red},
      {"0.1: x below one percent", 0.1, 0, "Link Quality: Poor", red},
      {"0.5", 0.5, 4, "Link Quality: Poor", red},
      {"1.0", 1.0, 8, "Link Quality: Fair", yellow},
      {"exactly 0.905", 0.905, 7, "Link Quality: Fair", yellow},
      {"2.0", 2.0, 30, "Link Quality: Fair", yellow},
      {"exactly 2.5", 2.5, 38, "Link Quality: Fair", yellow},
      {"just above 2.5", std::nextafter(2.5, 3.0), 38, "Link Quality: Excellent", green},
      {"5", 5.0, 65, "Link Quality: Excellent", green},
      {"12.358", 12.358, 100, "Link Quality: Excellent", green},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkQualityPosition(c.mean), c.position) << c.name;
    EXPECT_STREQ(linkQualityBand(c.mean).text, c.text) << c.name;
    EXPECT_EQ(linkQualityBand(c.mean).colour, c.colour) << c.name;
  }
}

TEST_F(StationsTest, LinkQualityWritesPositionThenColourThenText) {
  // Mean over in-use entries with a nonzero rate, scanning past the free entry 2: (1.0 + 3.0) / 2
  // = 2.0. That gives position 30, yellow and "Fair".
  table()[0] = {1, mac(0xA0), {}, 1.0, 0, {}};
  table()[1] = {1, mac(0xA1), {}, 0.0, 0, {}};  // not measured: not in the mean
  table()[3] = {1, mac(0xA3), {}, 3.0, 0, {}};  // behind a gap
  updateLinkQuality();
  EXPECT_EQ(window.positions, std::vector<int>{30});  // mean 2.0
  EXPECT_EQ(window.colours, std::vector<Colour>{rgb(230, 230, 0)});
  EXPECT_EQ(window.texts, std::vector<std::string>{"Link Quality: Fair"});
  // The order of the three window calls is part of what is checked.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"position", "colour", "text"}));
}

TEST_F(StationsTest, LinkQualityWithoutDevicePageDoesNothing) {
  window.devicePage = false;
  // Without the device page, updateLinkQuality makes no window call at all.
  updateLinkQuality();
  EXPECT_TRUE(window.calls.empty());
}

}  // namespace
}  // namespace lc::test
