// Benchmarks of the packet link on real packet sockets, over veth pairs in
// a network namespace that scripts/netns-test.sh made for this run. Every
// figure is a ratio against a reference measured in the same process:
//
//   drain      the monitor's drain (pollFrame, the classification and the
//              monitor's three rules) taking bursts of 512 frames queued on
//              each of 1 and 16 adapters, against libpcap (non-blocking
//              pcap_dispatch, the same filter program) taking the same
//              bursts from the same interfaces. Prints the cost per frame
//              of both, their ratio, and the drain of 16 full rings in ms.
//   idle       processor time of the program with 16 adapters open and the
//              monitor ticking every 100 ms, against the same loop without
//              the tick. Prints both as % of one core and the difference.
//   discovery  wall time of startUp with one emulated device behind the
//              adapter, against the fixed waits that discovery spends on
//              it (50 ms for attempt 0, 50 + 54 + 58 ms for the
//              confirmation nobody self-addresses: 212 ms).
//
// The program runs as it does on a host: its namespace holds only the near
// ends a0..a<n-1> of n veth pairs, which it finds and opens itself; the far
// ends b0..b<n-1> sit in a second namespace (scripts/far-netns.sh), where
// the bench opens its sender sockets and the emulated device's socket. The
// drain runs on as many adapters as there are pairs; idle wants 16 pairs,
// discovery one.
//
//   scripts/bench.sh              (builds the release preset, runs all)
//   scripts/netns-test.sh --pair a0:b0 -- scripts/far-netns.sh b0 --
//       build/release/bench/wire_bench [drain|idle|discovery]... [--idle-seconds N]
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/adapters.h"
#include "link/transfer.h"
#include "monitor/monitor.h"
#include "monitor/stations.h"
#include "platform/forwarding_netpkt.h"
#include "platform/packet_socket_netpkt.h"
#include "protocol/classify.h"
#include "protocol/frames.h"
#include "protocol/transactions.h"
#include "sim/network.h"
#include "store/startup.h"

namespace lc::bench {
namespace {

constexpr uint16_t kManagementEthertype = 0x887B;
using Clock = std::chrono::steady_clock;

uint16_t networkOrder(uint16_t v) {
  return static_cast<uint16_t>((v << 8) | (v >> 8));
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string nearEnd(int i) {
  return "a" + std::to_string(i);
}
std::string farEnd(int i) {
  return "b" + std::to_string(i);
}

// --- The test network ----------------------------------------------------

std::set<std::string> interfaceNames() {
  std::set<std::string> names;
  if (struct if_nameindex* list = if_nameindex()) {
    for (const struct if_nameindex* i = list; i->if_index != 0; ++i)
      if (std::strcmp(i->if_name, "lo") != 0) names.insert(i->if_name);
    if_freenameindex(list);
  }
  return names;
}

// Runs `f` with this thread in the far ends' namespace; sockets made there
// stay there. False when the namespace cannot be entered or left.
bool inFarNamespace(const std::function<void()>& f) {
  const char* far = std::getenv("LINKCONF_FAR_NETNS");
  if (far == nullptr || std::strchr(far, '/') != nullptr) return false;
  const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int there = ::open(("/run/netns/" + std::string(far)).c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = home >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0;
  if (ok) {
    f();
    if (setns(home, CLONE_NEWNET) != 0) {
      std::fprintf(stderr, "wire_bench: cannot return from the far namespace\n");
      std::exit(1);
    }
  }
  if (home >= 0) ::close(home);
  if (there >= 0) ::close(there);
  return ok;
}

int pairCount = 0;

// Raw frames go only to interfaces of the two namespaces the scripts made
// for this run: the near ends a0..a<n-1> here, the far ends b0..b<n-1> in
// the other.
bool insideTestNetwork(std::string& why) {
  const char* ns = std::getenv("LINKCONF_TEST_NETNS");
  const char* far = std::getenv("LINKCONF_FAR_NETNS");
  const std::string prefix = "linkconf-test-";
  struct stat self {};
  struct stat made {};
  const std::set<std::string> near = interfaceNames();
  pairCount = static_cast<int>(near.size());
  std::set<std::string> expectedNear;
  std::set<std::string> expectedFar;
  for (int i = 0; i < pairCount; ++i) {
    expectedNear.insert(nearEnd(i));
    expectedFar.insert(farEnd(i));
  }
  std::set<std::string> farNames;
  if (ns == nullptr || std::string(ns).rfind(prefix, 0) != 0 || std::strchr(ns, '/') != nullptr)
    why = "LINKCONF_TEST_NETNS does not name a test namespace";
  else if (stat("/proc/self/ns/net", &self) != 0 ||
           stat(("/run/netns/" + std::string(ns)).c_str(), &made) != 0)
    why = "the network namespace cannot be identified";
  else if (self.st_ino != made.st_ino || self.st_dev != made.st_dev)
    why = "this is not the namespace the script made";
  else if (far == nullptr || std::string(far) != std::string(ns) + "-far")
    why = "LINKCONF_FAR_NETNS does not name the far ends' namespace";
  else if (pairCount < 1 || pairCount > kMaxAdapters || near != expectedNear)
    why = "the namespace does not hold exactly the near ends a0..a<n-1>, n from 1 to 16";
  else if (!inFarNamespace([&] { farNames = interfaceNames(); }) || farNames != expectedFar)
    why = "the far namespace does not hold exactly the far ends b0..b<n-1>";
  else
    return true;
  return false;
}

// A raw socket on one interface, for sending (and, bound, receiving) the
// management ethertype.
class RawSocket {
 public:
  RawSocket(const std::string& name, bool receive) {
    ifindex_ = static_cast<int>(if_nametoindex(name.c_str()));
    fd_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC,
                   receive ? networkOrder(kManagementEthertype) : 0);
    if (fd_ >= 0 && receive) {
      sockaddr_ll at{};
      at.sll_family = AF_PACKET;
      at.sll_protocol = networkOrder(kManagementEthertype);
      at.sll_ifindex = ifindex_;
      if (::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  bool ok() const { return fd_ >= 0 && ifindex_ > 0; }
  int fd() const { return fd_; }
  bool send(const uint8_t* frame, size_t length) const {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = networkOrder(kManagementEthertype);
    to.sll_ifindex = ifindex_;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame, 6);
    return ::sendto(fd_, frame, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(length);
  }

 private:
  int fd_ = -1;
  int ifindex_ = 0;
};

// --- The drain -------------------------------------------------------------

// What the monitor's drain does with each frame pollFrame hands it: the
// three rules, each frame tested against all of them.
void handleFrame(const uint8_t* f) {
  if (isParamReply(f, kFrameCapacity)) recordStation(f);
  if (isNetStatsReply(f, kFrameCapacity)) {
    updateRates(f);
    finishAnalysis();
  }
  if (isConfigBlockReply(f, kFrameCapacity)) handleConfigBlockReply(f);
}

uint8_t monitorBuffer[kFrameCapacity];

// The monitor's drain loop (as in monitorTick), run until the rings are
// empty rather than to its per-tick bound. Returns the frames taken.
int programDrain() {
  int taken = 0;
  for (;;) {
    monitorBuffer[12] = 0;
    monitorBuffer[13] = 0;
    if (!pollFrame(monitorBuffer)) return taken;
    ++taken;
    if (monitorBuffer[12] == 0x88 && monitorBuffer[13] == 0x7B) handleFrame(monitorBuffer);
  }
}

// The reference consumer: each frame libpcap hands over gets what the
// program gives it: classified when it is a management frame, copied into
// a zero-padded 1500-byte buffer, tested against the three rules.
struct PcapConsumer {
  int adapter = 0;
  int taken = 0;
  uint8_t buffer[kFrameCapacity];
};

void pcapFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
  auto& c = *reinterpret_cast<PcapConsumer*>(user);
  const uint32_t n = std::min<uint32_t>(header->caplen, kFrameCapacity);
  ++c.taken;
  const bool management = n >= 14 && bytes[12] == 0x88 && bytes[13] == 0x7B;
  if (management) classifyFrame(c.adapter, bytes, n);
  selfFrameSeen = 0;
  if (!management) return;
  std::memcpy(c.buffer, bytes, n);
  std::memset(c.buffer + n, 0, kFrameCapacity - n);
  handleFrame(c.buffer);
}

class PcapSide {
 public:
  bool open(int count, std::string& why) {
    char error[PCAP_ERRBUF_SIZE] = {};
    consumers_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      pcap_t* p = pcap_create(adapterSlots[i].adapterName, error);
      if (p == nullptr) {
        why = error;
        return false;
      }
      handles_.push_back(p);
      consumers_[static_cast<size_t>(i)].adapter = i;
      // Immediate mode gives the TPACKET_V2 ring the program uses too; the
      // buffer holds more than 512 frames of a full-sized capture.
      pcap_set_snaplen(p, 1514);
      pcap_set_promisc(p, 1);
      pcap_set_immediate_mode(p, 1);
      pcap_set_buffer_size(p, 2 << 20);
      if (pcap_activate(p) < 0 || pcap_setnonblock(p, 1, error) != 0) {
        why = std::string(adapterSlots[i].adapterName) + ": " + pcap_geterr(p);
        return false;
      }
      // The program's own filter program, instruction for instruction.
      bpf_insn insns[sizeof kFrameFilterProgram / sizeof(bpf_insn)];
      static_assert(sizeof(bpf_insn) == 8);
      std::memcpy(insns, kFrameFilterProgram, sizeof insns);
      bpf_program program{static_cast<u_int>(std::size(insns)), insns};
      if (pcap_setfilter(p, &program) != 0) {
        why = std::string(adapterSlots[i].adapterName) + ": " + pcap_geterr(p);
        return false;
      }
    }
    return true;
  }
  ~PcapSide() {
    for (pcap_t* p : handles_) pcap_close(p);
  }
  // pcap_dispatch over every interface, round after round, until a round
  // finds nothing. Returns the frames taken.
  int drain() {
    int taken = 0;
    for (;;) {
      int round = 0;
      for (size_t i = 0; i < handles_.size(); ++i) {
        const int r =
            pcap_dispatch(handles_[i], -1, pcapFrame, reinterpret_cast<u_char*>(&consumers_[i]));
        if (r > 0) round += r;
      }
      if (round == 0) return taken;
      taken += round;
    }
  }
  uint64_t received(size_t i) {
    pcap_stat s{};
    pcap_stats(handles_[i], &s);
    return s.ps_recv;
  }
  uint64_t dropped(size_t i) {
    pcap_stat s{};
    pcap_stats(handles_[i], &s);
    return s.ps_drop;
  }

 private:
  std::vector<pcap_t*> handles_;
  std::vector<PcapConsumer> consumers_;
};

// Waits up to two seconds for `done`.
bool waitUntil(const std::function<bool()>& done) {
  const auto start = Clock::now();
  while (!done()) {
    if (msSince(start) > 2000) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

int runDrain() {
  const int adapters = pairCount;
  std::printf("== drain: bursts of 512 frames on each of %d adapter(s), program vs libpcap ==\n",
              adapters);
  PacketSocketNetpkt driver;
  resetLinkState();
  setNetpkt(&driver);
  openAdapters();
  if (adapterCount != adapters) {
    std::fprintf(stderr, "drain: opened %d of %d adapters: %s\n", adapterCount, adapters,
                 driver.lastError().c_str());
    return 1;
  }
  // The sender for each adapter: the far end of its pair.
  std::vector<std::unique_ptr<RawSocket>> senders;
  inFarNamespace([&] {
    for (int a = 0; a < adapters; ++a)
      senders.push_back(
          std::make_unique<RawSocket>("b" + std::string(adapterSlots[a].adapterName + 1), false));
  });
  for (int a = 0; a < adapters; ++a)
    if (senders.size() != static_cast<size_t>(adapters) || !senders[static_cast<size_t>(a)]->ok()) {
      std::fprintf(stderr, "drain: cannot open a sender for %s\n", adapterSlots[a].adapterName);
      return 1;
    }
  PcapSide pcap;
  std::string why;
  if (!pcap.open(adapters, why)) {
    std::fprintf(stderr, "drain: libpcap: %s\n", why.c_str());
    return 1;
  }
  // Another host's discovery probe: a management frame that the
  // classification examines and that matches none of the monitor's rules,
  // so the figures are those of the receive path.
  auto probe = buildDiscoveryProbe(kBroadcastMac, MacAddress{0x02, 0x62, 0x65, 0x6E, 0x63, 0x68});
  std::vector<uint8_t> frame(probe.begin(), probe.begin() + 60);

  // Both are open on the same interfaces: one burst fills both rings, and
  // each drain takes the same frames.
  constexpr int kReps = 25;
  std::vector<uint64_t> programSeen(static_cast<size_t>(adapters), 0);
  std::vector<uint64_t> pcapSeen(static_cast<size_t>(adapters), 0);
  auto programReceived = [&](int a) {
    PacketSocketNetpkt::RingStatistics st;
    driver.statistics(adapterSlots[a].handle, st);
    return st;
  };
  std::vector<double> programMs;
  std::vector<double> pcapMs;
  for (int rep = 0; rep < kReps + 1; ++rep) {
    for (int a = 0; a < adapters; ++a) {
      const size_t i = static_cast<size_t>(a);
      for (int f = 0; f < kRingSlots; ++f) senders[i]->send(frame.data(), frame.size());
      programSeen[i] += kRingSlots;
      pcapSeen[i] += kRingSlots;
      if (!waitUntil([&] {
            return programReceived(a).received >= programSeen[i] && pcap.received(i) >= pcapSeen[i];
          })) {
        std::fprintf(stderr, "drain: the burst for %s did not arrive\n",
                     adapterSlots[a].adapterName);
        return 1;
      }
    }
    int programTaken = 0;
    int pcapTaken = 0;
    double programTime = 0;
    double pcapTime = 0;
    // Alternate which side drains first, so neither gains from the other's
    // cache footprint.
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (rep % 2 == 0)) {
        const auto t0 = Clock::now();
        programTaken = programDrain();
        programTime = msSince(t0);
      } else {
        const auto t0 = Clock::now();
        pcapTaken = pcap.drain();
        pcapTime = msSince(t0);
      }
    }
    const int expected = adapters * kRingSlots;
    if (programTaken != expected || pcapTaken != expected) {
      std::fprintf(stderr, "drain: took %d (program) and %d (libpcap) of %d frames\n", programTaken,
                   pcapTaken, expected);
      return 1;
    }
    if (rep == 0) continue;  // warm-up
    programMs.push_back(programTime);
    pcapMs.push_back(pcapTime);
  }
  for (int a = 0; a < adapters; ++a)
    if (programReceived(a).dropped != 0 || pcap.dropped(static_cast<size_t>(a)) != 0) {
      std::fprintf(stderr, "drain: frames were dropped on %s\n", adapterSlots[a].adapterName);
      return 1;
    }
  closeAdapters();
  setNetpkt(nullptr);
  resetLinkState();
  const double frames = adapters * kRingSlots;
  const double programNs = median(programMs) * 1e6 / frames;
  const double pcapNs = median(pcapMs) * 1e6 / frames;
  std::printf(
      "drain, %d adapter(s): program %.1f ns/frame, libpcap %.1f ns/frame; "
      "program / libpcap %.2f (target <= 1.00)\n",
      adapters, programNs, pcapNs, programNs / pcapNs);
  std::printf("drain of %d full ring(s) (%d frames): %.2f ms, median of %d%s\n", adapters,
              adapters * kRingSlots, median(programMs), kReps,
              adapters == kMaxAdapters ? " (target < 5 ms)" : "");
  return 0;
}

// --- Idle processor time ---------------------------------------------------

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sleeps to each next 100 ms mark for `seconds`, calling monitorTick there
// when `tick` is set. Returns processor time / wall time, in % of one core.
double timerLoop(double seconds, bool tick) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double cpu0 = cpuSeconds();
  const auto wall0 = Clock::now();
  const int periods = static_cast<int>(seconds * 10);
  for (int i = 0; i < periods; ++i) {
    next.tv_nsec += 100'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
    if (tick) monitorTick();
  }
  return (cpuSeconds() - cpu0) / (msSince(wall0) / 1000) * 100;
}

int runIdle(double seconds) {
  std::printf("== idle: 16 adapters open, monitor tick every 100 ms vs no tick (%.0f s each) ==\n",
              seconds);
  if (pairCount != kMaxAdapters) {
    std::fprintf(stderr, "idle: wants 16 veth pairs, the test network has %d\n", pairCount);
    return 1;
  }
  PacketSocketNetpkt driver;
  resetLinkState();
  resetMonitorState();
  setNetpkt(&driver);
  openAdapters();
  if (adapterCount != kMaxAdapters) {
    std::fprintf(stderr, "idle: opened %d of 16 adapters: %s\n", adapterCount,
                 driver.lastError().c_str());
    return 1;
  }
  busy = 0;
  // Alternating quarters, so that a disturbance of the machine weighs on
  // both alike.
  double withTick = 0;
  double without = 0;
  for (int q = 0; q < 4; ++q) {
    without += timerLoop(seconds / 4, false) / 4;
    withTick += timerLoop(seconds / 4, true) / 4;
  }
  closeAdapters();
  setNetpkt(nullptr);
  resetLinkState();
  resetMonitorState();
  std::printf(
      "idle CPU: with tick %.3f%%, without %.3f%% of one core; the tick costs %.3f%% "
      "(target < 0.5%%)\n",
      withTick, without, withTick - without);
  return 0;
}

// --- Discovery -------------------------------------------------------------

// The emulated device on the far end of a0: every management frame arriving
// on b0 goes to the device model, whose answers go back out on b0.
class Responder {
 public:
  Responder() : network_(sim::defaultTopology()) {
    inFarNamespace([this] { socket_ = std::make_unique<RawSocket>(farEnd(0), true); });
  }
  bool ok() const { return socket_ != nullptr && socket_->ok(); }
  void start() {
    thread_ = std::thread([this] { run(); });
  }
  ~Responder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    uint8_t frame[2048];
    pollfd p{socket_->fd(), POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(socket_->fd(), frame, sizeof frame, MSG_DONTWAIT);
      if (n <= 0) continue;
      for (const sim::Reply& r : network_.handle(0, frame, static_cast<size_t>(n))) {
        if (r.delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
        socket_->send(r.frame.data(), r.frame.size());
      }
    }
  }
  sim::Network network_;
  std::unique_ptr<RawSocket> socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The packet-socket driver, timing its opens.
class OpenTimed final : public ForwardingNetpkt {
 public:
  using ForwardingNetpkt::ForwardingNetpkt;
  NetHandle W32N_OpenAdapterA(const char* name) override {
    const auto t0 = Clock::now();
    const NetHandle h = ForwardingNetpkt::W32N_OpenAdapterA(name);
    openMs += msSince(t0);
    return h;
  }
  double openMs = 0;
};

int runDiscovery() {
  constexpr double kFixedWaitsMs = 50 + 50 + 54 + 58;
  constexpr int kRuns = 10;
  std::printf("== discovery: startUp with one device behind a0, vs the fixed %.0f ms ==\n",
              kFixedWaitsMs);
  if (pairCount != 1) {
    std::fprintf(stderr, "discovery: wants one veth pair, the test network has %d\n", pairCount);
    return 1;
  }
  // startUp reads wizard.data from the working directory: an empty one of
  // the bench's own.
  char dir[] = "/tmp/linkconf-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
    std::fprintf(stderr, "discovery: cannot make a working directory\n");
    return 1;
  }
  Responder responder;
  if (!responder.ok()) {
    std::fprintf(stderr, "discovery: cannot open the device's socket on b0\n");
    return 1;
  }
  responder.start();
  PacketSocketNetpkt packetSocket;
  OpenTimed driver(packetSocket);
  std::vector<double> times;
  std::vector<double> opens;
  std::vector<double> rest;
  int status = 0;
  for (int run = 0; run < kRuns; ++run) {
    // A first start-up each time: nothing known about the device yet.
    resetLinkState();
    resetMonitorState();
    setNetpkt(&driver);
    driver.openMs = 0;
    const auto t0 = Clock::now();
    const int found = startUp();
    const double ms = msSince(t0);
    opens.push_back(driver.openMs);
    rest.push_back(ms - driver.openMs);
    const AdapterSlot& slot = adapterSlots[0];
    if (found != 1 || slot.localDevicePresent != 1 || slot.configBlockValid != 1) {
      std::fprintf(stderr,
                   "discovery: run %d did not find the device (found %d, present %d, "
                   "block %d)\n",
                   run, found, slot.localDevicePresent, slot.configBlockValid);
      status = 1;
    }
    times.push_back(ms);
    closeAdapters();
    adaptersOpen = 0;
    setNetpkt(nullptr);
  }
  resetLinkState();
  std::filesystem::remove_all(dir);
  const double m = median(times);
  const double open = median(opens);
  std::printf(
      "discovery: %.1f ms (median of %d, min %.1f, max %.1f); ratio to %.0f ms: %.3f "
      "(target within 5%%)\n",
      m, kRuns, *std::min_element(times.begin(), times.end()),
      *std::max_element(times.begin(), times.end()), kFixedWaitsMs, m / kFixedWaitsMs);
  std::printf(
      "  of which opening the adapter: %.1f ms (median; the kernel's receive-ring set-up "
      "waits for a grace period); without it: %.1f ms, ratio %.3f\n",
      open, median(rest), median(rest) / kFixedWaitsMs);
  return status;
}

}  // namespace
}  // namespace lc::bench

int main(int argc, char** argv) {
  std::string why;
  if (!lc::bench::insideTestNetwork(why)) {
    std::fprintf(stderr,
                 "wire_bench: not run: %s. Run it through scripts/bench.sh, or "
                 "scripts/netns-test.sh --pair a0:b0 -- scripts/far-netns.sh b0 -- wire_bench\n",
                 why.c_str());
    return 77;
  }
  std::vector<std::string> runs;
  double idleSeconds = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--idle-seconds" && i + 1 < argc) {
      idleSeconds = std::atof(argv[++i]);
    } else if (a == "drain" || a == "idle" || a == "discovery") {
      runs.push_back(a);
    } else {
      std::fprintf(stderr, "usage: wire_bench [drain|idle|discovery]... [--idle-seconds N]\n");
      return 2;
    }
  }
  if (runs.empty()) runs = {"drain"};
  int status = 0;
  for (const std::string& r : runs) {
    const int s = r == "drain"  ? lc::bench::runDrain()
                  : r == "idle" ? lc::bench::runIdle(idleSeconds)
                                : lc::bench::runDiscovery();
    if (s != 0) status = s;
  }
  return status;
}
