// The unprivileged window on real packet sockets: an ordinary user (nobody)
// opens the veth ends of a test network through the raw-capture helper and
// exchanges frames; without a capable helper the open fails and says what
// to do. Runs only inside the namespace scripts/netns-test.sh makes with
// one veth pair a0/b0; main() refuses to run anywhere else.
#include <grp.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "helper/open_client.h"
#include "link/adapters.h"
#include "link/transfer.h"
#include "platform/packet_socket_netpkt.h"
#include "test_network_guard.h"

namespace lc::test {
namespace {

namespace fs = std::filesystem;
constexpr uid_t kNobody = 65534;

uint16_t networkOrder(uint16_t v) {
  return static_cast<uint16_t>((v << 8) | (v >> 8));
}

// Gives `path` the file capability CAP_NET_RAW, permitted and effective,
// as `setcap cap_net_raw+ep` does.
bool grantNetRaw(const std::string& path) {
  vfs_cap_data data{};
  data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  data.data[CAP_TO_INDEX(CAP_NET_RAW)].permitted = CAP_TO_MASK(CAP_NET_RAW);
  return ::setxattr(path.c_str(), "security.capability", &data, sizeof data, 0) == 0;
}

// Becomes nobody, with no supplementary groups and so no capability.
void becomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    std::fputs("cannot become nobody\n", stderr);
    std::_Exit(100);
  }
}

std::string statusLine(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return line;
  return {};
}

std::vector<uint8_t> managementFrame(const MacAddress& src, uint32_t tag) {
  std::vector<uint8_t> f(60, 0);
  std::fill(f.begin(), f.begin() + 6, 0xFF);
  std::copy(src.begin(), src.end(), f.begin() + 6);
  f[12] = 0x88;
  f[13] = 0x7B;
  std::memcpy(f.data() + 14, &tag, 4);
  return f;
}

class HelperE2eTest : public ::testing::Test {
 protected:
  // The helper built here, copied into a folder the user nobody can reach:
  // one copy carries CAP_NET_RAW, one nothing, one only root may run.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/linkconf-helper-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* name : {"capable", "plain", "root-only"})
      fs::copy_file(defaultOpenHelperPath(), dir_ / name);
    fs::permissions(dir_ / "root-only", fs::perms::owner_all);
    ASSERT_TRUE(grantNetRaw(path("capable"))) << std::strerror(errno);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string path(const char* name) { return (dir_ / name).string(); }

  static fs::path dir_;
};
fs::path HelperE2eTest::dir_;

int indexOf(const char* name) {
  for (int i = 0; i < adapterCount; ++i)
    if (std::strcmp(adapterSlots[i].adapterName, name) == 0) return i;
  return -1;
}

// Sends a frame from `from` and waits up to three seconds for it on `to`.
bool crosses(const char* from, const char* to, uint32_t tag) {
  const int a = indexOf(from), b = indexOf(to);
  if (a < 0 || b < 0) return false;
  const auto frame = managementFrame(adapterSlots[a].hostMac, tag);
  if (sendFrame(a, frame.data(), static_cast<uint16_t>(frame.size())) != 1) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReceiveSlot* slot = takeCompletedSlot(b)) {
      uint32_t got = 0;
      std::memcpy(&got, slot->packet.frameData + 14, 4);
      repostSlot(slot);
      if (got == tag) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(HelperE2eTest, AnOrdinaryUserOpensThroughTheHelperAndExchangesFrames) {
  EXPECT_EXIT(
      {
        becomeNobody();
        if (statusLine("CapEff:") != "CapEff:\t0000000000000000") std::_Exit(10);
        PacketSocketNetpkt driver(path("capable"));
        resetLinkState();
        setNetpkt(&driver);
        if (openAdapters() != 1 || adapterCount != 2) {
          std::fprintf(stderr, "open: %s\n", driver.lastError().c_str());
          std::_Exit(11);
        }
        if (!crosses("a0", "b0", 0xA0B0) || !crosses("b0", "a0", 0xB0A0)) std::_Exit(12);
        if (statusLine("CapEff:") != "CapEff:\t0000000000000000") std::_Exit(13);
        closeAdapters();
        std::fputs("exchanged\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "exchanged");
}

TEST_F(HelperE2eTest, WithoutACapableHelperTheOpenSaysWhatToDo) {
  struct Case {
    const char* helper;
    std::string says;  // what went wrong, in the message
  } cases[] = {
      {"plain",
       "could not open it either: opening a packet socket for a0: Operation not permitted"},
      {"missing", "could not open it either: it is not installed"},
      {"root-only", "could not open it either: this user may not run it"},
  };
  for (const Case& c : cases) {
    const std::string helper = path(c.helper);
    // The message names the helper and both ways of enabling it.
    const std::string advice =
        "sudo dpkg-reconfigure linkconf; otherwise: sudo setcap "
        "cap_net_raw\\+ep " +
        helper + "\\) and to add you to the group linkconf";
    EXPECT_EXIT(
        {
          becomeNobody();
          PacketSocketNetpkt driver(helper);
          if (driver.W32N_OpenAdapterA("a0") != kNoHandle) std::_Exit(10);
          std::fprintf(stderr, "%s\n", driver.lastError().c_str());
          std::_Exit(driver.lastErrorKind() == NetError::PermissionDenied ? 0 : 11);
        },
        ::testing::ExitedWithCode(0), c.says + ".*" + advice)
        << c.helper;
  }
}

// What the helper hands over: for an Ethernet interface, a raw socket bound
// to it for the management ethertype whose filter drops everything, so no
// frame is waiting on it however many arrived; for anything else, a reason.
TEST_F(HelperE2eTest, TheHelperOpensOnlyEthernetInterfacesAndNothingWaitsOnTheSocket) {
  const HelperRun run = runOpenHelper(path("capable"), {"a0", "lo", "nosuch0"});
  ASSERT_EQ(run.failure, HelperFailure::None) << run.why;
  ASSERT_EQ(run.answers.size(), 3u);
  EXPECT_EQ(run.answers[1].reply.status, open_helper::OpenStatus::NotEthernet);
  EXPECT_EQ(run.answers[1].reply.text, "lo is not an Ethernet interface");
  EXPECT_EQ(run.answers[2].reply.status, open_helper::OpenStatus::NoSuchInterface);
  ASSERT_EQ(run.answers[0].reply.status, open_helper::OpenStatus::Opened)
      << run.answers[0].reply.text;
  const int fd = run.answers[0].socket.get();

  sockaddr_ll bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(bound.sll_ifindex, static_cast<int>(if_nametoindex("a0")));
  EXPECT_EQ(bound.sll_protocol, networkOrder(0x887B));
  sock_filter installed[4];
  socklen_t count = 4;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_GET_FILTER, installed, &count), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(installed[0].code, BPF_RET | BPF_K);
  EXPECT_EQ(installed[0].k, 0u);

  // A management frame from b0 reaches a watcher on a0, not the socket.
  const auto raw = [](const char* name) {
    const int s = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, networkOrder(0x887B));
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = networkOrder(0x887B);
    a.sll_ifindex = static_cast<int>(if_nametoindex(name));
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return OwnedFd(s);
  };
  const OwnedFd watcher = raw("a0");
  const OwnedFd sender = raw("b0");
  const auto frame = managementFrame(MacAddress{2, 0, 0, 0, 0, 0xB0}, 77);
  ASSERT_EQ(send(sender.get(), frame.data(), frame.size(), 0), 60);
  pollfd p{watcher.get(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1) << "the frame never reached a0";
  uint8_t buffer[64];
  EXPECT_EQ(recv(fd, buffer, sizeof buffer, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
}

}  // namespace
}  // namespace lc::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string why;
  if (!lc::test::insideTestNamespace({"a0", "b0"}, why)) {
    std::fprintf(stderr,
                 "e2e_helper_tests: not run: %s. Run it through scripts/netns-test.sh --pair a0:b0 "
                 "-- e2e_helper_tests\n",
                 why.c_str());
    return 77;
  }
  if (geteuid() != 0) {
    std::fputs("e2e_helper_tests: not run: setting up the helper copies needs root\n", stderr);
    return 77;
  }
  return RUN_ALL_TESTS();
}
