// The monitor's tick, schedule and analysis on the virtual clock.
#include <gtest/gtest.h>

#include "monitor/stations.h"
#include "monitor_fixtures.h"
#include "platform/forwarding_netpkt.h"

namespace lc::test {
namespace {

// One device with three stations that answer everything.
sim::Topology watchedNetwork() {
  sim::Topology t;
  t.adapters.push_back({"eth0", mac(0x0A), sim::makeStation(mac(0x50, 0x00), "DEVPASS1")});
  for (uint8_t i = 1; i <= 3; ++i)
    t.stations.push_back(
        sim::makeStation(mac(static_cast<uint8_t>(0x60 + i), 0x00), "STATION" + std::to_string(i)));
  return t;
}

sim::Topology noDevice() {
  sim::Topology t;
  t.adapters.push_back({"eth0", mac(0x0A), std::nullopt});
  return t;
}

// "<ms> <what> <destination's last byte>" for each frame sent.
std::vector<std::string> describe(const std::vector<TimedWire::Sent>& sent) {
  std::vector<std::string> out;
  for (const auto& s : sent) {
    std::string what;
    switch (s.frame[15]) {
      case kTypeConfigBlockMsg:
        what = s.frame[17] == 0x10 ? "config-ram" : "config-eeprom";
        break;
      case kTypeParamRequest:
        what = "param";
        break;
      case kTypeNetStats:
        what = "netstats";
        break;
      default:
        what = "other";
    }
    char line[64];
    std::snprintf(line, sizeof line, "%u %s %02x", s.at, what.c_str(), s.frame[5]);
    out.emplace_back(line);
  }
  return out;
}

class MonitorScheduleTest : public MonitorTest {};

TEST_F(MonitorScheduleTest, AnalysisTimelineEndsByTheNetStatsReply) {
  bringUp(watchedNetwork());
  window_.scanOpen = true;
  startMonitor();
  const TimerId timeout = analysisTimer;

  runUntil(4100);
  EXPECT_EQ(describe(timed_->log),
            (std::vector<std::string>{"100 config-eeprom ff", "100 param ff",  //
                                      "2100 param 61", "2100 param 62", "2100 param 63",
                                      "4100 netstats ff"}));
  EXPECT_TRUE(timers_.isActive(timeout));
  EXPECT_TRUE(window_.texts.empty());

  runUntil(4200);  // the tick that drains the reply
  EXPECT_FALSE(timers_.isActive(timeout));
  EXPECT_EQ(analysisTimer, kNoTimer);
  EXPECT_EQ(progressAnimating, 0);
  EXPECT_EQ(window_.deviceSteps, 42);
  EXPECT_EQ(window_.scanSteps, 42);
  EXPECT_EQ(window_.texts, std::vector<std::string>{"Link Quality: Excellent"});
  EXPECT_EQ(window_.scanEnds, std::vector<int>{0});
  EXPECT_EQ(tableMacs().size(), 3u);

  runUntil(20000);  // the time-out never fires afterwards
  EXPECT_EQ(window_.texts.size(), 1u);
}

// The times of the broadcast ParamRequests and of the ageing steps over
// the first 110 s after the monitor starts.
class MonitorCycleTest : public MonitorTest {
 protected:
  void runCycles(const sim::Topology& topology) {
    bringUp(topology);
    startMonitor();
    while (now() < 110000) {
      runUntil(now() + 100);
      if (secondCount == 0 && tickCount == 0) ageings.push_back(now());
    }
    for (const auto& s : sentOfType(kTypeParamRequest))
      if (s.frame[0] == 0xFF) broadcasts.push_back(s.at);
  }
  std::vector<uint32_t> broadcasts;
  std::vector<uint32_t> ageings;
};

TEST_F(MonitorCycleTest, FiftySecondsWithADevice) {
  runCycles(watchedNetwork());
  EXPECT_EQ(broadcasts, (std::vector<uint32_t>{100, 25100, 50100, 75100, 100100}));
  EXPECT_EQ(ageings, (std::vector<uint32_t>{35100, 85100}));
}

TEST_F(MonitorCycleTest, SixtySecondsWithoutOnlyAgeing) {
  runCycles(noDevice());
  EXPECT_TRUE(broadcasts.empty());
  EXPECT_EQ(ageings, (std::vector<uint32_t>{45000, 105000}));
}

TEST_F(MonitorScheduleTest, WithoutADeviceTheAnalysisEndsByTheTimeOut) {
  bringUp(noDevice());
  startMonitor();
  runUntil(9999);
  EXPECT_TRUE(window_.texts.empty());
  runUntil(10000);
  EXPECT_EQ(window_.positions, std::vector<int>{3});
  EXPECT_EQ(window_.texts, std::vector<std::string>{"Link Quality: Poor"});
  EXPECT_EQ(analysisTimer, kNoTimer);
  EXPECT_TRUE(timed_->log.empty());
}

// Selector 0x00 reads the EEPROM copy, 0x10 the RAM copy.
TEST_F(MonitorScheduleTest, ConfigBlockReadsWithoutAValidBlock) {
  bringUp(watchedNetwork(), 0);
  startMonitor();
  runUntil(9000);
  EXPECT_EQ(describe(sentOfType(kTypeConfigBlockMsg)),
            (std::vector<std::string>{"100 config-ram ff", "8100 config-ram ff"}));
}

TEST_F(MonitorScheduleTest, ConfigBlockReadsWithAValidBlock) {
  bringUp(watchedNetwork(), 1);
  startMonitor();
  runUntil(9000);
  EXPECT_EQ(describe(sentOfType(kTypeConfigBlockMsg)),
            (std::vector<std::string>{"100 config-eeprom ff", "6100 config-eeprom ff",
                                      "8100 config-ram ff"}));
}

TEST_F(MonitorScheduleTest, BusyFreezesTheCountersAndTheScheduleResumes) {
  bringUp(watchedNetwork());
  startMonitor();
  runUntil(1050);
  const int32_t ticks = tickCount;
  const int32_t seconds = secondCount;
  const size_t sent = timed_->log.size();

  busy = 1;
  runUntil(4050);
  EXPECT_EQ(tickCount, ticks);
  EXPECT_EQ(secondCount, seconds);
  EXPECT_EQ(timed_->log.size(), sent);

  busy = 0;
  runUntil(7200);
  // Step 18 came three seconds late, and step 21 two seconds after it.
  std::vector<std::string> after = describe(std::vector<TimedWire::Sent>(
      timed_->log.begin() + static_cast<long>(sent), timed_->log.end()));
  EXPECT_EQ(after, (std::vector<std::string>{"5100 param 61", "5100 param 62", "5100 param 63",
                                             "7100 netstats ff"}));
}

TEST_F(MonitorScheduleTest, ASecondAnalysisLeavesOneTimeOutThatFiresOnce) {
  bringUp(noDevice());
  startMonitor();
  runUntil(4000);
  startAnalysis();
  EXPECT_EQ(timers_.activeCount(), 2u);  // the tick and one time-out

  runUntil(13999);
  EXPECT_TRUE(window_.texts.empty());
  runUntil(14000);
  EXPECT_EQ(window_.texts.size(), 1u);
  runUntil(40000);
  EXPECT_EQ(window_.texts.size(), 1u);
  EXPECT_EQ(timers_.activeCount(), 1u);
}

TEST_F(MonitorScheduleTest, ParamReplyOnAnotherAdapterGoesToTheCurrentTable) {
  sim::Topology t = noDevice();
  t.adapters.push_back({"eth1", mac(0x0B), std::nullopt});
  bringUp(t);
  const MacAddress stranger = mac(0x77, 0x00);
  driver_.receive(1, managementFrame(mac(0x0B), stranger, {0x01, kTypeParamReply, 0x00}));
  monitorTick();
  EXPECT_EQ(tableMacs(0), std::vector<MacAddress>{stranger});
  EXPECT_TRUE(tableMacs(1).empty());
}

// A driver whose adapter 0 receives a new ParamReply every time the program
// looks at a read: the rings never run dry.
class FloodingNetpkt final : public ForwardingNetpkt {
 public:
  // Each frame that arrives costs `msPerFrame` of the clock.
  FloodingNetpkt(EmuNetpkt& inner, Frame flood, VirtualClock& clock, uint32_t msPerFrame = 0)
      : ForwardingNetpkt(inner),
        emu_(inner),
        flood_(std::move(flood)),
        clock_(clock),
        msPerFrame_(msPerFrame) {}
  void pollRead(NetHandle a, uint32_t s, PacketRecord& r) override {
    emu_.receive(0, flood_);
    clock_.advance(msPerFrame_);
    emu_.pollRead(a, s, r);
  }
  // Frames arrive at every poll, so the program must poll slot by slot.
  uint64_t completionCount(NetHandle) override { return kCompletionsUnknown; }

 private:
  EmuNetpkt& emu_;
  Frame flood_;
  VirtualClock& clock_;
  uint32_t msPerFrame_;
};

TEST_F(MonitorScheduleTest, TickUnderAFloodReturns) {
  bringUp(noDevice());
  const MacAddress flooder = mac(0x66, 0x00);
  const Frame reply = managementFrame(mac(0x0A), flooder, {0x01, kTypeParamReply});
  auto seen = [] { return configRecords[0].stations[0].seenCount; };

  // Cheap frames: two ticks, each stopped by the frame count. The first
  // frame makes the entry, every later one counts as a sighting.
  FloodingNetpkt flooding(driver_, reply, clock_);
  setNetpkt(&flooding);
  monitorTick();
  monitorTick();
  ASSERT_EQ(tableMacs(), std::vector<MacAddress>{flooder});
  EXPECT_EQ(seen(), 2 * 2 * kRingSlots - 1);
  EXPECT_EQ(tickCount, 2);

  // Costly frames: the tick is stopped by its time budget.
  FloodingNetpkt slow(driver_, reply, clock_, 1);
  setNetpkt(&slow);
  const int32_t before = seen();
  const uint32_t start = now();
  monitorTick();
  setNetpkt(&driver_);
  EXPECT_GE(now() - start, 50u);
  EXPECT_LT(now() - start, 60u);
  EXPECT_LT(seen() - before, 60);
  EXPECT_EQ(tickCount, 3);
}

}  // namespace
}  // namespace lc::test
