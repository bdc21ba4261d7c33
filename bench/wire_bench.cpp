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
// The program's adapters are the interfaces a0..a15; frames come from the
// far ends b0..b15 (a sender socket for the drain, the emulated device for
// discovery). The enumeration is narrowed to the a-ends, as if the far ends
// were in another namespace.
//
//   scripts/bench.sh              (builds the release preset, runs all)
//   scripts/netns-test.sh --pair a0:b0 ... --pair a15:b15 --
//       build/release/bench/wire_bench [drain|idle|discovery]... [--idle-seconds N]
#include <linux/if_packet.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <poll.h>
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
#include "platform/packet_socket_netpkt.h"
#include "protocol/classify.h"
#include "protocol/frames.h"
#include "protocol/transactions.h"
#include "sim/network.h"
#include "store/startup.h"

namespace lc::bench {
namespace {

constexpr int kPairs = 16;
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
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net"))
    if (entry.path().filename() != "lo") names.insert(entry.path().filename());
  return names;
}

// Raw frames go only to interfaces of the namespace the script made for
// this run, holding exactly the veth pairs a0/b0 .. a15/b15.
bool insideTestNetwork(std::string& why) {
  const char* ns = std::getenv("LINKCONF_TEST_NETNS");
  const std::string prefix = "linkconf-test-";
  struct stat self {};
  struct stat made {};
  std::set<std::string> expected;
  for (int i = 0; i < kPairs; ++i) expected.insert({nearEnd(i), farEnd(i)});
  if (ns == nullptr || std::string(ns).rfind(prefix, 0) != 0 || std::strchr(ns, '/') != nullptr)
    why = "LINKCONF_TEST_NETNS does not name a test namespace";
  else if (stat("/proc/self/ns/net", &self) != 0 ||
           stat(("/run/netns/" + std::string(ns)).c_str(), &made) != 0)
    why = "the network namespace cannot be identified";
  else if (self.st_ino != made.st_ino || self.st_dev != made.st_dev)
    why = "this is not the namespace the script made";
  else if (interfaceNames() != expected)
    why = "the namespace does not hold exactly the veth pairs a0:b0 .. a15:b15";
  else
    return true;
  return false;
}

// The packet-socket driver with its enumeration narrowed to the given
// interfaces, in the given order; everything else is the driver's own.
class Narrowed final : public Netpkt {
 public:
  Narrowed(PacketSocketNetpkt& inner, std::vector<std::string> names)
      : inner_(inner), names_(std::move(names)) {}
  NetHandle enumStart() override { return 1; }
  NetHandle enumFirst(NetHandle) override {
    cursor_ = 0;
    return enumNext(1);
  }
  NetHandle enumNext(NetHandle) override {
    return cursor_ < names_.size() ? static_cast<NetHandle>(100 + cursor_++) : kNoHandle;
  }
  uint32_t enumName(NetHandle entry, char* buffer, int32_t* size) override {
    const std::string& name = names_.at(static_cast<size_t>(entry - 100));
    const auto needed = static_cast<int32_t>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
      *size = needed;
      return buffer == nullptr ? 0 : kErrorInsufficientBuffer;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
  }
  void enumRelease(NetHandle) override {}
  void enumEnd(NetHandle) override {}
  NetHandle W32N_OpenAdapterA(const char* n) override { return inner_.W32N_OpenAdapterA(n); }
  void W32N_CloseAdapter(NetHandle a) override { inner_.W32N_CloseAdapter(a); }
  uint32_t W32N_MakeNdisRequest(NetHandle a, NdisRequest& r) override {
    return inner_.W32N_MakeNdisRequest(a, r);
  }
  int W32N_SetBPFProgram(NetHandle a, const uint8_t* p, uint32_t n) override {
    return inner_.W32N_SetBPFProgram(a, p, n);
  }
  int W32N_PacketSend(NetHandle a, const uint8_t* f, uint32_t n, uint32_t* s,
                      SendOverlapped& o) override {
    return inner_.W32N_PacketSend(a, f, n, s, o);
  }
  WaitResult waitForSend(SendOverlapped& o, uint32_t ms) override {
    return inner_.waitForSend(o, ms);
  }
  int W32N_PacketRead(NetHandle a, uint32_t s, PacketRecord& r) override {
    return inner_.W32N_PacketRead(a, s, r);
  }
  int W32N_CancelPacketRead(NetHandle a, uint32_t s, PacketRecord& r) override {
    return inner_.W32N_CancelPacketRead(a, s, r);
  }
  void pollRead(NetHandle a, uint32_t s, PacketRecord& r) override { inner_.pollRead(a, s, r); }
  uint64_t completionCount(NetHandle a) override { return inner_.completionCount(a); }

 private:
  PacketSocketNetpkt& inner_;
  std::vector<std::string> names_;
  size_t cursor_ = 0;
};

std::vector<std::string> nearEnds(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(nearEnd(i));
  return names;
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
      pcap_t* p = pcap_create(nearEnd(i).c_str(), error);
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
        why = nearEnd(i) + ": " + pcap_geterr(p);
        return false;
      }
      // The program's own filter program, instruction for instruction.
      bpf_insn insns[sizeof kFrameFilterProgram / sizeof(bpf_insn)];
      static_assert(sizeof(bpf_insn) == 8);
      std::memcpy(insns, kFrameFilterProgram, sizeof insns);
      bpf_program program{static_cast<u_int>(std::size(insns)), insns};
      if (pcap_setfilter(p, &program) != 0) {
        why = nearEnd(i) + ": " + pcap_geterr(p);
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
  std::printf("== drain: bursts of 512 frames per ring, program vs libpcap ==\n");
  std::vector<std::unique_ptr<RawSocket>> senders;
  for (int i = 0; i < kPairs; ++i) {
    senders.push_back(std::make_unique<RawSocket>(farEnd(i), false));
    if (!senders.back()->ok()) {
      std::fprintf(stderr, "drain: cannot open a sender on %s\n", farEnd(i).c_str());
      return 1;
    }
  }
  // Another host's discovery probe: a management frame that the
  // classification examines and that matches none of the monitor's rules,
  // so the figures are those of the receive path.
  auto probe = buildDiscoveryProbe(kBroadcastMac, MacAddress{0x02, 0x62, 0x65, 0x6E, 0x63, 0x68});
  std::vector<uint8_t> frame(probe.begin(), probe.begin() + 60);

  constexpr int kReps = 25;
  double drain16Ms = 0;
  double perFrameRatio[2] = {};
  int row = 0;
  for (const int adapters : {1, 16}) {
    PacketSocketNetpkt driver;
    Narrowed narrowed(driver, nearEnds(adapters));
    resetLinkState();
    setNetpkt(&narrowed);
    openAdapters();
    if (adapterCount != adapters) {
      std::fprintf(stderr, "drain: opened %d of %d adapters: %s\n", adapterCount, adapters,
                   driver.lastError().c_str());
      return 1;
    }
    PcapSide pcap;
    std::string why;
    if (!pcap.open(adapters, why)) {
      std::fprintf(stderr, "drain: libpcap: %s\n", why.c_str());
      return 1;
    }
    // Both are open on the same interfaces: one burst fills both rings,
    // and each drain takes the same frames.
    std::vector<uint64_t> programSeen(static_cast<size_t>(adapters), 0);
    std::vector<uint64_t> pcapSeen(static_cast<size_t>(adapters), 0);
    auto programReceived = [&](int a) {
      PacketSocketNetpkt::RingStatistics s;
      driver.statistics(adapterSlots[a].handle, s);
      return s;
    };
    std::vector<double> programMs;
    std::vector<double> pcapMs;
    for (int rep = 0; rep < kReps + 1; ++rep) {
      for (int a = 0; a < adapters; ++a) {
        for (int f = 0; f < kRingSlots; ++f)
          senders[static_cast<size_t>(a)]->send(frame.data(), frame.size());
        const size_t i = static_cast<size_t>(a);
        programSeen[i] += kRingSlots;
        pcapSeen[i] += kRingSlots;
        if (!waitUntil([&] {
              return programReceived(a).received >= programSeen[i] &&
                     pcap.received(i) >= pcapSeen[i];
            })) {
          std::fprintf(stderr, "drain: the burst on %s did not arrive\n", farEnd(a).c_str());
          return 1;
        }
      }
      int programTaken = 0;
      int pcapTaken = 0;
      double programTime = 0;
      double pcapTime = 0;
      // Alternate which side drains first, so neither gains from the
      // other's cache footprint.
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
        std::fprintf(stderr, "drain: took %d (program) and %d (libpcap) of %d frames\n",
                     programTaken, pcapTaken, expected);
        return 1;
      }
      if (rep == 0) continue;  // warm-up
      programMs.push_back(programTime);
      pcapMs.push_back(pcapTime);
    }
    for (int a = 0; a < adapters; ++a)
      if (programReceived(a).dropped != 0 || pcap.dropped(static_cast<size_t>(a)) != 0) {
        std::fprintf(stderr, "drain: frames were dropped on %s\n", nearEnd(a).c_str());
        return 1;
      }
    const double frames = adapters * kRingSlots;
    const double programNs = median(programMs) * 1e6 / frames;
    const double pcapNs = median(pcapMs) * 1e6 / frames;
    perFrameRatio[row++] = programNs / pcapNs;
    std::printf("%2d adapter(s): program %.1f ns/frame, libpcap %.1f ns/frame, ratio %.2f\n",
                adapters, programNs, pcapNs, programNs / pcapNs);
    if (adapters == 16) drain16Ms = median(programMs);
    closeAdapters();
    setNetpkt(nullptr);
  }
  resetLinkState();
  std::printf(
      "drain per-frame cost, program / libpcap: %.2f (1 adapter), %.2f (16 adapters); "
      "target <= 1.00\n",
      perFrameRatio[0], perFrameRatio[1]);
  std::printf("drain of 16 full rings (8192 frames): %.2f ms (median of %d); target < 5 ms\n",
              drain16Ms, kReps);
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
  PacketSocketNetpkt driver;
  Narrowed narrowed(driver, nearEnds(kPairs));
  resetLinkState();
  resetMonitorState();
  setNetpkt(&narrowed);
  openAdapters();
  if (adapterCount != kPairs) {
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
  Responder() : network_(sim::defaultTopology()), socket_(farEnd(0), true) {}
  bool ok() const { return socket_.ok(); }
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
    pollfd p{socket_.fd(), POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(socket_.fd(), frame, sizeof frame, MSG_DONTWAIT);
      if (n <= 0) continue;
      for (const sim::Reply& r : network_.handle(0, frame, static_cast<size_t>(n))) {
        if (r.delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
        socket_.send(r.frame.data(), r.frame.size());
      }
    }
  }
  sim::Network network_;
  RawSocket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int runDiscovery() {
  constexpr double kFixedWaitsMs = 50 + 50 + 54 + 58;
  constexpr int kRuns = 10;
  std::printf("== discovery: startUp with one device behind a0, vs the fixed %.0f ms ==\n",
              kFixedWaitsMs);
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
  PacketSocketNetpkt driver;
  Narrowed narrowed(driver, {nearEnd(0)});
  std::vector<double> times;
  int status = 0;
  for (int run = 0; run < kRuns; ++run) {
    // A first start-up each time: nothing known about the device yet.
    resetLinkState();
    resetMonitorState();
    setNetpkt(&narrowed);
    const auto t0 = Clock::now();
    const int found = startUp();
    const double ms = msSince(t0);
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
  std::printf(
      "discovery: %.1f ms (median of %d, min %.1f, max %.1f); ratio to %.0f ms: %.3f "
      "(target within 5%%)\n",
      m, kRuns, *std::min_element(times.begin(), times.end()),
      *std::max_element(times.begin(), times.end()), kFixedWaitsMs, m / kFixedWaitsMs);
  return status;
}

}  // namespace
}  // namespace lc::bench

int main(int argc, char** argv) {
  std::string why;
  if (!lc::bench::insideTestNetwork(why)) {
    std::fprintf(stderr,
                 "wire_bench: not run: %s. Run it through scripts/bench.sh, or "
                 "scripts/netns-test.sh --pair a0:b0 ... --pair a15:b15 -- wire_bench\n",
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
  if (runs.empty()) runs = {"drain", "idle", "discovery"};
  int status = 0;
  for (const std::string& r : runs) {
    const int s = r == "drain"  ? lc::bench::runDrain()
                  : r == "idle" ? lc::bench::runIdle(idleSeconds)
                                : lc::bench::runDiscovery();
    if (s != 0) status = s;
  }
  return status;
}
