// Set All against plcsim over real packet sockets while devices misbehave
// (tests/e2e/plcsim_faults.topology): a station whose first answer is lost,
// one pulled from the mains in the middle of its key write, a healthy one.
// Runs in the host-side namespace of scripts/plc-test-net.sh only.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "link/adapters.h"
#include "platform/packet_socket_netpkt.h"
#include "protocol/transactions.h"
#include "sim/network.h"
#include "store/config.h"
#include "store/startup.h"
#include "store_fixtures.h"
#include "test_network_guard.h"

namespace lc::test {
namespace {

const MacAddress kLocal{0x02, 0x6C, 0x63, 0x10, 0x00, 0x01};
const MacAddress kLosesOne{0x02, 0x6C, 0x63, 0x20, 0x00, 0x11};
const MacAddress kUnplugs{0x02, 0x6C, 0x63, 0x20, 0x00, 0x22};
const MacAddress kHealthy{0x02, 0x6C, 0x63, 0x20, 0x00, 0x33};

std::string hex(const sim::Key& key) {
  return sim::hex(key.data(), key.size());
}

// plcsim's report, one line per device, by MAC.
std::map<std::string, std::string> report() {
  std::map<std::string, std::string> lines;
  std::ifstream in(std::getenv("PLCSIM_REPORT"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.rfind("local ", 0) == 0 ? line.find(' ', 6) + 1 : line.find(' ') + 1;
    lines[line.substr(at, 17)] = line;
  }
  return lines;
}

// The device's line in the report holds every one of `words`, within two
// seconds (plcsim rewrites the report just after a change).
::testing::AssertionResult reportShows(const MacAddress& mac, std::vector<std::string> words) {
  std::string line;
  for (int i = 0; i < 100; ++i) {
    line = report()[formatMac(mac)];
    bool all = true;
    for (const std::string& w : words) all = all && line.find(w) != std::string::npos;
    if (all) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ::testing::AssertionFailure() << "plcsim reports: " << line;
}

TEST(PlcsimFaultsTest, SetAllWithALostAnswerAndADeviceUnpluggedMidway) {
  ScratchDirectory scratch;
  PacketSocketNetpkt driver;
  setNetpkt(&driver);
  resetLinkState();
  resetTransactionState();
  ASSERT_EQ(startUp(), 1) << driver.lastError();
  recordLocalDevices();
  currentAdapter = 0;
  while (currentAdapter < adapterCount && !adapterSlots[currentAdapter].localDevicePresent)
    ++currentAdapter;
  ASSERT_LT(currentAdapter, adapterCount);

  // Set All as the Advanced page runs it.
  const sim::Key network = sim::passwordKey("HarbourLight7");
  const sim::Key key0 = sim::passwordKey("LocalUnit01");
  setKey(currentAdapter, adapterSlots[currentAdapter].hostMac, kBroadcastMac, 1, network.data(), 1,
         false, false);
  const struct {
    const char* password;
    MacAddress mac;
    int answers;
  } rows[] = {
      {"KitchenPlug", kLosesOne, 1}, {"GarageBridge", kUnplugs, 0}, {"StudyOutlet", kHealthy, 1}};
  for (const auto& row : rows)
    EXPECT_EQ(setRemoteKey(sim::passwordKey(row.password).data(), network.data(), row.mac),
              row.answers)
        << row.password;
  restoreLocalKeys(key0.data(), network.data());

  const std::string key1 = "key1=" + hex(network);
  EXPECT_TRUE(reportShows(kLosesOne, {"plugged=1", key1}));
  EXPECT_TRUE(reportShows(kHealthy, {"plugged=1", key1}));
  // It kept the key it took before it went (stations keep relayed keys in
  // EEPROM at once): plugged in again it would be on the new network.
  EXPECT_TRUE(reportShows(kUnplugs, {"plugged=0", key1}));
  EXPECT_TRUE(reportShows(kLocal, {"key0=" + hex(key0), key1}));

  closeAdapters();
  adaptersOpen = 0;
  setNetpkt(nullptr);
  resetTransactionState();
  resetLinkState();
}

}  // namespace
}  // namespace lc::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string why;
  if (!lc::test::insideTestNetwork(why)) {
    std::fprintf(stderr, "e2e_plcsim_fault_tests: not run: %s (run it through ctest -L e2e)\n",
                 why.c_str());
    return 77;
  }
  return RUN_ALL_TESTS();
}
