// The emulated local device as a model: frames in, frames out.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "protocol/frames.h"
#include "protocol/keys.h"
#include "sim/network.h"

namespace lc::test {
namespace {

using sim::Network;
using sim::Reply;

// Gives adapter 0 one emulated local device built from the device address and the password
// "DEVPASS1"; adapter 1 gets no device, so frames sent there go unanswered.
class SimNetworkTest : public ::testing::Test {
 protected:
  SimNetworkTest() {
    sim::Station local = sim::makeStation(device, "DEVPASS1");
    // Only RAM changes here, so a reply read from EEPROM still shows the filler at block offset 30
    // while a RAM reply shows 0x77 there.
    local.ram[30] = 0x77;  // RAM now differs from EEPROM
    network.setLocalDevice(0, local);
  }
  template <size_t N>
  std::vector<Reply> send(const std::array<uint8_t, N>& frame, size_t adapter = 0) {
    return network.handle(adapter, frame.data(), frame.size());
  }
  std::vector<Reply> configBlock(uint8_t selector) {
    // Broadcast config-block request from the host. Selector 0x00 reads EEPROM, 0x10 reads RAM,
    // and any other selector, such as 0x01, gets no reply.
    return send(buildConfigBlockRequest(kBroadcastMac, host, selector));
  }

  Network network;
  const MacAddress host = mac(0x0A);
  const MacAddress device = mac(0x50, 0x00);
};

TEST_F(SimNetworkTest, ConfigBlockRepliesCarryEepromOrRam) {
  const std::vector<Reply> eeprom = configBlock(0x00);
  ASSERT_EQ(eeprom.size(), 1u);
  const std::vector<uint8_t>& f = eeprom[0].frame;
  // 18 header bytes plus the 50-byte block give 68.
  ASSERT_EQ(f.size(), 68u);
  EXPECT_TRUE(isReadBackReply(f.data(), f.size()));
  // The reply goes back to the requester: the host's address is at offset 0, and the device's own
  // address as sender is at offset 6.
  EXPECT_EQ(FrameReader(f.data(), f.size()).mac(0), host);
  EXPECT_EQ(FrameReader(f.data(), f.size()).mac(6), device);

  // The block: MAC, key0 from the device password, select 1, the network
  // key from "TideLamp", options 0, filler.
  std::vector<uint8_t> block(f.begin() + 18, f.end());
  // Layout of the expected 50 bytes: 0-5 the device address, 6-13 key0, 14 the select byte, 15-22
  // the network key, 23-25 the three option bytes, and 26-49 filler.
  std::vector<uint8_t> expected(device.begin(), device.end());
  const uint8_t* key0 = deriveKey("DEVPASS1", 8);
  expected.insert(expected.end(), key0, key0 + 8);
  expected.push_back(1);
  const uint8_t* networkKey = deriveKey("TideLamp", 8);
  expected.insert(expected.end(), networkKey, networkKey + 8);
  expected.insert(expected.end(), {0, 0, 0});
  expected.resize(50, sim::kBlockFiller);
  EXPECT_EQ(block, expected);

  const std::vector<Reply> ram = configBlock(0x10);
  ASSERT_EQ(ram.size(), 1u);
  // Byte 17 is 2 in the RAM reply. The RAM reply is recognised as a config-block reply but not as
  // a read-back reply, unlike the EEPROM reply above.
  EXPECT_EQ(ram[0].frame[17], 2);
  // Block offset 30 sits at frame offset 48 and carries the 0x77 written in the constructor.
  EXPECT_EQ(ram[0].frame[18 + 30], 0x77);
  EXPECT_TRUE(isConfigBlockReply(ram[0].frame.data(), 68));
  EXPECT_FALSE(isReadBackReply(ram[0].frame.data(), 68));

  EXPECT_TRUE(configBlock(0x01).empty());  // unknown selector
}

TEST_F(SimNetworkTest, TakesOnlyManagementFramesForBroadcastOrItself) {
  auto netStats = [&](const MacAddress& dst) { return send(buildNetStatsRequest(dst, host)); };
  EXPECT_EQ(netStats(kBroadcastMac).size(), 1u);
  EXPECT_EQ(netStats(device).size(), 1u);
  EXPECT_TRUE(netStats(mac(0x99, 0x00)).empty());
  auto other = buildNetStatsRequest(kBroadcastMac, host);
  // Changing the second EtherType byte (offsets 12-13) means the frame is no longer a management
  // frame, so it is ignored even though it is broadcast.
  other[13] = 0x00;
  EXPECT_TRUE(send(other).empty());
  EXPECT_TRUE(send(buildNetStatsRequest(kBroadcastMac, host), 1).empty());  // no device there
  // Replies are not requests: a self-addressed reply gets no answer.
  const std::vector<Reply> self = send(buildDiscoveryProbe(kBroadcastMac, device));
  ASSERT_EQ(self.size(), 1u);
  // The probe reply is addressed to the device itself, so it passes the address check; it still
  // gets no answer because it is a reply and not a request.
  EXPECT_TRUE(network.handle(0, self[0].frame.data(), self[0].frame.size()).empty());
}

TEST_F(SimNetworkTest, NetStatsReplyListsReachableStations) {
  // This value comes back as byte 17 of the NetStats reply.
  network.localDevice(0)->self.kind = 2;
  sim::Station near = sim::makeStation(mac(0x61, 0x00), "NEARBY01");
  // Entries are 12 bytes each from offset 24, with the rate value stored low byte first at entry
  // offsets 6-7. For 0x0102 that gives 0x02 at frame byte 30 and 0x01 at byte 31.
  near.rateValue = 0x0102;
  // Shares neither the device password nor the network, so it is never listed.
  sim::Station foreign = sim::makeStation(mac(0x62, 0x00), "FARAWAY1", "OtherNet");
  // Same device password as the local device but on another network: it is reachable only through
  // key select 0.
  sim::Station keyed = sim::makeStation(mac(0x63, 0x00), "DEVPASS1", "OtherNet");
  network.stations = {near, foreign, keyed};

  const std::vector<Reply> r = send(buildNetStatsRequest(kBroadcastMac, host));
  ASSERT_EQ(r.size(), 1u);
  const std::vector<uint8_t>& f = r[0].frame;
  ASSERT_EQ(f.size(), 204u);
  EXPECT_TRUE(isNetStatsReply(f.data(), f.size()));
  EXPECT_EQ(f[17], 2);
  EXPECT_EQ(netStatsEntry(f.data(), f.size(), 0).mac, near.mac);
  EXPECT_EQ(f[24 + 6], 0x02);
  EXPECT_EQ(f[24 + 7], 0x01);
  EXPECT_EQ(netStatsEntry(f.data(), f.size(), 1).mac, keyed.mac);  // same key under select 0
  // The third entry is all zero, which shows that the foreign station is absent and that unused
  // entries are blank.
  EXPECT_EQ(netStatsEntry(f.data(), f.size(), 2).mac, MacAddress{});
}

TEST_F(SimNetworkTest, Faults) {
  sim::LocalDevice& d = *network.localDevice(0);

  // The NetStats request is answered with a presence reply instead, and bit 0x80 of byte 17 is
  // clear.
  d.faults.presenceOnly = true;
  std::vector<Reply> r = send(buildNetStatsRequest(kBroadcastMac, host));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].frame[15], kTypePresenceReply);
  EXPECT_EQ(r[0].frame[17] & 0x80, 0);
  d.faults.presenceOnly = false;

  // Only the EEPROM selector stops answering; the RAM read still works.
  d.faults.noEepromReads = true;
  EXPECT_TRUE(configBlock(0x00).empty());
  EXPECT_EQ(configBlock(0x10).size(), 1u);
  d.faults.noEepromReads = false;

  // The reply still comes, but its block starts with six zero bytes where the address would be.
  d.faults.blankBlocks = true;
  r = configBlock(0x00);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(r[0].frame.begin() + 18, r[0].frame.begin() + 24),
            std::vector<uint8_t>(6, 0));
  d.faults.blankBlocks = false;

  // The latency is reported in the reply's delayMs, not waited out inside handle.
  d.faults.latencyMs = 120;
  EXPECT_EQ(configBlock(0x00).at(0).delayMs, 120u);
  d.faults.latencyMs = 0;

  // Loss: the next two replies, then every third one counted from the start.
  d.replies = 0;
  // Trace with the count reset: replies 1 and 2 are dropped by dropNext. Reply 3 is dropped as a
  // multiple of 3, reply 6 likewise, and 4, 5 and 7 go through. Dropped replies still advance the
  // count.
  d.faults.dropNext = 2;
  d.faults.dropEvery = 3;
  std::string pattern;
  for (int i = 0; i < 7; ++i) pattern += configBlock(0x00).empty() ? 'x' : 'o';
  EXPECT_EQ(pattern, "xxxooxo");
  // Four x's in the pattern, so four replies are counted as lost.
  EXPECT_EQ(d.lost, 4u);
}

}  // namespace
}  // namespace lc::test
