// The packet link on real packet sockets, over veth pairs in a network
// namespace that scripts/netns-test.sh made for this run (a0/b0, a1/b1).
// Every frame goes to those four interfaces only; main() refuses to run
// anywhere else.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/adapters.h"
#include "link/transfer.h"
#include "platform/packet_socket_netpkt.h"
#include "test_network_guard.h"

namespace lc::test {
namespace {

const std::set<std::string> kTestInterfaces = {"a0", "b0", "a1", "b1"};
constexpr uint16_t kMarkerEthertype = 0x88B5;  // local experimental: the tests' own markers

uint16_t networkOrder(uint16_t v) {
  return static_cast<uint16_t>((v << 8) | (v >> 8));
}

// The address the kernel shows for the interface, from sysfs.
MacAddress sysfsMac(const std::string& name) {
  std::ifstream in("/sys/class/net/" + name + "/address");
  std::string text;
  in >> text;
  MacAddress mac{};
  unsigned b[6] = {};
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6)
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
  return mac;
}

bool promiscuous(const std::string& name) {
  std::ifstream in("/sys/class/net/" + name + "/flags");
  unsigned flags = 0;
  in >> std::hex >> flags;
  return (flags & IFF_PROMISC) != 0;
}

size_t openDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// Waits up to three seconds for `done`: frames cross a veth pair
// asynchronously.
bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A plain packet socket of the test's own on one test interface, to send
// frames the program would not send and to see markers arrive.
class RawSocket {
 public:
  RawSocket(const std::string& name, uint16_t ethertype) {
    fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, networkOrder(ethertype));
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = networkOrder(ethertype);
    a.sll_ifindex = static_cast<int>(if_nametoindex(name.c_str()));
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool send(const std::vector<uint8_t>& frame) {
    return ::send(fd_, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
  }
  // The next frame that carries `nonce` in bytes 14-17, within three seconds.
  bool receive(uint32_t nonce) {
    uint8_t buffer[2048];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      uint32_t got = 0;
      if (n >= 18) std::memcpy(&got, buffer + 14, 4);
      if (got == nonce) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

std::vector<uint8_t> frameOf(uint16_t ethertype, const MacAddress& src, uint32_t tag,
                             size_t length = 60) {
  std::vector<uint8_t> f(length, 0);
  std::fill(f.begin(), f.begin() + 6, 0xFF);
  std::copy(src.begin(), src.end(), f.begin() + 6);
  f[12] = static_cast<uint8_t>(ethertype >> 8);
  f[13] = static_cast<uint8_t>(ethertype);
  std::memcpy(f.data() + 14, &tag, 4);
  return f;
}

uint32_t tagOf(const PacketRecord& p) {
  uint32_t tag = 0;
  std::memcpy(&tag, p.frameData + 14, 4);
  return tag;
}

// Given every frame sent on `from` before this call, returns once each of
// them has been offered to every socket on `to`: a marker sent after them
// on the same veth pair (the process is pinned to one processor, so the
// pair delivers in order) has arrived.
void settle(const std::string& from, const std::string& to) {
  static uint32_t nonce = 0x5E771E00;
  ++nonce;
  RawSocket watcher(to, kMarkerEthertype);
  RawSocket sender(from, kMarkerEthertype);
  ASSERT_TRUE(watcher.ok() && sender.ok());
  ASSERT_TRUE(sender.send(frameOf(kMarkerEthertype, sysfsMac(from), nonce)));
  ASSERT_TRUE(watcher.receive(nonce)) << "marker from " << from << " never reached " << to;
}

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLinkState();
    setNetpkt(&driver_);
    ASSERT_EQ(openAdapters(), 1);
    ASSERT_EQ(adapterCount, 4) << driver_.lastError();
  }
  void TearDown() override {
    closeAdapters();
    setNetpkt(nullptr);
    resetLinkState();
  }
  static int indexOf(const std::string& name) {
    for (int i = 0; i < adapterCount; ++i)
      if (name == adapterSlots[i].adapterName) return i;
    ADD_FAILURE() << name << " is not open";
    return 0;
  }
  // Takes the next frame of `adapter` as a copy and posts its read again.
  bool take(const std::string& name, PacketRecord& out) {
    const int adapter = indexOf(name);
    ReceiveSlot* slot = nullptr;
    if (!waitUntil([&] { return (slot = takeCompletedSlot(adapter)) != nullptr; })) return false;
    out = slot->packet;
    repostSlot(slot);
    return true;
  }
  bool nothingWaiting(const std::string& name) {
    ReceiveSlot* slot = takeCompletedSlot(indexOf(name));
    if (slot != nullptr) repostSlot(slot);
    return slot == nullptr;
  }
  int send(const std::string& name, uint32_t tag, uint16_t length = 60) {
    const int a = indexOf(name);
    const auto f = frameOf(kManagementEthertype, adapterSlots[a].hostMac, tag, length);
    return sendFrame(a, f.data(), length);
  }

  PacketSocketNetpkt driver_;
};

TEST_F(WireTest, ListsTheEthernetInterfacesInIndexOrderWithTheirAddresses) {
  std::vector<std::string> expected(kTestInterfaces.begin(), kTestInterfaces.end());
  std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
    return if_nametoindex(x.c_str()) < if_nametoindex(y.c_str());
  });
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(adapterSlots[i].adapterName, expected[static_cast<size_t>(i)]) << "adapter " << i;
    EXPECT_EQ(formatMac(adapterSlots[i].hostMac), formatMac(sysfsMac(expected[size_t(i)])));
    EXPECT_TRUE(promiscuous(expected[static_cast<size_t>(i)])) << expected[size_t(i)];
  }
}

TEST_F(WireTest, EntryNameQueriesReportTheSizeAndRefuseASmallBuffer) {
  const NetHandle list = driver_.enumStart();
  ASSERT_NE(list, kNoHandle);
  const NetHandle entry = driver_.enumFirst(list);
  ASSERT_NE(entry, kNoHandle);
  int32_t size = 0;
  EXPECT_EQ(driver_.enumName(entry, nullptr, &size), 0u);
  EXPECT_EQ(size, 3);  // two characters and the terminator
  char small[2];
  int32_t smallSize = sizeof small;
  EXPECT_EQ(driver_.enumName(entry, small, &smallSize), kErrorInsufficientBuffer);
  EXPECT_EQ(smallSize, 3);
  char name[3];
  EXPECT_EQ(driver_.enumName(entry, name, &size), 0u);
  EXPECT_EQ(name, std::string(adapterSlots[0].adapterName));
  driver_.enumRelease(entry);
  EXPECT_EQ(driver_.enumName(entry, name, &size), 87u) << "a released entry is gone";
  driver_.enumEnd(list);
}

TEST_F(WireTest, AFrameReachesThePeerOnlyAndNeverItsSender) {
  struct Case {
    const char* from;
    const char* to;
    uint16_t length;
    uint32_t stored;  // what the peer's record holds
  } cases[] = {
      {"a0", "b0", 18, 60},      // padded to the minimum
      {"b1", "a1", 1514, 1500},  // the record holds 1500 bytes
  };
  uint32_t tag = 100;
  for (const Case& c : cases) {
    ++tag;
    ASSERT_EQ(send(c.from, tag, c.length), 1) << driver_.lastError();
    PacketRecord got{};
    ASSERT_TRUE(take(c.to, got)) << c.from << " -> " << c.to;
    EXPECT_EQ(tagOf(got), tag);
    EXPECT_EQ(got.frameLength, c.stored);
    EXPECT_EQ(got.frameData[12], 0x88);
    EXPECT_EQ(got.frameData[13], 0x7B);
    for (uint32_t i = std::min<uint32_t>(c.length, 60); i < got.frameLength; ++i)
      ASSERT_EQ(got.frameData[i], 0) << "byte " << i;
    settle(c.from, c.to);
    for (const std::string& other : kTestInterfaces)
      EXPECT_TRUE(nothingWaiting(other)) << other << " after " << c.from << " -> " << c.to;
  }

  // Nor does an adapter see management frames that other sockets of the
  // host send out through it.
  RawSocket other("a0", 0);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other.send(frameOf(kManagementEthertype, sysfsMac("a0"), 9)));
  PacketRecord got{};
  ASSERT_TRUE(take("b0", got));
  EXPECT_EQ(tagOf(got), 9u);
  settle("a0", "b0");
  EXPECT_TRUE(nothingWaiting("a0"));
}

TEST_F(WireTest, TheFilterProgramIsInstalledAndOtherEthertypesStayOut) {
  const int fd = driver_.descriptor(adapterSlots[indexOf("b0")].handle);
  ASSERT_GE(fd, 0);
  sock_filter installed[8];
  socklen_t count = 8;  // counted in instructions
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_GET_FILTER, installed, &count), 0);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(std::memcmp(installed, kFrameFilterProgram, sizeof kFrameFilterProgram), 0);

  // Other ethertypes, the management one byte-swapped among them, sent
  // ahead of a management frame on the same pair, never reach the ring.
  RawSocket raw("a0", 0);
  ASSERT_TRUE(raw.ok());
  for (uint16_t type : {uint16_t{0x7B88}, uint16_t{0x0800}, kMarkerEthertype})
    ASSERT_TRUE(raw.send(frameOf(type, sysfsMac("a0"), 7)));
  ASSERT_EQ(send("a0", 8), 1);
  PacketRecord got{};
  ASSERT_TRUE(take("b0", got));
  EXPECT_EQ(tagOf(got), 8u);
  EXPECT_TRUE(nothingWaiting("b0"));
}

TEST_F(WireTest, RingHolds512FramesTakenInSlotOrderAndRefillsAfterRepost) {
  const int b0 = indexOf("b0");
  for (uint32_t tag = 0; tag < 600; ++tag) ASSERT_EQ(send("a0", tag), 1) << driver_.lastError();
  PacketSocketNetpkt::RingStatistics stats;
  ASSERT_TRUE(waitUntil([&] {
    return driver_.statistics(adapterSlots[b0].handle, stats) && stats.received >= 600;
  })) << "the ring was offered "
      << stats.received << " frames";
  EXPECT_EQ(stats.dropped, 88u) << "a full ring drops what does not fit";

  // Taken without reposting: every slot exactly once, lowest first, each
  // holding the frame the kernel put there in ring order.
  std::vector<ReceiveSlot*> taken;
  while (ReceiveSlot* slot = takeCompletedSlot(b0)) taken.push_back(slot);
  ASSERT_EQ(taken.size(), 512u);
  for (uint32_t s = 0; s < 512; ++s) {
    ASSERT_EQ(taken[s]->packet.slotIndex, s);
    ASSERT_EQ(tagOf(taken[s]->packet), s);
  }
  for (ReceiveSlot* slot : taken) repostSlot(slot);

  // The kernel's head has come round to slot 0 again.
  for (uint32_t tag = 600; tag < 605; ++tag) ASSERT_EQ(send("a0", tag), 1);
  for (uint32_t tag = 600; tag < 605; ++tag) {
    ReceiveSlot* slot = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (slot = takeCompletedSlot(b0)) != nullptr; }));
    EXPECT_EQ(slot->packet.slotIndex, tag - 600);
    EXPECT_EQ(tagOf(slot->packet), tag);
    repostSlot(slot);
  }
  settle("a0", "b0");
  EXPECT_TRUE(nothingWaiting("b0"));
}

TEST_F(WireTest, PacketFilterZeroReceivesNothingUntilItIsSetAgain) {
  const int b0 = indexOf("b0");
  ASSERT_EQ(setPacketFilter(b0, 0), 1) << driver_.lastError();
  EXPECT_FALSE(promiscuous("b0"));
  ASSERT_EQ(send("a0", 21), 1);
  settle("a0", "b0");
  EXPECT_TRUE(nothingWaiting("b0"));

  ASSERT_EQ(setPacketFilter(b0, kPacketTypePromiscuous), 1) << driver_.lastError();
  EXPECT_TRUE(promiscuous("b0"));
  ASSERT_EQ(send("a0", 22), 1);
  PacketRecord got{};
  ASSERT_TRUE(take("b0", got));
  EXPECT_EQ(tagOf(got), 22u);
}

TEST_F(WireTest, CloseReleasesEverythingAndReopenWorks) {
  ASSERT_EQ(closeAdapters(), 1);
  for (const std::string& name : kTestInterfaces) EXPECT_FALSE(promiscuous(name)) << name;
  const size_t descriptors = openDescriptors();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(openAdapters(), 1);
    ASSERT_EQ(adapterCount, 4);
    ASSERT_EQ(send("a1", 31), 1);
    PacketRecord got{};
    ASSERT_TRUE(take("b1", got)) << "round " << round;
    EXPECT_EQ(tagOf(got), 31u);
    ASSERT_EQ(closeAdapters(), 1);
    EXPECT_EQ(openDescriptors(), descriptors) << "round " << round;
  }
  ASSERT_EQ(openAdapters(), 1);  // for TearDown
}

// Without CAP_NET_RAW the interfaces are still listed, and an open says why
// it failed.
TEST(WireDeathTest, OpenWithoutTheCapabilityReportsPermissionDenied) {
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(10);
        PacketSocketNetpkt driver;
        const NetHandle list = driver.enumStart();
        size_t listed = 0;
        for (NetHandle e = driver.enumFirst(list); e != kNoHandle; e = driver.enumNext(list)) {
          ++listed;
          driver.enumRelease(e);
        }
        driver.enumEnd(list);
        if (listed != 4) std::_Exit(11);
        if (driver.W32N_OpenAdapterA("a0") != kNoHandle) std::_Exit(12);
        std::fprintf(stderr, "%s\n", driver.lastError().c_str());
        std::_Exit(driver.lastErrorKind() == NetError::PermissionDenied ? 0 : 13);
      },
      ::testing::ExitedWithCode(0), "CAP_NET_RAW");
}

}  // namespace
}  // namespace lc::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string why;
  if (!lc::test::insideTestNamespace(lc::test::kTestInterfaces, why)) {
    std::fprintf(stderr,
                 "e2e_tests: not run: %s. Run it through scripts/netns-test.sh --pair a0:b0 "
                 "--pair a1:b1 -- e2e_tests\n",
                 why.c_str());
    return 77;
  }
  // One processor: frames the tests send on one veth pair arrive in order.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  return RUN_ALL_TESTS();
}
