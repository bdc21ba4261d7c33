// The program's flows against plcsim over real packet sockets, in the test
// network scripts/plc-test-net.sh made: this process runs in the host-side
// namespace with a0 and a1; plcsim serves b0 (a local device and three
// stations, tests/e2e/plc_test_net.topology) and b1 (nothing) from the
// device-side namespace. The core functions run as the window calls them,
// on the real clock; the monitor's 100 ms tick runs on VirtualTimers moved
// along with real time. What a transaction changed is read from plcsim's
// report file.
//
// Arguments after the test framework's own: the topology file and the
// plcsim binary.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/adapters.h"
#include "monitor/monitor.h"
#include "monitor/stations.h"
#include "platform/clock.h"
#include "platform/packet_socket_netpkt.h"
#include "platform/timers.h"
#include "protocol/frames.h"
#include "protocol/keys.h"
#include "protocol/transactions.h"
#include "sim/topology_file.h"
#include "store/config.h"
#include "store/startup.h"
#include "store_fixtures.h"
#include "test_network_guard.h"

namespace lc::test {
namespace {

std::string topologyPath;
std::string plcsimPath;

using Clock = std::chrono::steady_clock;

std::string hex(const sim::Key& key) {
  return sim::hex(key.data(), key.size());
}

// One device as plcsim reports it: key0, key1 (RAM) and the network key in
// its EEPROM copy.
struct Reported {
  std::string key0, key1, eepromKey1;
  bool operator==(const Reported&) const = default;
};
using Report = std::map<std::string, Reported>;  // by MAC

Report readReport() {
  Report report;
  std::ifstream in(std::getenv("PLCSIM_REPORT"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, mac;
    words >> word;
    if (word == "local") words >> word;  // the adapter index
    words >> mac;
    Reported r;
    while (words >> word) {
      const auto take = [&](const char* name) { return word.substr(std::strlen(name)); };
      if (word.rfind("key0=", 0) == 0) r.key0 = take("key0=");
      if (word.rfind("key1=", 0) == 0) r.key1 = take("key1=");
      if (word.rfind("eeprom=", 0) == 0) r.eepromKey1 = take("eeprom=").substr(2 * 15, 16);
    }
    report[mac] = r;
  }
  return report;
}

// Waits up to two seconds for plcsim's report to show `expected`: plcsim
// rewrites it after handling a frame, which may come just after the
// transaction returned.
::testing::AssertionResult reportShows(const Report& expected) {
  Report got;
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  do {
    got = readReport();
    if (got == expected) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  const auto show = [](const Report& report) {
    std::string text;
    for (const auto& [mac, r] : report)
      text += "\n  " + mac + " key0=" + r.key0 + " key1=" + r.key1 + " eeprom key1=" + r.eepromKey1;
    return text;
  };
  return ::testing::AssertionFailure()
         << "plcsim reports:" << show(got) << "\nexpected:" << show(expected);
}

class PlcsimFlowsTest : public ::testing::Test {
 protected:
  // Discovery runs once for the whole suite: the silent adapter costs 4.25 s.
  static void SetUpTestSuite() {
    sim::TopologyParser parser;
    ASSERT_TRUE(parser.addFile(topologyPath)) << parser.error();
    topology_ = new sim::Topology(parser.topology());
    scratch_ = new ScratchDirectory();
    resetLinkState();
    resetMonitorState();
    resetTransactionState();
    setNetpkt(&driver_);
    const auto start = Clock::now();
    discovered_ = startUp();
    discoveryMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (discovered_) recordLocalDevices();
    initial_ = readReport();
  }
  static void TearDownTestSuite() {
    if (adaptersOpen) closeAdapters();
    adaptersOpen = 0;
    setNetpkt(nullptr);
    resetMonitorState();
    resetTransactionState();
    resetLinkState();
    delete scratch_;
    delete topology_;
  }
  void SetUp() override {
    ASSERT_EQ(discovered_, 1) << driver_.lastError();
    currentAdapter = indexOf("a0");
    busy = 0;
    setTimerService(&timers_);
    timers_.startTimer(100, true, monitorTick);
  }
  void TearDown() override {
    resetMonitorState();
    setTimerService(nullptr);
  }

  static int indexOf(const std::string& name) {
    for (int i = 0; i < adapterCount; ++i)
      if (name == adapterSlots[i].adapterName) return i;
    return -1;
  }
  static const sim::Station& localDevice() { return *topology_->adapters[0].localDevice; }

  // Runs the monitor tick every 100 ms of real time, the virtual timers
  // kept in step, until `done` or `limitMs` have passed. False on the limit.
  bool runMonitor(
      uint32_t limitMs, const std::function<bool()>& done = [] { return false; }) {
    auto next = Clock::now();
    for (uint32_t elapsed = 0; elapsed < limitMs; elapsed += 100) {
      next += std::chrono::milliseconds(100);
      std::this_thread::sleep_until(next);
      timers_.advance(100);
      if (done()) return true;
    }
    return false;
  }
  // One analysis to its end; false when the 10 s time-out had to end it.
  bool analyse(uint32_t& tookMs) {
    startAnalysis();
    const auto start = Clock::now();
    const bool ended = runMonitor(9000, [] { return analysisTimer == kNoTimer; });
    tookMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return ended;
  }
  std::vector<std::pair<std::string, double>> table() const {
    std::vector<std::pair<std::string, double>> out;
    for (const StationEntry& s : configRecords[currentAdapter].stations)
      if (s.inUse) out.emplace_back(formatMac(s.mac), s.rate);
    std::sort(out.begin(), out.end());
    return out;
  }

  // The Security page's Set Local with `password`.
  void setLocal(const std::string& password) {
    std::memset(configRecords[currentAdapter].networkPassword, 0, kPasswordField);
    std::memcpy(configRecords[currentAdapter].networkPassword, password.data(), password.size());
    const sim::Key key = sim::passwordKey(password);
    setKey(currentAdapter, adapterSlots[currentAdapter].hostMac, kBroadcastMac, 1, key.data(), 1,
           true, false);
    EXPECT_EQ(saveConfig(), 1) << lastSaveError();
  }
  // The Advanced page's Set All for the devices `listed` (password, address).
  void setAll(const std::string& networkPassword,
              const std::vector<std::pair<std::string, MacAddress>>& listed) {
    const sim::Key networkKey = sim::passwordKey(networkPassword);
    setKey(currentAdapter, adapterSlots[currentAdapter].hostMac, kBroadcastMac, 1,
           networkKey.data(), 1, false, false);
    for (const auto& [password, mac] : listed)
      EXPECT_EQ(setRemoteKey(sim::passwordKey(password).data(), networkKey.data(), mac), 1)
          << formatMac(mac) << " did not answer";
    restoreLocalKeys(lastConfigBlock + kBlockKey0, networkKey.data());
  }

  static inline sim::Topology* topology_ = nullptr;
  static inline ScratchDirectory* scratch_ = nullptr;
  static inline PacketSocketNetpkt driver_;
  static inline int discovered_ = 0;
  static inline std::chrono::milliseconds discoveryMs_{0};
  static inline Report initial_;
  VirtualClock timerClock_;
  VirtualTimers timers_{timerClock_};
};

TEST_F(PlcsimFlowsTest, DiscoveryFindsTheDeviceBehindA0AndNothingBehindA1) {
  ASSERT_EQ(adapterCount, 2) << "plcsim's ends must not be listed";
  const AdapterSlot& a0 = adapterSlots[indexOf("a0")];
  const AdapterSlot& a1 = adapterSlots[indexOf("a1")];
  EXPECT_EQ(a0.localDevicePresent, 1);
  EXPECT_EQ(a0.localDeviceKind, localDevice().kind);
  EXPECT_EQ(formatMac(a0.localDeviceMac), formatMac(localDevice().mac));
  EXPECT_EQ(a0.configBlockValid, 1) << "the confirmation read the EEPROM block";
  EXPECT_EQ(a1.localDevicePresent, 0);
  EXPECT_EQ(a1.configBlockValid, 0);
  // a1 waits out all five probes; a0 answers its second.
  EXPECT_GE(discoveryMs_.count(), 4250);
  EXPECT_LT(discoveryMs_.count(), 6500);
  EXPECT_EQ(formatMac(configRecords[indexOf("a0")].localDeviceMac), formatMac(localDevice().mac));
}

TEST_F(PlcsimFlowsTest, AnalysisListsTheStationsWithTheirRates) {
  uint32_t took = 0;
  ASSERT_TRUE(analyse(took)) << "the analysis ran into its time-out";
  EXPECT_GE(took, 4000u) << "the NetStats request goes out 4.1 s after the start";
  std::vector<std::pair<std::string, double>> expected;
  for (const sim::Station& s : topology_->stations)
    expected.emplace_back(formatMac(s.mac), rateFromValue(s.rateValue));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(table(), expected);
  EXPECT_EQ(sim::hex(lastConfigBlock, 6), sim::hex(localDevice().mac.data(), 6))
      << "the monitor read the local device's block";
}

// Set Local, then Add and Set All for one station, as the pages do; then
// Set All back to the first network password, which leaves every key as
// it was.
TEST_F(PlcsimFlowsTest, SetLocalAddAndSetAllChangeTheDevicesKeys) {
  // The mirror of the local device's block, as the running monitor keeps it.
  startAnalysis();
  runMonitor(300);
  ASSERT_EQ(sim::hex(lastConfigBlock, 6), sim::hex(localDevice().mac.data(), 6));
  const std::string local = formatMac(localDevice().mac);
  const sim::Station& kitchen = topology_->stations[0];
  const std::string kitchenMac = formatMac(kitchen.mac);
  ASSERT_EQ(initial_.size(), 4u);
  const std::string oldKey = hex(sim::passwordKey(sim::kDefaultNetworkPassword));
  const std::string newKey = hex(sim::passwordKey("HarbourLight7"));
  ASSERT_EQ(initial_.at(local).key1, oldKey);

  setLocal("HarbourLight7");
  Report expected = initial_;
  expected[local].key1 = expected[local].eepromKey1 = newKey;
  EXPECT_TRUE(reportShows(expected)) << "after Set Local";

  // Add: the station whose device password this is answers the probe.
  uint8_t temporaryKey[8];
  ASSERT_EQ(makeRandomKey(temporaryKey), 1);
  MacAddress found{};
  ASSERT_EQ(
      probeDevicePassword(sim::passwordKey(kitchen.devicePassword).data(), temporaryKey, found), 1);
  EXPECT_EQ(formatMac(found), kitchenMac);
  // Set All: the local device and the added station on the new key, the
  // local device back on its own key0.
  setAll("HarbourLight7", {{kitchen.devicePassword, found}});
  expected[kitchenMac].key1 = expected[kitchenMac].eepromKey1 = newKey;
  EXPECT_TRUE(reportShows(expected)) << "after Add and Set All";

  // The network has re-formed: only the added station shares the new key.
  uint32_t took = 0;
  ASSERT_TRUE(analyse(took));
  EXPECT_EQ(table(), (std::vector<std::pair<std::string, double>>{
                         {kitchenMac, rateFromValue(kitchen.rateValue)}}));

  setAll(sim::kDefaultNetworkPassword, {{kitchen.devicePassword, found}});
  EXPECT_TRUE(reportShows(initial_)) << "after Set All back to the first password";
}

// plcsim's own errors and signals, on the test namespace's interfaces.
struct PlcsimRun {
  int status = -1;  // exit status, or -1 when it did not exit
  std::string out, err;
};

// Runs plcsim with `args`; `during` runs with its pid and the file its
// standard output goes to once it started (then plcsim must end by itself,
// e.g. by a signal `during` sends).
PlcsimRun runPlcsim(const std::vector<std::string>& args, bool dropPrivileges = false,
                    const std::function<void(pid_t, const std::string&)>& during = nullptr) {
  char outPath[] = "/tmp/plcsim-out-XXXXXX";
  char errPath[] = "/tmp/plcsim-err-XXXXXX";
  const int out = mkstemp(outPath);
  const int err = mkstemp(errPath);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(err, 2);
    if (dropPrivileges && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    std::vector<char*> argv{const_cast<char*>(plcsimPath.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(98);
  }
  if (during) during(pid, outPath);
  int status = 0;
  waitpid(pid, &status, 0);
  PlcsimRun run;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = readText(outPath);
  run.err = readText(errPath);
  close(out);
  close(err);
  unlink(outPath);
  unlink(errPath);
  return run;
}

TEST(PlcsimProgramTest, StartErrorsAreOneLineAndStatusTwo) {
  char bad[] = "/tmp/plcsim-topology-XXXXXX";
  const int fd = mkstemp(bad);
  ASSERT_GE(fd, 0);
  close(fd);
  writeText(bad, "adapter none\n\nstation 02:00:00:00:00:01 device-password=ok\n");
  const struct {
    std::vector<std::string> args;
    bool unprivileged;
    std::string message;
  } cases[] = {
      {{"--interface", "nosuch0"}, false, "plcsim: no such interface: nosuch0\n"},
      {{"--interface", "lo"}, false, "plcsim: lo is not an Ethernet interface\n"},
      {{"--interface", "a1"},
       true,
       "plcsim: a1: opening a packet socket needs CAP_NET_RAW (run plcsim as root)\n"},
      {{"--interface", "a1", "--topology", bad},
       false,
       std::string("plcsim: ") + bad +
           ":3: device-password must be 4 to 24 characters from 0x20 to 0x7F\n"},
      {{"--interface", "a1", "--adapter", "none", "--adapter", "none"},
       false,
       "plcsim: the topology has 2 adapters but only 1 --interface given\n"},
  };
  for (const auto& c : cases) {
    const PlcsimRun run = runPlcsim(c.args, c.unprivileged);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  unlink(bad);
}

// SIGUSR1 prints the report; SIGTERM and SIGINT end plcsim with status 0.
TEST(PlcsimProgramTest, SignalsPrintTheReportAndEndCleanly) {
  for (int endSignal : {SIGTERM, SIGINT}) {
    const std::string report = "/tmp/plcsim-signal-report-" + std::to_string(getpid());
    const auto waitFor = [](const std::function<bool()>& done) {
      for (int i = 0; i < 300 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    const auto signals = [&](pid_t pid, const std::string& out) {
      waitFor([&] { return exists(report); });
      kill(pid, SIGUSR1);
      // The end signal only once the report is out: pending signals are
      // taken lowest number first, and SIGINT comes before SIGUSR1.
      waitFor([&] { return !readText(out).empty(); });
      kill(pid, endSignal);
    };
    const PlcsimRun run = runPlcsim({"--interface", "a1", "--report", report}, false, signals);
    EXPECT_EQ(run.status, 0) << strsignal(endSignal) << ": " << run.err;
    EXPECT_EQ(run.out, readText(report));
    EXPECT_EQ(run.out.substr(0, 8), "local 0 ");
    unlink(report.c_str());
  }
}

}  // namespace
}  // namespace lc::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [gtest options] TOPOLOGY PLCSIM\n", argv[0]);
    return 2;
  }
  lc::test::topologyPath = argv[1];
  lc::test::plcsimPath = argv[2];
  std::string why;
  if (!lc::test::insideTestNetwork(why)) {
    std::fprintf(stderr,
                 "e2e_plcsim_tests: not run: %s. Run it through scripts/plc-test-net.sh "
                 "--plcsim PLCSIM --topology TOPOLOGY -- e2e_plcsim_tests TOPOLOGY PLCSIM\n",
                 why.c_str());
    return 77;
  }
  return RUN_ALL_TESTS();
}
