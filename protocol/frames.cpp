/*
 * Builds and recognises management frames by byte offset: destination at 0, source at 6, EtherType
 * 0x887B at 12-13, then an entry count at 14, the entry type at 15, its data length at 16 and its
 * data from 17. FrameWriter drops any out-of-range write and clears ok_ instead. The send helpers
 * build a fixed-size array and hand all N bytes to sendFrame.
 */
#include "protocol/frames.h"

#include <cstring>

#include "link/transfer.h"

namespace lc {

void FrameWriter::clear() {
  if (data_ != nullptr) std::memset(data_, 0, length_);
}

void FrameWriter::put(size_t offset, uint8_t value) {
  // A null buffer or an offset past the end drops the write and leaves ok_ false for the caller to
  // check.
  if (data_ == nullptr || offset >= length_) {
    ok_ = false;
    return;
  }
  data_[offset] = value;
}

void FrameWriter::putBytes(size_t offset, const uint8_t* bytes, size_t n) {
  // Checked as n > length_ - offset after offset <= length_, so offset + n cannot overflow; n of 0
  // at offset == length_ is accepted.
  if (data_ == nullptr || bytes == nullptr || offset > length_ || n > length_ - offset) {
    ok_ = false;
    return;
  }
  std::memcpy(data_ + offset, bytes, n);
}

void FrameWriter::putHeader(const MacAddress& dst, const MacAddress& src) {
  putMac(0, dst);
  putMac(6, src);
  put(12, 0x88);
  put(13, 0x7B);
}

void FrameReader::copy(size_t from, uint8_t* out, size_t n) const {
  for (size_t i = 0; i < n; ++i) out[i] = at(from + i);
}

MacAddress FrameReader::mac(size_t offset) const {
  MacAddress m;
  copy(offset, m.data(), m.size());
  return m;
}

namespace {

// A zero-filled frame of N bytes with the header and a first entry of
// `type` announcing `dataLength` bytes.
template <size_t N>
std::array<uint8_t, N> startFrame(const MacAddress& dst, const MacAddress& src, uint8_t entries,
                                  uint8_t type, uint8_t dataLength) {
  // Value-initialised, so every byte not written stays 0; the writer's ok flag is never read here.
  std::array<uint8_t, N> frame{};
  FrameWriter w(frame.data(), frame.size());
  w.putHeader(dst, src);
  w.put(14, entries);
  w.put(15, type);
  w.put(16, dataLength);
  return frame;
}

template <size_t N>
int send(int adapter, const std::array<uint8_t, N>& frame) {
  return sendFrame(adapter, frame.data(), static_cast<uint16_t>(N));
}

constexpr uint8_t kRequestBit = 0x80;
constexpr uint8_t kNetStatsAnnounced = 0xBB;     // 187 data bytes
constexpr uint8_t kConfigBlockReplyData = 0x33;  // 51 data bytes: source and block

}  // namespace

std::array<uint8_t, kParamRequestLength> buildParamRequest(const MacAddress& dst,
                                                           const MacAddress& src) {
  return startFrame<kParamRequestLength>(dst, src, 1, kTypeParamRequest, 0);
}

std::array<uint8_t, kNetStatsRequestLength> buildNetStatsRequest(const MacAddress& dst,
                                                                 const MacAddress& src) {
  // Data length 0xBB is announced whatever kNetStatsRequestLength is; byte 17 set to 0x80 marks
  // the frame as a request.
  auto frame = startFrame<kNetStatsRequestLength>(dst, src, 1, kTypeNetStats, kNetStatsAnnounced);
  frame[17] = kRequestBit;
  return frame;
}

std::array<uint8_t, kDiscoveryProbeLength> buildDiscoveryProbe(const MacAddress& dst,
                                                               const MacAddress& src) {
  // Same content as the NetStats request; only the length constant kDiscoveryProbeLength sets it
  // apart.
  auto frame = startFrame<kDiscoveryProbeLength>(dst, src, 1, kTypeNetStats, kNetStatsAnnounced);
  frame[17] = kRequestBit;
  return frame;
}

std::array<uint8_t, kConfigBlockRequestLength> buildConfigBlockRequest(const MacAddress& dst,
                                                                       const MacAddress& src,
                                                                       uint8_t selector) {
  auto frame = startFrame<kConfigBlockRequestLength>(dst, src, 1, kTypeConfigBlockMsg, 0x0F);
  frame[17] = selector;
  return frame;
}

std::array<uint8_t, kSetKeyLength> buildSetKey(const MacAddress& dst, const MacAddress& src,
                                               uint8_t keySelect, const uint8_t* key,
                                               const uint8_t* options) {
  // With options the frame carries two entries: the key entry (selector at 17, key from 18,
  // announced length 1 + kKeyLength) and a local-options entry whose type, count and options start
  // at 26.
  auto frame =
      startFrame<kSetKeyLength>(dst, src, options != nullptr ? 2 : 1, kTypeSetKey, 1 + kKeyLength);
  FrameWriter w(frame.data(), frame.size());
  w.put(17, keySelect);
  w.putBytes(18, key, kKeyLength);
  if (options != nullptr) {
    w.put(26, kTypeLocalOptions);
    w.put(27, kOptionCount);
    w.putBytes(28, options, kOptionCount);
  }
  return frame;
}

std::array<uint8_t, kLocalOptionsLength> buildLocalOptions(const MacAddress& dst,
                                                           const MacAddress& src,
                                                           const uint8_t* options) {
  auto frame = startFrame<kLocalOptionsLength>(dst, src, 1, kTypeLocalOptions, kOptionCount);
  FrameWriter w(frame.data(), frame.size());
  w.putBytes(17, options, kOptionCount);
  return frame;
}

// Parameters come as source then destination, the reverse of the builders' order.
int sendParamRequest(int adapter, const MacAddress& src, const MacAddress& dst) {
  return send(adapter, buildParamRequest(dst, src));
}

int sendNetStatsRequest(int adapter, const MacAddress& src, const MacAddress& dst) {
  return send(adapter, buildNetStatsRequest(dst, src));
}

int requestConfigBlock(int adapter, const MacAddress& src, const MacAddress& dst,
                       uint8_t selector) {
  return send(adapter, buildConfigBlockRequest(dst, src, selector));
}

bool isSelfAddressed(const uint8_t* frame, size_t length) {
  const FrameReader f(frame, length);
  const MacAddress dst = f.mac(0);
  // A destination equal to the source marks a frame the local device addressed to itself;
  // broadcast in both fields does not count.
  return dst == f.mac(6) && dst != kBroadcastMac;
}

bool isLocalDeviceReport(const uint8_t* frame, size_t length) {
  const FrameReader f(frame, length);
  // Bit 7 of the first data byte is the request bit, so only replies qualify.
  return (f.type() == kTypeNetStats || f.type() == kTypePresenceReply) &&
         (f.firstData() & kRequestBit) == 0;
}

bool carriesEepromBlock(const uint8_t* frame, size_t length) {
  const FrameReader f(frame, length);
  // Unlike isReadBackReply, the EtherType at 12-13 is not checked here.
  return f.type() == kTypeConfigBlockMsg && f.dataLength() == kConfigBlockReplyData &&
         f.firstData() == kSourceEeprom;
}

bool isParamReply(const uint8_t* frame, size_t length) {
  const FrameReader f(frame, length);
  return f.managementEthertype() && f.type() == kTypeParamReply;
}

bool isNetStatsReply(const uint8_t* frame, size_t length) {
  const FrameReader f(frame, length);
  // Compares the whole byte, not bit 7: a first data byte of 0x81 counts as a reply here but not
  // in isLocalDeviceReport.
  return f.type() == kTypeNetStats && f.firstData() != kRequestBit;
}

bool isConfigBlockReply(const uint8_t* frame, size_t length) {
  const FrameReader f(frame, length);
  return f.managementEthertype() && f.type() == kTypeConfigBlockMsg &&
         f.dataLength() == kConfigBlockReplyData;
}

bool isReadBackReply(const uint8_t* frame, size_t length) {
  return isConfigBlockReply(frame, length) &&
         FrameReader(frame, length).firstData() == kSourceEeprom;
}

StationReport netStatsEntry(const uint8_t* frame, size_t length, size_t k) {
  // An index past the table gives a value-initialised report.
  if (k >= kNetStatsEntries) return {};
  const FrameReader f(frame, length);
  // Entries of 12 bytes start at 24: a MAC address, then a 16-bit little-endian value at +6; entry
  // 2 spans bytes 48-59, with its value at 54-55.
  const size_t at = 24 + 12 * k;
  return {f.mac(at), f.u16le(at + 6)};
}

}  // namespace lc
