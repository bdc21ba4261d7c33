// Topology files of plcsim: what a good file builds, and the message each
// kind of bad line gets.
#include <gtest/gtest.h>

#include <string>

#include "protocol/frames.h"
#include "sim/topology_file.h"

namespace lc::test {
namespace {

// A valid unicast address, so the bad-line cases that use it fail only on the part under test.
const std::string kMac = "02:6c:63:20:00:11";

TEST(TopologyFileTest, AGoodFileBuildsTheAdaptersAndStationsItNames) {
  sim::TopologyParser parser;
  // The text covers leading blanks, blank lines, comments after a word, quoted values with \"
  // escapes, and a '#' inside a word; "net" is the name errors are reported under.
  ASSERT_TRUE(parser.addText(R"(# two adapters
adapter 02:6C:63:10:00:01 device-password=LocalUnit01 kind=5 latency=30 drop-every=4 drop-next=2 presence-only no-eeprom-reads blank-blocks unplugged
   adapter none   # nothing behind the second

station 02:6c:63:20:00:11 device-password="Two \"Quoted\" Words" network-password=Other#Net rate=65535 latency=7 drop-next=1 unplugged
station 02:6c:63:20:00:22 device-password=abcdefghijklmnopqrstuvwx
)",
                             "net"))
      << parser.error();
  const sim::Topology& t = parser.topology();
  ASSERT_EQ(t.adapters.size(), 2u);
  ASSERT_TRUE(t.adapters[0].localDevice.has_value());
  const sim::Station& local = *t.adapters[0].localDevice;
  // An address written in uppercase is stored as bytes and printed back in lowercase.
  EXPECT_EQ(formatMac(local.mac), "02:6c:63:10:00:01");
  EXPECT_EQ(local.kind, 5);
  EXPECT_FALSE(local.plugged);
  // Key 0 comes from the device password; with no network-password given, key 1 comes from the
  // default network password.
  EXPECT_EQ(local.key(0), sim::passwordKey("LocalUnit01"));
  EXPECT_EQ(local.key(1), sim::passwordKey(sim::kDefaultNetworkPassword));
  EXPECT_EQ(local.eeprom, local.ram);
  const sim::LocalDeviceFaults& f = t.adapters[0].faults;
  EXPECT_EQ(f.latencyMs, 30u);
  EXPECT_EQ(f.dropEvery, 4u);
  EXPECT_EQ(f.dropNext, 2u);
  EXPECT_TRUE(f.presenceOnly && f.noEepromReads && f.blankBlocks);
  EXPECT_FALSE(t.adapters[1].localDevice.has_value());

  ASSERT_EQ(t.stations.size(), 2u);
  const sim::Station& s = t.stations[0];
  EXPECT_EQ(s.devicePassword, "Two \"Quoted\" Words");
  EXPECT_EQ(s.key(1), sim::passwordKey("Other#Net")) << "'#' inside a word is no comment";
  EXPECT_EQ(s.rateValue, 65535);
  EXPECT_EQ(s.latencyMs, 7u);
  EXPECT_EQ(s.dropNext, 1u);
  EXPECT_FALSE(s.plugged);
  EXPECT_EQ(t.stations[1].devicePassword.size(), 24u);
  // A station with no rate= gets 256.
  EXPECT_EQ(t.stations[1].rateValue, 256) << "the rate value left out";
  EXPECT_TRUE(t.stations[1].plugged);
}

TEST(TopologyFileTest, EachBadLineIsRefusedWithWhereAndWhy) {
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"router " + kMac, "unknown entry 'router' (want 'adapter' or 'station')"},
      {"adapter", "adapter needs a MAC address or 'none'"},
      {"station", "station needs a MAC address"},
      {"station none", "'none' is not a MAC address (want xx:xx:xx:xx:xx:xx)"},
      {"adapter none kind=2", "an adapter with 'none' behind it takes no options"},
      {"station 02:6c:63:20:00:1 device-password=abcd",
       "'02:6c:63:20:00:1' is not a MAC address (want xx:xx:xx:xx:xx:xx)"},
      {"station 02-6c-63-20-00-11 device-password=abcd",
       "'02-6c-63-20-00-11' is not a MAC address (want xx:xx:xx:xx:xx:xx)"},
      {"station 02:6c:63:20:00:1g device-password=abcd",
       "'02:6c:63:20:00:1g' is not a MAC address (want xx:xx:xx:xx:xx:xx)"},
      {"station 01:00:5e:00:00:01 device-password=abcd", "01:00:5e:00:00:01 is a group address"},
      {"station ff:ff:ff:ff:ff:ff device-password=abcd", "ff:ff:ff:ff:ff:ff is a group address"},
      {"station 00:00:00:00:00:00 device-password=abcd",
       "00:00:00:00:00:00 is not a device address"},
      {"station " + kMac, "station needs device-password=..."},
      {"adapter " + kMac + " kind=1", "adapter needs device-password=..."},
      {"station " + kMac + " device-password=abc",
       "device-password must be 4 to 24 characters from 0x20 to 0x7F"},
      {"station " + kMac + " device-password=abcdefghijklmnopqrstuvwxy",
       "device-password must be 4 to 24 characters from 0x20 to 0x7F"},
      {"station " + kMac + " device-password=\"ab\tcd\"",
       "device-password must be 4 to 24 characters from 0x20 to 0x7F"},
      {"station " + kMac + " device-password=abcd network-password=caf\xc3\xa9",
       "network-password must be 4 to 24 characters from 0x20 to 0x7F"},
      {"station " + kMac + " device-password=\"abcd", "unterminated quote"},
      {"station " + kMac + " device-password=abcd rate=65536",
       "rate must be a whole number from 0 to 65535"},
      {"station " + kMac + " device-password=abcd rate=-1",
       "rate must be a whole number from 0 to 65535"},
      {"station " + kMac + " device-password=abcd rate=",
       "rate must be a whole number from 0 to 65535"},
      {"station " + kMac + " device-password=abcd latency=60001",
       "latency must be a whole number from 0 to 60000"},
      {"adapter " + kMac + " device-password=abcd kind=128",
       "kind must be a whole number from 0 to 127"},
      {"station " + kMac + " device-password=abcd kind=1", "unknown option 'kind=1' for station"},
      {"station " + kMac + " device-password=abcd presence-only",
       "unknown option 'presence-only' for station"},
      {"adapter " + kMac + " device-password=abcd rate=5", "unknown option 'rate=5' for adapter"},
      {"station " + kMac + " device-password=abcd unplugged=1",
       "unknown option 'unplugged=1' for station"},
      {"station " + kMac + " device-password=abcd rate=1 rate=2", "option 'rate' given twice"},
      {"station 02:6C:63:10:00:01 device-password=abcd",
       "02:6C:63:10:00:01 is already used at net:1"},
  };
  for (const auto& c : cases) {
    sim::TopologyParser parser;
    // The adapter preloaded under "net:1" is what the duplicate-address case must name, and it has
    // to survive every failed parse.
    ASSERT_TRUE(parser.addLine("adapter 02:6c:63:10:00:01 device-password=abcd", "net:1"));
    EXPECT_FALSE(parser.addText("\n# comment\n" + c.line + "\nstation nonsense\n", "net"))
        << c.line;
    EXPECT_EQ(parser.error(), "net:3: " + c.message) << c.line;
    EXPECT_EQ(parser.topology().adapters.size(), 1u) << c.line;
    // A refused line leaves the topology as it was before addText, with no station from this text
    // added.
    EXPECT_TRUE(parser.topology().stations.empty()) << c.line << ": a bad line adds nothing";
  }
}

// Errors start with the path; the rest is the system message for a missing file, or "is a
// directory" for a path that can be opened but not read.
TEST(TopologyFileTest, AFileThatCannotBeReadIsAnError) {
  sim::TopologyParser parser;
  EXPECT_FALSE(parser.addFile("/nonexistent/net.topology"));
  EXPECT_EQ(parser.error(), "/nonexistent/net.topology: No such file or directory");
  EXPECT_FALSE(parser.addFile("/"));
  EXPECT_EQ(parser.error(), "/: is a directory");
}

}  // namespace
}  // namespace lc::test
