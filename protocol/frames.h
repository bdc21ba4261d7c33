// Management frames: the layout of every frame the program sends, the one
// writer and reader every frame goes through, the tests each reader applies
// to a received frame, and the two simplest senders.
//
// Owns nothing. Calls: sendFrame (link/transfer.h).
//
// Layout. Offsets count from the first byte of the destination address.
// Every frame the program builds starts zero-filled with this header:
//
//   0   6  destination MacAddress (broadcast: the local device)
//   6   6  source MacAddress (the adapter's hostMac, except the discovery probe)
//   12  2  ethertype 0x887B, most significant byte first
//   14  1  number of entries that follow (1 or 2 in frames the program sends)
//   15  .. entries: type (1 byte), data length (1 byte), data
//
// Readers look only at the first entry (type at 15, length at 16, first data
// byte at 17) and never at the entry count. A frame under 60 bytes goes on
// the wire zero-padded to 60 (sendFrame); the lengths below are those handed
// to sendFrame.
//
// Frames sent (bytes not listed are zero):
//
//   ParamRequest, 18 bytes:     15 0x07, 16 0x00, 17 0x00
//   NetStats request, monitor form, 38 bytes:
//                               15 0x1A, 16 0xBB (187 data bytes announced,
//                               20 present), 17 0x80 (bit 7: request)
//   NetStats request, discovery form, 204 bytes: bytes 12-17 as the monitor
//                               form, 18-203 zero (all 187 data bytes present)
//   ConfigBlockMsg request, 32 bytes:
//                               15 0x19, 16 0x0F, 17 selector (0x00 or 0x10)
//   SetKey, 32 bytes also with one entry:
//                               14 0x01, or 0x02 with a LocalOptions entry
//                               15 0x04, 16 0x09, 17 key select, 18-25 key,
//                               26 0x1F, 27 0x03, 28-30 options 0, 1, 2
//                               (26-30 zero with one entry), 31 0x00
//   LocalOptions, 20 bytes:     15 0x1F, 16 0x03, 17-19 options 0, 1, 2
//
// Frames read:
//
//   NetStats reply, 204 bytes:  15 0x1A, 16 length (not tested), 17 bit 7
//                               clear, bits 0-6 the device kind, 18-23 not
//                               read, 24 + 12k station entry k (k = 0..14):
//                               +0 6 bytes station address, +6 rate value
//                               16-bit little-endian, +8 4 bytes not read
//   ConfigBlockMsg reply, 68 bytes:
//                               15 0x19, 16 0x33, 17 block source (1 EEPROM,
//                               2 RAM), 18-67 the ConfigBlock
//   ParamReply:                 15 0x08; only the sender (6-11) is read
//   PresenceReply:              15 0x1E, 17 bit 7 clear; a sign of the local
//                               device, nothing else read
//
// ConfigBlock, 50 bytes: 0 six bytes that are blank when all equal, 6 key0,
// 14 networkKeySelect, 15 networkKey (8), 23 options 0-2, 26-49 not
// interpreted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/mac.h"

namespace lc {

// Message types (the first byte of an entry).
inline constexpr uint8_t kTypeSetKey = 0x04;
inline constexpr uint8_t kTypeParamRequest = 0x07;
inline constexpr uint8_t kTypeParamReply = 0x08;
inline constexpr uint8_t kTypeConfigBlockMsg = 0x19;
inline constexpr uint8_t kTypeNetStats = 0x1A;
inline constexpr uint8_t kTypePresenceReply = 0x1E;
inline constexpr uint8_t kTypeLocalOptions = 0x1F;

inline constexpr size_t kParamRequestLength = 18;
inline constexpr size_t kNetStatsRequestLength = 38;
inline constexpr size_t kDiscoveryProbeLength = 204;
inline constexpr size_t kConfigBlockRequestLength = 32;
inline constexpr size_t kSetKeyLength = 32;
inline constexpr size_t kLocalOptionsLength = 20;
inline constexpr size_t kNetStatsReplyLength = 204;
inline constexpr size_t kConfigBlockReplyLength = 68;

inline constexpr size_t kKeyLength = 8;
inline constexpr size_t kOptionCount = 3;
inline constexpr size_t kConfigBlockSize = 50;
inline constexpr size_t kNetStatsEntries = 15;

// Offsets into a ConfigBlock.
inline constexpr size_t kBlockKey0 = 6;
inline constexpr size_t kBlockNetworkKeySelect = 14;
inline constexpr size_t kBlockNetworkKey = 15;
inline constexpr size_t kBlockOptions = 23;

// Selectors of a ConfigBlockMsg request and the block source of its reply.
inline constexpr uint8_t kSelectEeprom = 0x00;  // answered with block source 1
inline constexpr uint8_t kSelectRam = 0x10;     // answered with block source 2
inline constexpr uint8_t kSourceEeprom = 1;
inline constexpr uint8_t kSourceRam = 2;

// Writes a frame into a fixed buffer. Every write past the end is refused
// and remembered, so a layout mistake shows up as !ok() instead of a stray
// store.
class FrameWriter {
 public:
  FrameWriter(uint8_t* data, size_t length) : data_(data), length_(length) {}
  // Zero-fills the whole buffer.
  void clear();
  void put(size_t offset, uint8_t value);
  void putBytes(size_t offset, const uint8_t* bytes, size_t n);
  void putMac(size_t offset, const MacAddress& mac) { putBytes(offset, mac.data(), mac.size()); }
  // Destination, source and ethertype.
  void putHeader(const MacAddress& dst, const MacAddress& src);
  bool ok() const { return ok_; }

 private:
  uint8_t* data_;
  size_t length_;
  bool ok_ = true;
};

// Reads a received frame as if it were zero-padded past its end, so a short
// frame never shows bytes it does not have.
class FrameReader {
 public:
  FrameReader(const uint8_t* data, size_t length) : data_(data), length_(data ? length : 0) {}
  uint8_t at(size_t i) const { return i < length_ ? data_[i] : 0; }
  void copy(size_t from, uint8_t* out, size_t n) const;
  MacAddress mac(size_t offset) const;
  uint16_t u16le(size_t offset) const {
    return static_cast<uint16_t>(at(offset) | (at(offset + 1) << 8));
  }
  bool managementEthertype() const { return at(12) == 0x88 && at(13) == 0x7B; }
  uint8_t type() const { return at(15); }
  uint8_t dataLength() const { return at(16); }
  uint8_t firstData() const { return at(17); }
  size_t length() const { return length_; }

 private:
  const uint8_t* data_;
  size_t length_;
};

// Builders. Each returns the frame exactly as handed to sendFrame.
std::array<uint8_t, kParamRequestLength> buildParamRequest(const MacAddress& dst,
                                                           const MacAddress& src);
std::array<uint8_t, kNetStatsRequestLength> buildNetStatsRequest(const MacAddress& dst,
                                                                 const MacAddress& src);
std::array<uint8_t, kDiscoveryProbeLength> buildDiscoveryProbe(const MacAddress& dst,
                                                               const MacAddress& src);
std::array<uint8_t, kConfigBlockRequestLength> buildConfigBlockRequest(const MacAddress& dst,
                                                                       const MacAddress& src,
                                                                       uint8_t selector);
// `key`: 8 bytes. `options`: 3 bytes for a second, LocalOptions entry, or
// nullptr for a SetKey entry alone.
std::array<uint8_t, kSetKeyLength> buildSetKey(const MacAddress& dst, const MacAddress& src,
                                               uint8_t keySelect, const uint8_t* key,
                                               const uint8_t* options);
// `options`: 3 bytes.
std::array<uint8_t, kLocalOptionsLength> buildLocalOptions(const MacAddress& dst,
                                                           const MacAddress& src,
                                                           const uint8_t* options);

// Senders: build the frame and hand it to sendFrame on `adapter`; the result
// is sendFrame's.
int sendParamRequest(int adapter, const MacAddress& src, const MacAddress& dst);
int sendNetStatsRequest(int adapter, const MacAddress& src, const MacAddress& dst);
int requestConfigBlock(int adapter, const MacAddress& src, const MacAddress& dst, uint8_t selector);

// What each reader recognises. Ethertype is tested only where named.

// Destination equals source and is not broadcast.
bool isSelfAddressed(const uint8_t* frame, size_t length);
// Type 0x1A or 0x1E with bit 7 of byte 17 clear: the local device reporting.
bool isLocalDeviceReport(const uint8_t* frame, size_t length);
// Type 0x19, byte 16 0x33, block source 1 (the classification's test; no
// ethertype, the classification only sees management frames).
bool carriesEepromBlock(const uint8_t* frame, size_t length);
// Monitor and key transactions: ethertype and type 0x08.
bool isParamReply(const uint8_t* frame, size_t length);
// Monitor: type 0x1A and byte 17 other than 0x80 (ethertype and length not
// tested, so 0x81-0xFF count as a reply here but not in the classification).
bool isNetStatsReply(const uint8_t* frame, size_t length);
// Monitor: ethertype, type 0x19, byte 16 0x33, any block source.
bool isConfigBlockReply(const uint8_t* frame, size_t length);
// setKey read-back: a ConfigBlockMsg reply of block source 1.
bool isReadBackReply(const uint8_t* frame, size_t length);

// Station entry k (0-14) of a NetStats reply.
struct StationReport {
  MacAddress mac;
  uint16_t rateValue;
};
StationReport netStatsEntry(const uint8_t* frame, size_t length, size_t k);

}  // namespace lc
