// A whole watched network: the built-in emulated network, one analysis from
// start to its end by the NetStats reply.
#include <gtest/gtest.h>

#include "monitor/stations.h"
#include "monitor_fixtures.h"

namespace lc::test {
namespace {

// Runs the default emulated topology through one analysis. After bringUp and startMonitor, 4200 ms
// of virtual time is enough for the tick to drain the NetStats reply, which clears analysisTimer.
// The table's rates then match rateFromValue for each station in topology order. The window gets
// one bar position, taken from the mean rate, one colour and one text, followed by a list refresh
// as its last four calls.
class MonitorNetworkTest : public MonitorTest {};

TEST_F(MonitorNetworkTest, AnalysisFillsTheTableAndShowsTheLinkQuality) {
  const sim::Topology topology = sim::defaultTopology();
  bringUp(topology);
  startMonitor();
  runUntil(4200);

  EXPECT_EQ(analysisTimer, kNoTimer);
  std::vector<std::pair<MacAddress, double>> table;
  for (const StationEntry& s : configRecords[0].stations)
    if (s.inUse) table.emplace_back(s.mac, s.rate);
  std::vector<std::pair<MacAddress, double>> expected;
  double sum = 0.0;
  for (const sim::Station& s : topology.stations) {
    expected.emplace_back(s.mac, rateFromValue(s.rateValue));
    sum += rateFromValue(s.rateValue);
  }
  EXPECT_EQ(table, expected);

  const double mean = sum / 3;
  ASSERT_EQ(window_.positions.size(), 1u);
  EXPECT_EQ(window_.positions[0], linkQualityPosition(mean));
  EXPECT_EQ(window_.colours, std::vector<Colour>{rgb(0, 230, 0)});
  EXPECT_EQ(window_.texts, std::vector<std::string>{"Link Quality: Excellent"});
  const std::vector<std::string> tail(window_.calls.end() - 4, window_.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"position", "colour", "text", "refreshList"}));
}

}  // namespace
}  // namespace lc::test
