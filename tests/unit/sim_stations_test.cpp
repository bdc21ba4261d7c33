// The emulated network's keys: key entries on the local device, requests
// relayed to the stations it reaches, unplugging, the built-in network.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "fixtures.h"
#include "protocol/frames.h"
#include "protocol/keys.h"
#include "sim/network.h"

namespace lc::test {
namespace {

using sim::Key;
using sim::Reply;

// The local device uses "LOCALPW1". `near` uses the default network, so it shares key select 1
// with the local device. `far` is on "OtherNet" with the device password "FARPW001", so it shares
// nothing until the local device's key0 is set to match it.
class SimStationsTest : public ::testing::Test {
 protected:
  SimStationsTest() {
    network.setLocalDevice(0, sim::makeStation(local, "LOCALPW1"));
    network.stations = {sim::makeStation(near, "NEARPW01"),
                        sim::makeStation(far, "FARPW001", "OtherNet")};
  }
  template <size_t N>
  std::vector<Reply> send(const std::array<uint8_t, N>& frame) {
    return network.handle(0, frame.data(), frame.size());
  }
  std::vector<Reply> setKey(const MacAddress& dst, uint8_t select, const Key& key,
                            std::optional<std::array<uint8_t, 3>> options = std::nullopt) {
    // Without options the frame carries no option bytes (a null pointer), so whatever option bytes
    // RAM already holds stay in force.
    return send(buildSetKey(dst, host, select, key.data(), options ? options->data() : nullptr));
  }
  // The senders of the replies, each addressed to the host.
  std::vector<MacAddress> senders(const std::vector<Reply>& replies) {
    std::vector<MacAddress> out;
    for (const Reply& r : replies) {
      const FrameReader f(r.frame.data(), r.frame.size());
      EXPECT_EQ(f.mac(0), host);
      out.push_back(f.mac(6));
    }
    return out;
  }
  // The local device's own station record, holding its keys, RAM and EEPROM blocks.
  sim::Station& self() { return network.localDevice(0)->self; }

  sim::Network network;
  const MacAddress host = mac(0x0A);
  const MacAddress local = mac(0x50, 0x00);
  const MacAddress near = mac(0x61, 0x00);
  const MacAddress far = mac(0x62, 0x00);
  const Key keyA = sim::passwordKey("KeyNumberA");
  const Key keyB = sim::passwordKey("KeyNumberB");
};

TEST_F(SimStationsTest, KeyEntriesGoToRamAndToEepromUnlessTransient) {
  const sim::Block eepromBefore = self().eeprom;
  // Transient: RAM only.
  EXPECT_TRUE(setKey(kBroadcastMac, 0, keyA, std::array<uint8_t, 3>{0x40, 0x01, 0x00}).empty());
  EXPECT_EQ(self().key(0), keyA);
  EXPECT_EQ(self().eeprom, eepromBefore);
  // Still transient: the option byte in RAM keeps its bit.
  setKey(local, 1, keyB);
  EXPECT_EQ(self().key(1), keyB);
  EXPECT_EQ(self().eeprom, eepromBefore);
  // Options clear the bit: everything in RAM reaches EEPROM.
  const auto options =
      buildLocalOptions(kBroadcastMac, host, std::array<uint8_t, 3>{0x40, 0x00, 0x01}.data());
  // With the transient bit cleared, the whole RAM block, including both earlier keys, is copied to
  // EEPROM. Block offsets 23 and 25 then hold the new first and third option bytes.
  send(options);
  EXPECT_EQ(self().eeprom, self().ram);
  EXPECT_EQ(self().eeprom[23], 0x40);
  EXPECT_EQ(self().eeprom[25], 0x01);
  // Other key selects are not kept; a frame for a stranger is not taken.
  const sim::Block ram = self().ram;
  // Select 2 is neither key slot, so it is dropped; the next frame is addressed to an unknown
  // station. RAM must be unchanged after both.
  setKey(kBroadcastMac, 2, keyA);
  setKey(mac(0x99, 0x00), 1, keyA);
  EXPECT_EQ(self().ram, ram);
}

TEST_F(SimStationsTest, ParamRequestsReachStationsUnderEitherKey) {
  // Replies come in the order local device, then reached stations. `near` answers through the
  // shared network key; `far` stays silent.
  EXPECT_EQ(senders(send(buildParamRequest(kBroadcastMac, host))),
            (std::vector<MacAddress>{local, near}));
  EXPECT_EQ(senders(send(buildParamRequest(local, host))), std::vector<MacAddress>{local});
  EXPECT_EQ(senders(send(buildParamRequest(near, host))), std::vector<MacAddress>{near});
  // Even when addressed directly, an unreachable station gives no reply.
  EXPECT_TRUE(send(buildParamRequest(far, host)).empty());

  // Under key select 0 alone: the owner of the device key answers.
  setKey(kBroadcastMac, 0, sim::passwordKey("FARPW001"), std::array<uint8_t, 3>{0x40, 0x01, 0});
  setKey(kBroadcastMac, 1, keyA);
  EXPECT_EQ(senders(send(buildParamRequest(kBroadcastMac, host))),
            (std::vector<MacAddress>{local, far}));
}

TEST_F(SimStationsTest, RelayedSetKeyIsTakenOnlyThroughTheDeviceKey) {
  // Reached under key select 1 only: refused.
  setKey(near, 1, keyA);
  // Reaching `near` only through the network key does not let the frame change it: its key1 is
  // still the default network key.
  EXPECT_EQ(network.stations[0].key(1), sim::passwordKey("TideLamp"));
  // Reached under key select 0: kept in RAM and EEPROM.
  setKey(kBroadcastMac, 0, sim::passwordKey("FARPW001"), std::array<uint8_t, 3>{0x40, 0x01, 0});
  // `far` is reached through the device key, so it takes the new key1 silently. It stores it in
  // both RAM and EEPROM, and its key0 stays unchanged.
  EXPECT_TRUE(setKey(far, 1, keyA).empty());
  const sim::Station& f = network.stations[1];
  EXPECT_EQ(f.key(1), keyA);
  EXPECT_EQ(f.eeprom, f.ram);
  EXPECT_EQ(f.key(0), sim::passwordKey("FARPW001"));
}

TEST_F(SimStationsTest, UnpluggedDevicesAnswerNothingAndComeBackFromEeprom) {
  sim::Station& n = network.stations[0];
  n.ram[30] = 0x11;  // unsaved change, lost with the power
  // unplug returns true for a known address and false for an unknown one (see the last line of
  // this test).
  ASSERT_TRUE(network.unplug(near));
  EXPECT_EQ(senders(send(buildParamRequest(kBroadcastMac, host))), std::vector<MacAddress>{local});
  const auto stats = send(buildNetStatsRequest(kBroadcastMac, host));
  ASSERT_EQ(stats.size(), 1u);
  // An unplugged station is also left out of NetStats, so the first entry is blank.
  EXPECT_EQ(netStatsEntry(stats[0].frame.data(), 204, 0).mac, MacAddress{});
  ASSERT_TRUE(network.replug(near));
  // Replugging reloads RAM from EEPROM, discarding the 0x11 set above.
  EXPECT_EQ(n.ram, n.eeprom);
  EXPECT_EQ(senders(send(buildParamRequest(near, host))), std::vector<MacAddress>{near});

  network.unplug(local);
  // With the local device unplugged, nothing answers at all, not even the stations it would reach.
  EXPECT_TRUE(send(buildParamRequest(kBroadcastMac, host)).empty());
  EXPECT_FALSE(network.unplug(mac(0x99, 0x00)));
}

TEST_F(SimStationsTest, StationLatencyAndLossAddToTheLocalDevice) {
  network.localDevice(0)->faults.latencyMs = 5;
  network.stations[0].latencyMs = 20;
  std::vector<Reply> r = send(buildParamRequest(kBroadcastMac, host));
  ASSERT_EQ(r.size(), 2u);
  // The local device's own reply carries only its 5 ms. A station's reply adds its own 20 ms to
  // that, giving 25.
  EXPECT_EQ(r[0].delayMs, 5u);
  EXPECT_EQ(r[1].delayMs, 25u);
  // A station's dropNext of 1 loses only its next reply; the request after it is answered again.
  network.stations[0].dropNext = 1;
  EXPECT_EQ(senders(send(buildParamRequest(near, host))), std::vector<MacAddress>{});
  EXPECT_EQ(senders(send(buildParamRequest(near, host))), std::vector<MacAddress>{near});
}

TEST_F(SimStationsTest, ReportShowsEveryDevicesKeysAndBlocks) {
  setKey(kBroadcastMac, 1, keyA);
  // Two lowercase hex digits per byte; the three-byte buffer leaves room for snprintf's
  // terminating NUL.
  auto hex = [](const uint8_t* bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(two, sizeof two, "%.2x", bytes[i]);
      out += two;
    }
    return out;
  };
  const sim::Station& l = self();
  const sim::Station& f = network.stations[1];
  // One line per device. The local device comes first with its adapter index, then the stations in
  // table order. Each line shows the address, the plugged flag, both 8-byte keys and both 50-byte
  // blocks in hex. Near's line is built from formatDevice and far's is spelled out, so both forms
  // must agree.
  EXPECT_EQ(network.report(),
            "local 0 00:00:00:00:00:50 plugged=1 key0=" + hex(l.key(0).data(), 8) +
                " key1=" + hex(keyA.data(), 8) + " ram=" + hex(l.ram.data(), 50) +
                " eeprom=" + hex(l.eeprom.data(), 50) + "\n" + "station " +
                sim::formatDevice(network.stations[0]) + "\n" +
                "station 00:00:00:00:00:62 plugged=1 key0=" + hex(f.key(0).data(), 8) +
                " key1=" + hex(f.key(1).data(), 8) + " ram=" + hex(f.ram.data(), 50) +
                " eeprom=" + hex(f.eeprom.data(), 50) + "\n");
}

TEST(SimDefaultTopology, OneAdapterThreeStationsOnTheDefaultPassword) {
  const sim::Topology t = sim::defaultTopology();
  ASSERT_EQ(t.adapters.size(), 1u);
  EXPECT_EQ(t.adapters[0].name, "sim0");
  ASSERT_TRUE(t.adapters[0].localDevice);
  ASSERT_EQ(t.stations.size(), 3u);
  std::vector<sim::Station> devices = t.stations;
  devices.push_back(*t.adapters[0].localDevice);
  std::set<uint16_t> rates;
  std::set<std::string> passwords;
  for (const sim::Station& s : devices) {
    SCOPED_TRACE(s.devicePassword);
    // Every one of the four devices must pass password validation, use a key0 derived from its own
    // password and a key1 from "TideLamp".
    EXPECT_EQ(validatePassword(s.devicePassword.data(), s.devicePassword.size()), 1);
    EXPECT_EQ(s.key(0), sim::passwordKey(s.devicePassword));
    EXPECT_EQ(s.key(1), sim::passwordKey("TideLamp"));
    passwords.insert(s.devicePassword);
  }
  // Only the three stations' rate values are collected; the local device is left out.
  for (const sim::Station& s : t.stations) rates.insert(s.rateValue);
  EXPECT_EQ(passwords.size(), 4u);
  EXPECT_EQ(rates.size(), 3u);
  // The local device reaches all three.
  sim::Network network(t);
  const std::array<uint8_t, 18> request = buildParamRequest(kBroadcastMac, t.adapters[0].hostMac);
  // Four replies: the local device plus all three stations.
  EXPECT_EQ(network.handle(0, request.data(), request.size()).size(), 4u);
}

}  // namespace
}  // namespace lc::test
