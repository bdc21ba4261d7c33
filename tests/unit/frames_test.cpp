// Frame builders against byte images written from the layouts, the senders
// as the wire sees them, and the recognition rules of every reader.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "fixtures.h"
#include "protocol/frames.h"

namespace lc::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Broadcast destination used by most images.
const MacAddress kDst = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const MacAddress kSrc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// A unicast destination, showing that the builders write the destination they are given.
const MacAddress kRemote = {0x00, 0x0B, 0x3B, 0x01, 0x02, 0x03};

// A byte image: the header bytes 0-13 from kDst/kSrc (or `dst`), then the
// listed bytes from offset 14, zero up to `length`.
Bytes image(size_t length, Bytes from14, const MacAddress& dst = kDst) {
  // The source bytes and the 0x88 0x7B ethertype are written out here rather than taken from kSrc,
  // so only frames built with kSrc as source can match.
  Bytes b = {dst[0], dst[1], dst[2], dst[3], dst[4], dst[5], 0x02,
             0x11,   0x22,   0x33,   0x44,   0x55,   0x88,   0x7B};
  // Grows to at least the body's end so the copy cannot overrun; the resize after the copy cuts
  // back to `length`. For image(18, {0x01, 0x07}, kRemote): 14 header bytes, 0x01 0x07, then two
  // zero bytes.
  b.resize(std::max(length, 14 + from14.size()), 0x00);
  std::copy(from14.begin(), from14.end(), b.begin() + 14);
  b.resize(length);
  return b;
}

// Turns a builder's fixed-size array into a vector so EXPECT_EQ can compare it with an image and
// print both.
template <size_t N>
Bytes bytes(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// Each builder's output must equal its written-out image byte for byte, length included.
TEST(FrameBuilderTest, EachFrameMatchesItsLayout) {
  const uint8_t key[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
  // The key lands at offsets 18-25 in both SetKey images; the options follow 0x1F 0x03 both in the
  // LocalOptions frame (offset 17) and in the SetKey frame after the key (offset 28), where the
  // first body byte becomes 0x02.
  const uint8_t options[3] = {0x40, 0x01, 0x02};
  const struct {
    const char* name;
    Bytes built;
    Bytes expected;
  } cases[] = {
      {"ParamRequest", bytes(buildParamRequest(kDst, kSrc)), image(18, {0x01, 0x07, 0x00, 0x00})},
      {"ParamRequest to a station", bytes(buildParamRequest(kRemote, kSrc)),
       image(18, {0x01, 0x07}, kRemote)},
      {"NetStats request, monitor form", bytes(buildNetStatsRequest(kDst, kSrc)),
       image(38, {0x01, 0x1A, 0xBB, 0x80})},
      {"NetStats request, discovery form", bytes(buildDiscoveryProbe(kDst, kSrc)),
       image(204, {0x01, 0x1A, 0xBB, 0x80})},
      {"ConfigBlockMsg request, EEPROM", bytes(buildConfigBlockRequest(kDst, kSrc, 0x00)),
       image(32, {0x01, 0x19, 0x0F, 0x00})},
      {"ConfigBlockMsg request, RAM", bytes(buildConfigBlockRequest(kDst, kSrc, 0x10)),
       image(32, {0x01, 0x19, 0x0F, 0x10})},
      {"SetKey with LocalOptions", bytes(buildSetKey(kDst, kSrc, 1, key, options)),
       image(32, {0x02, 0x04, 0x09, 0x01, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x1F,
                  0x03, 0x40, 0x01, 0x02, 0x00})},
      {"SetKey alone, still 32 bytes", bytes(buildSetKey(kRemote, kSrc, 0, key, nullptr)),
       image(32, {0x01, 0x04, 0x09, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18},
             kRemote)},
      {"LocalOptions", bytes(buildLocalOptions(kDst, kSrc, options)),
       image(20, {0x01, 0x1F, 0x03, 0x40, 0x01, 0x02})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(FrameBuilderTest, WriterRefusesEveryWritePastTheEnd) {
  uint8_t buffer[8] = {};
  // Capacity 6 on an 8-byte buffer: byte 6 lies just past the limit, so a write that slipped
  // through would show there.
  FrameWriter w(buffer, 6);
  // A MAC at offset 0 fills bytes 0-5 exactly, the largest write that fits.
  w.putMac(0, kSrc);
  EXPECT_TRUE(w.ok());
  // One byte at offset 6 is past the end and clears ok().
  w.put(6, 0xEE);
  EXPECT_FALSE(w.ok());
  FrameWriter straddling(buffer, 6);
  // A MAC at offset 1 needs bytes 1-6; the write is refused as a whole rather than cut short.
  straddling.putMac(1, kRemote);
  EXPECT_FALSE(straddling.ok());
  // Byte 6 still zero and byte 1 still kSrc's 0x11 from the first writer show that none of the
  // refused MAC was written.
  EXPECT_EQ(buffer[6], 0x00);
  EXPECT_EQ(buffer[1], 0x11);  // the refused write left the buffer alone
}

// One emulated adapter whose address is kSrc, so what it sends matches the source bytes written
// into image.
class SenderTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    driver_.addAdapter("eth0", kSrc);
    ASSERT_EQ(openAdapters(), 1);
  }
  // The driver records each frame handed to it; back() is the latest.
  const Frame& lastSent() { return driver_.adapter(0).sent.back(); }
};

// The builders make 18-, 38- and 32-byte requests; each reaches the driver zero-padded to 60, and
// the send slot records 60.
TEST_F(SenderTest, ShortRequestsArePaddedToSixtyOnTheWire) {
  ASSERT_EQ(sendParamRequest(0, kSrc, kDst), 1);
  EXPECT_EQ(sendSlots[0].length, 60);
  EXPECT_EQ(lastSent(), image(60, {0x01, 0x07, 0x00, 0x00}));

  ASSERT_EQ(sendNetStatsRequest(0, kSrc, kDst), 1);
  EXPECT_EQ(lastSent(), image(60, {0x01, 0x1A, 0xBB, 0x80}));

  ASSERT_EQ(requestConfigBlock(0, kSrc, kDst, 0x10), 1);
  EXPECT_EQ(lastSent(), image(60, {0x01, 0x19, 0x0F, 0x10}));
}

TEST_F(SenderTest, SendResultIsPassedOn) {
  // Refuse mode makes the driver reject every send; each sender passes that failure on as 0.
  driver_.adapter(0).sendMode = SendMode::Refuse;
  EXPECT_EQ(sendParamRequest(0, kSrc, kDst), 0);
  EXPECT_EQ(sendNetStatsRequest(0, kSrc, kDst), 0);
  EXPECT_EQ(requestConfigBlock(0, kSrc, kDst, 0x00), 0);
}

TEST(FrameReaderTest, NetStatsStationEntries) {
  // Entries are 12 bytes from offset 24: entry i starts at 24 + 12*i, so entry 14 spans 192-203,
  // the last bytes of a 204-byte reply.
  Bytes reply = image(204, {0x01, 0x1A, 0xBB, 0x01});
  // Entry 0 at 24-35, entry 14 at 192-203: address, then rate value 0x0102
  // stored least significant byte first.
  const Bytes entry0 = {0x00, 0x0B, 0x3B, 0x00, 0x00, 0x01, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE};
  // Bytes 6-7 of an entry hold the rate least significant first: 0xFF 0x7F gives 0x7FFF; the 0xEE
  // tail does not enter the result.
  const Bytes entry14 = {0x00, 0x0B, 0x3B, 0x00, 0x00, 0x0E, 0xFF, 0x7F, 0xEE, 0xEE, 0xEE, 0xEE};
  std::copy(entry0.begin(), entry0.end(), reply.begin() + 24);
  std::copy(entry14.begin(), entry14.end(), reply.begin() + 192);

  const StationReport first = netStatsEntry(reply.data(), reply.size(), 0);
  EXPECT_EQ(first.mac, (MacAddress{0x00, 0x0B, 0x3B, 0x00, 0x00, 0x01}));
  EXPECT_EQ(first.rateValue, 0x0102);
  const StationReport last = netStatsEntry(reply.data(), reply.size(), 14);
  EXPECT_EQ(last.mac, (MacAddress{0x00, 0x0B, 0x3B, 0x00, 0x00, 0x0E}));
  EXPECT_EQ(last.rateValue, 0x7FFF);

  // Cut inside entry 14's rate: the missing byte reads as zero.
  const StationReport cut = netStatsEntry(reply.data(), 199, 14);
  EXPECT_EQ(cut.mac, last.mac);
  EXPECT_EQ(cut.rateValue, 0x00FF);
  // There is no entry 15.
  EXPECT_EQ(netStatsEntry(reply.data(), reply.size(), 15).rateValue, 0);
}

// Which reader takes which frame. Columns: classification's local-device
// test, its block test, monitor ParamReply, monitor NetStats reply, monitor
// ConfigBlockMsg reply, setKey read-back.
TEST(FrameReaderTest, RecognitionRules) {
  // Every frame in the table comes from this device address to kSrc.
  const MacAddress device = {0x00, 0x0B, 0x3B, 0x00, 0x00, 0x01};
  auto from = [&](Bytes body, size_t length = 60) {
    return managementFrame(kSrc, device, std::move(body), length);
  };
  auto withEthertype = [](Frame f, uint8_t hi, uint8_t lo) {
    f[12] = hi;
    f[13] = lo;
    return f;
  };
  // A short frame reads as zero-padded: the cut-off 0x80 reads as 0x00.
  auto cut = [](Frame f, size_t n) {
    f.resize(n);
    return f;
  };
  // Some rows to note: under ethertype 0x0800 a NetStats reply is still taken by the local-device
  // and NetStats tests, while the ParamReply and ConfigBlockMsg readers refuse 0x887C and 0x887A;
  // the block test takes the EEPROM reply even under 0x887A; a RAM reply is taken only by the
  // ConfigBlockMsg reader.
  const struct {
    const char* name;
    Frame frame;
    bool local, block, param, netStats, configBlock, readBack;
  } cases[] = {
      {"NetStats reply kind 1", from({1, 0x1A, 0xBB, 0x01}, 204), 1, 0, 0, 1, 0, 0},
      {"NetStats reply kind 0", from({1, 0x1A, 0xBB, 0x00}, 204), 1, 0, 0, 1, 0, 0},
      {"NetStats request", from({1, 0x1A, 0xBB, 0x80}), 0, 0, 0, 0, 0, 0},
      {"NetStats 0x81: a reply for the monitor only", from({1, 0x1A, 0xBB, 0x81}), 0, 0, 0, 1, 0,
       0},
      {"NetStats reply, other ethertype", withEthertype(from({1, 0x1A, 0xBB, 0x01}), 0x08, 0x00), 1,
       0, 0, 1, 0, 0},
      {"NetStats request cut after the type", cut(from({1, 0x1A, 0xBB, 0x80}), 16), 1, 0, 0, 1, 0,
       0},
      {"PresenceReply", from({1, 0x1E, 0x01, 0x00}), 1, 0, 0, 0, 0, 0},
      {"PresenceReply, bit 7 set", from({1, 0x1E, 0x01, 0x80}), 0, 0, 0, 0, 0, 0},
      {"ParamReply", from({1, 0x08, 0x00}), 0, 0, 1, 0, 0, 0},
      {"ParamReply, other ethertype", withEthertype(from({1, 0x08}), 0x88, 0x7C), 0, 0, 0, 0, 0, 0},
      {"ConfigBlockMsg reply, EEPROM", from({1, 0x19, 0x33, 0x01}, 68), 0, 1, 0, 0, 1, 1},
      {"ConfigBlockMsg reply, RAM", from({1, 0x19, 0x33, 0x02}, 68), 0, 0, 0, 0, 1, 0},
      {"ConfigBlockMsg, 0x32 data bytes", from({1, 0x19, 0x32, 0x01}, 68), 0, 0, 0, 0, 0, 0},
      {"ConfigBlockMsg request", from({1, 0x19, 0x0F, 0x00}), 0, 0, 0, 0, 0, 0},
      {"ConfigBlockMsg reply, other ethertype",
       withEthertype(from({1, 0x19, 0x33, 0x01}, 68), 0x88, 0x7A), 0, 1, 0, 0, 0, 0},
      {"entry count ignored", from({0, 0x1A, 0xBB, 0x02}, 204), 1, 0, 0, 1, 0, 0},
  };
  // Each frame goes through all six readers, and the case name marks any mismatch.
  for (const auto& c : cases) {
    const uint8_t* f = c.frame.data();
    const size_t n = c.frame.size();
    EXPECT_EQ(isLocalDeviceReport(f, n), c.local) << c.name;
    EXPECT_EQ(carriesEepromBlock(f, n), c.block) << c.name;
    EXPECT_EQ(isParamReply(f, n), c.param) << c.name;
    EXPECT_EQ(isNetStatsReply(f, n), c.netStats) << c.name;
    EXPECT_EQ(isConfigBlockReply(f, n), c.configBlock) << c.name;
    EXPECT_EQ(isReadBackReply(f, n), c.readBack) << c.name;
  }
}

// A null pointer and a one-byte buffer both passed with length 0 must match nothing; the buffer
// holds 0x1A, the NetStats type value, yet with length 0 it reads as empty.
TEST(FrameReaderTest, EmptyAndNullFramesMatchNothing) {
  const uint8_t none[1] = {0x1A};
  for (const uint8_t* f : {static_cast<const uint8_t*>(nullptr), none}) {
    EXPECT_FALSE(isParamReply(f, 0));
    EXPECT_FALSE(isConfigBlockReply(f, 0));
    EXPECT_FALSE(carriesEepromBlock(f, 0));
    // A NetStats test on nothing: type reads 0.
    EXPECT_FALSE(isNetStatsReply(f, 0));
    EXPECT_FALSE(isLocalDeviceReport(f, 0));
  }
}

}  // namespace
}  // namespace lc::test
