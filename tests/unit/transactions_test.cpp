// The key transactions against the emulated network, checked on the
// emulated devices' own state as well as on what the program keeps.
#include <gtest/gtest.h>

#include <array>

#include "monitor_fixtures.h"
#include "protocol/keys.h"

namespace lc::test {
namespace {

using sim::Key;

Key keyOf(const char* password) {
  return sim::passwordKey(password);
}
// Copy of the program's 50-byte lastConfigBlock, so it can be compared with an emulated device's
// EEPROM array.
std::array<uint8_t, 50> mirror() {
  std::array<uint8_t, 50> m;
  std::memcpy(m.data(), lastConfigBlock, m.size());
  return m;
}

class TransactionsTest : public MonitorTest {
 protected:
  // The local device and three stations on "TideLamp", plus `extra`.
  void bringUpNetwork(int configBlockValid, std::vector<sim::Station> extra = {}) {
    sim::Topology t = sim::defaultTopology();
    for (auto& s : extra) t.stations.push_back(std::move(s));
    bringUp(t, configBlockValid);
  }
  const MacAddress& host() { return adapterSlots[0].hostMac; }
  // Virtual milliseconds `run` takes.
  template <typename F>
  uint32_t elapsed(F run) {
    // Unsigned subtraction gives the right span even if the virtual clock wraps past 2^32 between
    // the two reads.
    const uint32_t before = now();
    run();
    return now() - before;
  }
  // Unlike the log test's splitter, lines here lose their newline, and trailing text with no
  // newline is dropped.
  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::string text = readText("plc.log"), line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    return lines;
  }

  const Key network = keyOf("NewNetwork9");
};

TEST_F(TransactionsTest, SetLocalKeepsTheNetworkKeyInEeprom) {
  bringUpNetwork(1);
  mirrorLocalEeprom();
  int result = 0;
  const uint32_t took = elapsed(
      [&] { result = setKey(0, host(), kBroadcastMac, 1, network.data(), 1, true, false); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(busy, 0);

  const sim::Station& local = localDevice();
  EXPECT_EQ(local.key(1), network);
  EXPECT_EQ(local.eeprom, local.ram);
  // Byte 23 gains the 0x40 bit and byte 25 takes the sixth argument of setKey, as
  // WhenTheReadBackRuns checks with 7.
  EXPECT_EQ(local.eeprom[23], 0x40);
  EXPECT_EQ(local.eeprom[25], 1);
  EXPECT_EQ(mirror(), local.eeprom);
  // One read, matched at once; nothing logged.
  EXPECT_EQ(sentOfType(kTypeConfigBlockMsg).size(), 1u);
  // 100 to 200 ms is one read-back after its wait; three unmatched reads take 1600 to 1700 ms
  // below.
  EXPECT_GE(took, 100u);
  EXPECT_LT(took, 200u);
  EXPECT_FALSE(exists("plc.log"));
}

TEST_F(TransactionsTest, ReadBackThatNeverMatchesLogsEachReply) {
  bringUpNetwork(1);  // the mirror was never read: all zero, never matches
  const uint32_t took =
      elapsed([&] { setKey(0, host(), kBroadcastMac, 1, network.data(), 1, true, false); });
  EXPECT_EQ(sentOfType(kTypeConfigBlockMsg).size(), 3u);
  EXPECT_GE(took, 1600u);
  EXPECT_LT(took, 1700u);
  const std::vector<std::string> lines = logLines();
  // Three attempts, each logged as a time line and a tagged line, numbered from Retry=0.
  ASSERT_EQ(lines.size(), 6u);
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_EQ(lines[static_cast<size_t>(2 * attempt + 1)].substr(0, 17),
              "**SETNEK**Retry=" + std::to_string(attempt));
  EXPECT_EQ(localDevice().key(1), network);  // the device took the key all the same
}

TEST_F(TransactionsTest, WhenTheReadBackRuns) {
  struct Case {
    const char* name;
    int valid;
    uint8_t select;
    bool remote;
    size_t reads;
    bool mirrorsKey;
  } cases[] = {
      {"local network key", 1, 1, false, 1, true},
      {"block never reported", 0, 1, false, 0, true},
      {"key select 0", 1, 0, false, 0, false},
      {"remote device", 1, 1, true, 0, false},
  };
  bringUpNetwork(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapterSlots[0].configBlockValid = c.valid;
    mirrorLocalEeprom();
    const std::array<uint8_t, 50> before = mirror();
    // Only frames sent from here on belong to this case, so earlier cases' reads are not counted.
    const size_t from = timed_->log.size();
    const MacAddress to = c.remote ? station(0).mac : kBroadcastMac;
    const uint32_t took =
        elapsed([&] { setKey(0, host(), to, c.select, network.data(), 7, true, false); });
    size_t reads = 0;
    for (size_t i = from; i < timed_->log.size(); ++i)
      reads += timed_->log[i].frame[15] == kTypeConfigBlockMsg;
    EXPECT_EQ(reads, c.reads);
    if (c.reads == 0) {
      EXPECT_LT(took, 100u);  // no wait before a read-back
    }
    // Bytes 14-22 only for a network key to the local device; 23 and 25
    // whenever the write was not transient.
    std::array<uint8_t, 50> expected = before;
    if (c.mirrorsKey) {
      expected[14] = c.select;
      std::copy(network.begin(), network.end(), expected.begin() + 15);
    }
    expected[23] |= 0x40;
    expected[25] = 7;
    EXPECT_EQ(mirror(), expected);
  }
  EXPECT_FALSE(exists("plc.log"));
}

TEST_F(TransactionsTest, ProbeFindsTheOwnerOfADevicePassword) {
  bringUpNetwork(0);
  const Key stationKeys[] = {station(0).key(0), station(1).key(0), station(2).key(0)};
  const Key original = localDevice().key(0);
  Key temporary{};
  // makeRandomKey returns 1 on success; the key it fills is set into the local device as key 1
  // during the probe.
  ASSERT_EQ(makeRandomKey(temporary.data()), 1);

  MacAddress found{};
  // The probe loads the probed key as local key 0, so the answering station's MAC comes back and
  // the other stations' keys are left unchanged.
  EXPECT_EQ(probeDevicePassword(keyOf("GarageBridge").data(), temporary.data(), found), 1);
  EXPECT_EQ(found, station(1).mac);
  // The local device answered too, first, and was passed over.
  EXPECT_EQ(localDevice().key(0), keyOf("GarageBridge"));
  EXPECT_EQ(localDevice().key(1), temporary);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(station(i).key(0), stationKeys[i]);

  // A password that no device owns: three silent attempts.
  found = {};
  uint32_t took = elapsed([&] {
    EXPECT_EQ(probeDevicePassword(keyOf("NobodysPass").data(), temporary.data(), found), 0);
  });
  EXPECT_EQ(found, MacAddress{});
  // At least 1500 ms: every attempt waits its full time when no reply comes.
  EXPECT_GE(took, 1500u);

  // restoreLocalKeys puts key0 and the network key back, in RAM and EEPROM.
  EXPECT_EQ(restoreLocalKeys(original.data(), keyOf("TideLamp").data()), 1);
  EXPECT_EQ(localDevice().key(0), original);
  EXPECT_EQ(localDevice().key(1), keyOf("TideLamp"));
  EXPECT_EQ(localDevice().eeprom, localDevice().ram);
}

TEST_F(TransactionsTest, RemoteKeyBringsAStationIntoTheNetwork) {
  sim::Station outsider = sim::makeStation(mac(0x44, 0x00), "AtticPlug-44", "OtherNet");
  bringUpNetwork(0, {outsider});
  const Key original = localDevice().key(0);
  const Key tideLamp = keyOf("TideLamp");

  // The station is reached under the key of its own device password and gets the network key in
  // both RAM and EEPROM, keeping its key 0.
  EXPECT_EQ(setRemoteKey(keyOf("AtticPlug-44").data(), tideLamp.data(), outsider.mac), 1);
  sim::Station& attic = *network_.device(outsider.mac);
  EXPECT_EQ(attic.key(1), tideLamp);
  EXPECT_EQ(attic.eeprom, attic.ram);
  EXPECT_EQ(attic.key(0), keyOf("AtticPlug-44"));
  // The local device's keys are put back before the monitor runs, so it analyses the network under
  // its own key 0.
  restoreLocalKeys(original.data(), tideLamp.data());
  EXPECT_EQ(localDevice().key(0), original);

  timers_.startTimer(100, true, monitorTick);
  startAnalysis();
  // With the 100 ms tick, 4200 virtual ms are enough for the table to list all four stations: the
  // three of the default topology and the one just joined.
  runUntil(now() + 4200);
  EXPECT_EQ(tableMacs().size(), 4u);
  EXPECT_NE(std::find(tableMacs().begin(), tableMacs().end(), outsider.mac), tableMacs().end())
      << network_.report();

  // Gone from the mains: three silent attempts.
  network_.unplug(outsider.mac);
  const uint32_t took = elapsed([&] {
    EXPECT_EQ(setRemoteKey(keyOf("AtticPlug-44").data(), tideLamp.data(), outsider.mac), 0);
  });
  EXPECT_GE(took, 1500u);
}

// The mirror is written only for a non-blank block from EEPROM while configBlockValid is 1, or
// from RAM while it is 0. A blank block (first six bytes 0x33) is logged for source 1 or 2 only,
// and a block is never both copied and logged.
TEST_F(TransactionsTest, ConfigBlockRepliesReachTheMirrorOrTheLog) {
  struct Case {
    const char* name;
    bool blank;
    uint8_t source;
    int valid;
    bool copied;
    const char* tag;  // of the record logged, or nullptr
  } cases[] = {
      {"blank from EEPROM", true, 1, 1, false, "**EEPROM**"},
      {"blank from RAM", true, 2, 0, false, "** RAM  **"},
      {"blank, other source", true, 3, 0, false, nullptr},
      {"EEPROM, valid", false, 1, 1, true, nullptr},
      {"RAM, valid", false, 2, 1, false, nullptr},
      {"RAM, not valid", false, 2, 0, true, nullptr},
      {"EEPROM, not valid", false, 1, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("plc.log");
    resetTransactionState();
    adapterSlots[0].configBlockValid = c.valid;
    Frame reply = managementFrame(mac(0x0A), mac(0x50, 0x00),
                                  {0x01, kTypeConfigBlockMsg, 0x33, c.source}, 68);
    // Each frame offset holds its own index, so block byte 30 (offset 48) reads 48 once copied.
    for (size_t i = 18; i < 68; ++i) reply[i] = static_cast<uint8_t>(i);
    if (c.blank) std::fill(reply.begin() + 18, reply.begin() + 24, 0x33);
    EXPECT_EQ(handleConfigBlockReply(reply.data()), 1);
    // resetTransactionState leaves the mirror at 0, so 0 here shows nothing was copied.
    EXPECT_EQ(mirror()[30], c.copied ? 48 : 0);
    if (c.tag == nullptr) {
      EXPECT_FALSE(exists("plc.log"));
    } else {
      ASSERT_EQ(logLines().size(), 2u);
      EXPECT_EQ(logLines()[1].substr(0, 10), c.tag);
    }
  }
}

}  // namespace
}  // namespace lc::test
