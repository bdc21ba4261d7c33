// Faults of the devices and the wire, on the virtual clock: devices pulled
// from the mains in the middle of a conversation; replies lost, late,
// duplicated or from the wrong station; blank configuration blocks; and a
// receive ring overrun on one adapter while another carries the analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "monitor/stations.h"
#include "monitor_fixtures.h"
#include "protocol/keys.h"

namespace lc::test {
namespace {

using sim::Key;

// Lets a test act on every frame the program sends, after the devices saw it.
class HookWire final : public EmuWire {
 public:
  explicit HookWire(EmuWire& inner) : inner_(inner) {}
  void onFrameSent(size_t adapter, const uint8_t* frame, size_t length) override {
    inner_.onFrameSent(adapter, frame, length);
    if (afterSend) afterSend(adapter, Frame(frame, frame + length));
  }
  std::function<void(size_t, const Frame&)> afterSend;

 private:
  EmuWire& inner_;
};

Frame paramReplyFrom(const MacAddress& from, const MacAddress& to) {
  return managementFrame(to, from, {0x01, kTypeParamReply, 0x00});
}

bool isParamRequestTo(const Frame& f, const MacAddress& to) {
  return f[15] == kTypeParamRequest && std::equal(to.begin(), to.end(), f.begin());
}

class FaultsTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    hook_ = std::make_unique<HookWire>(*timed_);
    driver_.setWire(hook_.get());
  }
  void TearDown() override {
    driver_.setWire(timed_.get());
    hook_.reset();
    MonitorTest::TearDown();
  }
  const MacAddress& host() { return adapterSlots[currentAdapter].hostMac; }
  size_t paramRequestsTo(const MacAddress& to, size_t from = 0) {
    size_t n = 0;
    for (size_t i = from; i < timed_->log.size(); ++i)
      n += isParamRequestTo(timed_->log[i].frame, to);
    return n;
  }
  // The tags of the records in plc.log, oldest first.
  std::vector<std::string> logTags() {
    std::vector<std::string> tags;
    const std::string text = readText("plc.log");
    size_t line = 0;
    for (size_t at = 0; at < text.size(); ++line) {
      const size_t end = text.find('\n', at);
      if (line % 2 == 1) tags.push_back(text.substr(at, 10));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return tags;
  }
  // Every entry in use is a distinct station of the topology.
  void expectTableConsistent(int adapter = 0) {
    std::set<MacAddress> seen;
    for (const MacAddress& m : tableMacs(adapter)) {
      EXPECT_TRUE(seen.insert(m).second) << "listed twice: " << formatMac(m.data());
      EXPECT_NE(network_.device(m), nullptr) << "not a device: " << formatMac(m.data());
    }
  }
  double rateOf(const MacAddress& m, int adapter = 0) {
    for (const StationEntry& s : configRecords[adapter].stations)
      if (s.inUse && s.mac == m) return s.rate;
    return -1.0;
  }

  std::unique_ptr<HookWire> hook_;
};

TEST_F(FaultsTest, AnalysisOutlivesADeviceUnpluggedMidway) {
  const sim::Topology topology = sim::defaultTopology();
  bringUp(topology);
  timers_.startTimer(100, true, monitorTick);
  const struct {
    const char* name;
    bool local;                   // the local device unplugs, else station 1
    uint32_t after;               // frames it takes before it is gone
    bool endsByTimeout;           // no NetStats reply comes
    std::vector<size_t> rated;    // stations with a rate once the analysis ended
    std::vector<size_t> survive;  // stations left after the cycle's ageing
  } cases[] = {
      // Takes the first block read and the broadcast ParamRequest (its
      // stations still answer that one), then nothing more.
      {"local device after the first polls", true, 2, true, {}, {}},
      // Answers the broadcast ParamRequest, then is gone.
      {"station after its first answer", false, 1, false, {0, 2}, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    network_ = sim::Network(topology);
    sim::Station& gone = c.local ? network_.localDevice(0)->self : network_.stations[1];
    gone.unplugAfter = c.after;
    window_ = RecordingWindow();
    const uint32_t start = now();
    startAnalysis();

    runUntil(start + 4200);
    EXPECT_FALSE(gone.plugged);
    EXPECT_EQ(analysisTimer == kNoTimer, !c.endsByTimeout);
    runUntil(start + 9900);
    EXPECT_EQ(analysisTimer == kNoTimer, !c.endsByTimeout);
    runUntil(start + 10100);
    EXPECT_EQ(analysisTimer, kNoTimer);
    ASSERT_EQ(window_.texts.size(), 1u);  // finished once, by whichever came first
    if (c.endsByTimeout) {
      EXPECT_EQ(window_.texts[0], "Link Quality: Poor");
    }

    // Every station answered the first broadcast before anything was lost.
    EXPECT_EQ(tableMacs().size(), 3u);
    expectTableConsistent();
    for (size_t i = 0; i < 3; ++i) {
      const bool rated = std::count(c.rated.begin(), c.rated.end(), i) != 0;
      EXPECT_EQ(rateOf(station(i).mac), rated ? rateFromValue(station(i).rateValue) : 0.0) << i;
    }

    // The cycle's ageing (35.1 s) drops whoever went silent.
    runUntil(start + 35200);
    std::vector<MacAddress> survivors;
    for (size_t i : c.survive) survivors.push_back(station(i).mac);
    EXPECT_EQ(tableMacs(), survivors);
    expectTableConsistent();
    runUntil(start + 50000);  // the cycle's end, before the next case
  }
}

TEST_F(FaultsTest, RemoteKeyCountsOnlyTimelyAnswersOfItsOwnDevice) {
  bringUp(sim::defaultTopology(), 0);
  const Key tideLamp = sim::passwordKey("TideLamp");
  const Key kitchen = sim::passwordKey("KitchenPlug");

  // Another station answers first at every attempt; the device's own
  // answer to the first attempt is lost.
  hook_->afterSend = [&](size_t adapter, const Frame& f) {
    if (isParamRequestTo(f, station(0).mac))
      driver_.receive(adapter, paramReplyFrom(station(1).mac, host()));
  };
  station(0).dropNext = 1;
  EXPECT_EQ(setRemoteKey(kitchen.data(), tideLamp.data(), station(0).mac), 1);
  EXPECT_EQ(paramRequestsTo(station(0).mac), 2u);
  hook_->afterSend = nullptr;

  // Answers that come after their window (1.6 s late: after all three
  // attempts) fail the device, and do not count for the next device,
  // which stays silent itself.
  station(0).latencyMs = 1600;
  station(2).dropNext = 3;
  EXPECT_EQ(setRemoteKey(kitchen.data(), tideLamp.data(), station(0).mac), 0);
  EXPECT_EQ(setRemoteKey(sim::passwordKey("StudyOutlet").data(), tideLamp.data(), station(2).mac),
            0);
  EXPECT_EQ(station(0).answers, 5u);  // 2 above, 3 here; all arrived during the second device
}

TEST_F(FaultsTest, ProbeIgnoresAnswersThatWereWaitingBeforeItAsked) {
  // The stations answer 150 ms late; the monitor's broadcast ParamRequest
  // goes out at 0.1 s, and the search starts before the next tick took the
  // answers: they wait in the ring when the search begins.
  bringUp(sim::defaultTopology(), 0);
  for (sim::Station& s : network_.stations) s.latencyMs = 150;
  startMonitor();
  runUntil(150);
  clock_.advance(200);

  Key temporary{};
  ASSERT_EQ(makeRandomKey(temporary.data()), 1);
  MacAddress found{};
  EXPECT_EQ(probeDevicePassword(sim::passwordKey("GarageBridge").data(), temporary.data(), found),
            1);
  EXPECT_EQ(found, station(1).mac) << formatMac(found.data());
}

TEST_F(FaultsTest, DuplicatedRepliesCountOnce) {
  const sim::Topology topology = sim::defaultTopology();
  bringUp(topology);
  network_.localDevice(0)->faults.duplicateReplies = true;
  mirrorLocalEeprom();
  startMonitor();
  runUntil(4200);
  EXPECT_EQ(analysisTimer, kNoTimer);
  EXPECT_EQ(tableMacs().size(), 3u);
  expectTableConsistent();
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(rateOf(station(i).mac), rateFromValue(station(i).rateValue));
  // The second copy of the NetStats reply shows the same figures again; the
  // time-out never fires afterwards.
  ASSERT_EQ(window_.positions.size(), 2u);
  EXPECT_EQ(window_.positions[0], window_.positions[1]);
  EXPECT_EQ(window_.texts[0], window_.texts[1]);
  runUntil(11000);
  EXPECT_EQ(window_.positions.size(), 2u);

  // A read-back ends at its first matching reply; the copy left in the ring
  // reaches the mirror later with the same bytes.
  const Key network = sim::passwordKey("NewNetwork9");
  const size_t from = timed_->log.size();
  EXPECT_EQ(setKey(0, host(), kBroadcastMac, 1, network.data(), 1, true, false), 1);
  EXPECT_EQ(sentOfType(kTypeConfigBlockMsg, from).size(), 1u);
  runUntil(now() + 200);
  EXPECT_EQ(0, std::memcmp(lastConfigBlock, localDevice().eeprom.data(), kConfigBlockSize));
  EXPECT_FALSE(exists("plc.log"));
}

TEST_F(FaultsTest, BlankBlocksAreLoggedAndTheFlowsGoOn) {
  bringUp(sim::defaultTopology());
  network_.localDevice(0)->faults.blankBlocks = true;
  mirrorLocalEeprom();
  uint8_t before[kConfigBlockSize];
  std::memcpy(before, lastConfigBlock, sizeof before);
  startMonitor();
  runUntil(8200);  // EEPROM reads at 0.1 s and 6.1 s, RAM read at 8.1 s
  const std::vector<std::string> blanks{"**EEPROM**", "**EEPROM**", "** RAM  **"};
  EXPECT_EQ(logTags(), blanks);
  EXPECT_EQ(0, std::memcmp(lastConfigBlock, before, sizeof before));
  EXPECT_EQ(tableMacs().size(), 3u);
  EXPECT_GT(rateOf(station(0).mac), 0.0);

  // Set Local: the device takes the key; the read-back never matches a
  // blank block and logs each reply; the mirror keeps the device's address.
  const Key network = sim::passwordKey("NewNetwork9");
  EXPECT_EQ(setKey(0, host(), kBroadcastMac, 1, network.data(), 1, true, false), 1);
  EXPECT_EQ(localDevice().key(1), network);
  std::vector<std::string> tags = blanks;
  tags.insert(tags.end(), 3, "**SETNEK**");
  EXPECT_EQ(logTags(), tags);
  EXPECT_EQ(0, std::memcmp(lastConfigBlock, before, 6));
  EXPECT_EQ(0, std::memcmp(lastConfigBlock + 15, network.data(), network.size()));
  EXPECT_EQ(busy, 0);
}

TEST_F(FaultsTest, OverrunRingOnOneAdapterLeavesTheOtherWorking) {
  // Adapter 0 leads the driver's list, so every poll looks at it first; the
  // analysis runs on adapter 1.
  sim::Topology topology = sim::defaultTopology();
  const MacAddress floodHost{0x02, 0x6C, 0x63, 0x00, 0x00, 0x02};
  topology.adapters.insert(
      topology.adapters.begin(),
      {"sim-flood", floodHost,
       sim::makeStation({0x02, 0x6C, 0x63, 0x10, 0x00, 0x02}, "FloodUnit02", "OtherNet")});
  bringUp(topology);
  currentAdapter = 1;

  // Each frame the program sends on adapter 1 brings 600 junk frames on
  // adapter 0: more than its ring holds, every time.
  bool flooding = true;
  const Frame junk = managementFrame(kBroadcastMac, mac(0x77), {0x01, 0x55, 0x00});
  hook_->afterSend = [&](size_t adapter, const Frame&) {
    if (adapter == 1 && flooding)
      for (int i = 0; i < 600; ++i) driver_.receive(0, junk);
  };
  startMonitor();
  runUntil(4200);
  EXPECT_GT(driver_.adapter(0).dropped, 0u);
  EXPECT_EQ(analysisTimer, kNoTimer);
  EXPECT_EQ(tableMacs(1).size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(rateOf(station(i).mac, 1), rateFromValue(station(i).rateValue));

  // Once drained, adapter 0 takes frames again: a ParamReply arriving there
  // is recorded in the current adapter's table.
  flooding = false;
  runUntil(4400);
  const uint64_t dropped = driver_.adapter(0).dropped;
  const MacAddress late = mac(0x66, 0x00);
  driver_.receive(0, paramReplyFrom(late, floodHost));
  runUntil(4500);
  EXPECT_EQ(tableMacs(1).size(), 4u);
  EXPECT_EQ(tableMacs(1).back(), late);
  EXPECT_EQ(driver_.adapter(0).dropped, dropped);
}

}  // namespace
}  // namespace lc::test
