// plcsim's frame loop on socketpairs (one message, one frame) and a clock
// the test moves: replies after their delay, what is ignored, the change
// signal for the report, and the flood.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "fixtures.h"
#include "protocol/frames.h"
#include "sim/frame_loop.h"
#include "sim/network.h"

namespace lc::test {
namespace {

// The host's source address in every request; replies and flood frames are checked to come back
// addressed to it.
const MacAddress kHost = mac(0x0A);

// Each port is one SOCK_SEQPACKET socketpair: the loop is given end 0 of each pair and the test
// speaks through end 1. Time is now_, read through the lambda handed to the loop, so nothing falls
// due until a test raises now_ and calls step again.
class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    topology_ = sim::defaultTopology();
    // Station 1 answers 40 ms late, so its ParamReply is held back while the others go out on the
    // first step.
    topology_.stations[1].latencyMs = 40;
    // An adapter entry with nothing behind it becomes port 1: requests sent there draw no reply
    // and no flood.
    topology_.adapters.push_back({});  // port 1: nothing behind it
    network_ = sim::Network(topology_);
    // SEQPACKET keeps message boundaries, so one send is one frame and one recv returns one whole
    // frame.
    for (auto& p : pairs_) ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, p), 0);
    // Built in place once both pairs exist; the optional lets TearDown destroy the loop before the
    // descriptors it was given are closed.
    loop_.emplace(network_, std::vector<int>{pairs_[0][0], pairs_[1][0]}, [this] { return now_; });
  }
  void TearDown() override {
    loop_.reset();
    // Entries still at -1 are skipped: a pair that never opened, or an end a test closed itself.
    for (auto& p : pairs_)
      for (int fd : p)
        if (fd >= 0) close(fd);
  }
  // The host side: sends a frame on port `port`, takes what came back.
  void hostSends(size_t port, const Frame& frame) {
    // SEQPACKET sends the whole message or fails, so any other count is an error; the ASSERT
    // leaves only this helper.
    ASSERT_EQ(send(pairs_[port][1], frame.data(), frame.size(), 0),
              static_cast<ssize_t>(frame.size()));
  }
  std::vector<Frame> hostReceives(size_t port) {
    std::vector<Frame> out;
    uint8_t buffer[2048];
    // MSG_DONTWAIT makes recv return -1 once the queue is empty instead of blocking, so this
    // gathers every frame pending now and no more; 2048 bytes exceeds every frame these tests
    // draw.
    for (ssize_t n; (n = recv(pairs_[port][1], buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
      out.emplace_back(buffer, buffer + n);
    return out;
  }
  // Source addresses (bytes 6-11) in arrival order, to check who answered and in what sequence.
  static std::vector<std::string> sources(const std::vector<Frame>& frames) {
    std::vector<std::string> out;
    for (const Frame& f : frames) out.push_back(formatMac(f.data() + 6));
    return out;
  }
  const sim::Station& station(size_t i) const { return topology_.stations[i]; }
  std::string localMac() const { return formatMac(topology_.adapters[0].localDevice->mac); }

  sim::Topology topology_;
  sim::Network network_;
  int pairs_[2][2] = {{-1, -1}, {-1, -1}};
  // Starts at 5000, so delays are measured from a nonzero time.
  uint64_t now_ = 5000;
  std::optional<sim::FrameLoop> loop_;
};

TEST_F(FrameLoopTest, RepliesGoOutOnTheirPortAfterTheirDelay) {
  hostSends(0, managementFrame(kBroadcastMac, kHost, {1, kTypeParamRequest, 0, 0}, 18));
  hostSends(1, managementFrame(kBroadcastMac, kHost, {1, kTypeParamRequest, 0, 0}, 18));
  // One step at 5000 answers both requests at once, all but the delayed station.
  loop_->step(0);
  const std::vector<Frame> first = hostReceives(0);
  EXPECT_EQ(sources(first), (std::vector<std::string>{localMac(), formatMac(station(0).mac),
                                                      formatMac(station(2).mac)}));
  for (const Frame& f : first) {
    // The 18-byte request is answered with 60-byte frames.
    EXPECT_EQ(f.size(), 60u);
    EXPECT_EQ(formatMac(f.data()), formatMac(kHost)) << "answered to the request's source";
    EXPECT_EQ(f[15], kTypeParamReply);
  }
  EXPECT_TRUE(hostReceives(1).empty()) << "nothing behind port 1";

  // At 39 ms station 1 is not yet due; at exactly 40 ms its reply goes out.
  now_ += 39;
  loop_->step(0);
  EXPECT_TRUE(hostReceives(0).empty());
  now_ += 1;
  loop_->step(0);
  EXPECT_EQ(sources(hostReceives(0)), std::vector<std::string>{formatMac(station(1).mac)});
  // Both requests count as received, including the one on port 1 that drew nothing; sent is the
  // three immediate replies plus the delayed one.
  EXPECT_EQ(loop_->counters().received, 2u);
  EXPECT_EQ(loop_->counters().sent, 4u);
}

TEST_F(FrameLoopTest, OtherEthertypesAreIgnoredAndOnlyKeyChangesAreReported) {
  Frame other = managementFrame(kBroadcastMac, kHost, {1, kTypeParamRequest, 0, 0});
  // Clearing byte 13 gives ethertype 0x8800; such a frame is not even counted as received.
  other[13] = 0x00;  // 0x8800
  hostSends(0, other);
  loop_->step(0);
  EXPECT_TRUE(hostReceives(0).empty());
  EXPECT_EQ(loop_->counters().received, 0u);

  hostSends(0, managementFrame(kBroadcastMac, kHost, {1, kTypeNetStats, 0xBB, 0x80}, 38));
  loop_->step(0);
  EXPECT_EQ(hostReceives(0).size(), 1u);
  EXPECT_FALSE(loop_->takeChange()) << "a request changes no key";

  // Same leading bytes as a SetKey without options from buildSetKey in frames_test: 1, the type,
  // 9, key index 1, then the key.
  std::vector<uint8_t> setKey = {1, kTypeSetKey, 9, 1};
  const sim::Key key = sim::passwordKey("NewNetwork");
  setKey.insert(setKey.end(), key.begin(), key.end());
  hostSends(0, managementFrame(kBroadcastMac, kHost, setKey, 32));
  loop_->step(0);
  // takeChange returns the flag and clears it, so the call right after gives false.
  EXPECT_TRUE(loop_->takeChange());
  EXPECT_FALSE(loop_->takeChange()) << "reported once";
  EXPECT_EQ(network_.localDevice(0)->self.key(1), key);

  // Writing the key the device already holds raises no change.
  hostSends(0, managementFrame(kBroadcastMac, kHost, setKey, 32));  // the same key again
  loop_->step(0);
  EXPECT_FALSE(loop_->takeChange()) << "no change, nothing to rewrite";
}

TEST_F(FrameLoopTest, FloodSendsTheRateOfValidRepliesToTheHost) {
  // The host has spoken once: flood frames go to its address.
  hostSends(0, managementFrame(kBroadcastMac, kHost, {1, kTypeNetStats, 0xBB, 0x80}, 38));
  loop_->step(0);
  // Drops the reply to that request so only flood frames are gathered below.
  hostReceives(0);

  // With this setting, 100 steps of 10 ms yield exactly 1000 frames, all on port 0.
  loop_->setFlood(1000, 7);
  std::vector<Frame> frames;
  for (int i = 0; i < 100; ++i) {  // one second in steps of 10 ms
    now_ += 10;
    loop_->step(0);
    for (Frame& f : hostReceives(0)) frames.push_back(std::move(f));
  }
  EXPECT_EQ(frames.size(), 1000u);
  EXPECT_TRUE(hostReceives(1).empty()) << "nothing behind port 1 to flood from";
  EXPECT_EQ(loop_->counters().flood, 1000u);

  std::map<uint8_t, int> kinds;
  std::map<std::string, int> paramSenders;
  // Every flood frame must be a management frame to the host; its type picks which layout is
  // checked.
  for (const Frame& f : frames) {
    const FrameReader r(f.data(), f.size());
    ASSERT_TRUE(r.managementEthertype());
    ASSERT_EQ(formatMac(r.mac(0)), formatMac(kHost));
    ++kinds[r.type()];
    switch (r.type()) {
      case kTypeParamReply:
        EXPECT_EQ(f.size(), 60u);
        ++paramSenders[formatMac(r.mac(6))];
        break;
      case kTypeNetStats:
        EXPECT_EQ(f.size(), kNetStatsReplyLength);
        EXPECT_EQ(formatMac(r.mac(6)), localMac());
        EXPECT_EQ(r.firstData(), 1) << "kind 1, bit 7 clear: a reply";
        // The first station entry, at byte 24, is station 0.
        EXPECT_EQ(formatMac(r.mac(24)), formatMac(station(0).mac));
        break;
      case kTypeConfigBlockMsg:
        EXPECT_EQ(f.size(), kConfigBlockReplyLength);
        EXPECT_EQ(r.dataLength(), 0x33);
        EXPECT_TRUE(r.firstData() == kSourceEeprom || r.firstData() == kSourceRam);
        // Byte 18 is where the block begins inside the reply.
        EXPECT_EQ(formatMac(r.mac(18)), localMac()) << "the block starts with the device's MAC";
        break;
      default:
        ADD_FAILURE() << "type " << int(r.type());
    }
  }
  // Exactly three types appear, and each more than 250 times out of the 1000.
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(paramSenders.size(), 3u) << "ParamReplies from every station";
  for (const auto& [type, n] : kinds) EXPECT_GT(n, 250) << "type " << int(type);

  // Stopped: nothing more, however long.
  loop_->setFlood(0);
  // A whole second later with the flood off, a step still sends nothing.
  now_ += 1000;
  loop_->step(0);
  EXPECT_TRUE(hostReceives(0).empty());
}

TEST_F(FrameLoopTest, APortWhosePeerIsGoneFailsOnceAndIsLeftAlone) {
  // Closing the host end of port 1 makes the loop's next step report the failure on that port.
  close(pairs_[1][1]);
  // Marked closed so TearDown does not close it a second time.
  pairs_[1][1] = -1;
  loop_->step(0);
  EXPECT_EQ(loop_->failure(), "closed");
  EXPECT_EQ(loop_->failedPort(), 1u);
  // Port 0 still works.
  hostSends(0, managementFrame(kBroadcastMac, kHost, {1, kTypeNetStats, 0xBB, 0x80}, 38));
  // The failed port does not stop port 0 from answering.
  loop_->step(0);
  EXPECT_EQ(hostReceives(0).size(), 1u);
}

}  // namespace
}  // namespace lc::test
