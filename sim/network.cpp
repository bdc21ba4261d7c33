#include "sim/network.h"

#include <algorithm>
#include <cstring>

#include "protocol/keys.h"

namespace lc::sim {

namespace {

// A reply frame of `length` bytes from `device` to the request's source,
// with one entry of `type` announcing `dataLength` bytes.
std::vector<uint8_t> startReply(const Station& device, const FrameReader& request, size_t length,
                                uint8_t type, uint8_t dataLength) {
  std::vector<uint8_t> frame(length, 0);
  FrameWriter w(frame.data(), frame.size());
  w.putHeader(request.mac(6), device.mac);
  w.put(14, 1);
  w.put(15, type);
  w.put(16, dataLength);
  return frame;
}

}  // namespace

Key passwordKey(const std::string& password) {
  Key key;
  std::memcpy(key.data(), deriveKey(password.data(), password.size()), key.size());
  return key;
}

Key Station::key(int select) const {
  Key k;
  const size_t at = select == 0 ? kBlockKey0 : kBlockNetworkKey;
  std::copy_n(ram.begin() + static_cast<long>(at), k.size(), k.begin());
  return k;
}

Station makeStation(const MacAddress& mac, const std::string& devicePassword,
                    const std::string& networkPassword) {
  Station s;
  s.mac = mac;
  s.devicePassword = devicePassword;
  s.ram.fill(kBlockFiller);
  FrameWriter w(s.ram.data(), s.ram.size());
  w.putMac(0, mac);
  w.putBytes(kBlockKey0, passwordKey(devicePassword).data(), kKeyLength);
  w.put(kBlockNetworkKeySelect, 1);
  w.putBytes(kBlockNetworkKey, passwordKey(networkPassword).data(), kKeyLength);
  for (size_t i = 0; i < kOptionCount; ++i) w.put(kBlockOptions + i, 0);
  s.eeprom = s.ram;
  return s;
}

bool reaches(const Station& local, const Station& remote) {
  return local.key(0) == remote.key(0) || local.key(1) == remote.key(1);
}

LocalDevice& Network::setLocalDevice(size_t adapter, Station device) {
  if (locals_.size() <= adapter) locals_.resize(adapter + 1);
  locals_[adapter] = LocalDevice{std::move(device), {}, 0, 0};
  return *locals_[adapter];
}

void Network::removeLocalDevice(size_t adapter) {
  if (adapter < locals_.size()) locals_[adapter].reset();
}

LocalDevice* Network::localDevice(size_t adapter) {
  if (adapter >= locals_.size() || !locals_[adapter]) return nullptr;
  return &*locals_[adapter];
}

std::vector<Reply> Network::handle(size_t adapter, const uint8_t* frame, size_t length) {
  std::vector<Reply> replies;
  LocalDevice* device = localDevice(adapter);
  if (device == nullptr) return replies;
  const FrameReader request(frame, length);
  const MacAddress dst = request.mac(0);
  // The local device takes management frames for broadcast or for itself.
  if (!request.managementEthertype() || (dst != kBroadcastMac && dst != device->self.mac))
    return replies;

  std::vector<uint8_t> out;
  if (request.type() == kTypeNetStats && (request.firstData() & 0x80) != 0)
    answerNetStats(*device, request, out);
  else if (request.type() == kTypeConfigBlockMsg && request.dataLength() == 0x0F)
    answerConfigBlock(*device, request, out);
  if (out.empty()) return replies;

  ++device->replies;
  LocalDeviceFaults& faults = device->faults;
  bool lose = false;
  if (faults.dropNext > 0) {
    --faults.dropNext;
    lose = true;
  } else if (faults.dropEvery != 0 && device->replies % faults.dropEvery == 0) {
    lose = true;
  }
  if (lose) {
    ++device->lost;
    return replies;
  }
  replies.push_back({adapter, std::move(out), faults.latencyMs});
  return replies;
}

// NetStats reply, 204 bytes: 17 the kind (bit 7 clear), 24 + 12k entry k
// for each station the device reaches (address, rate value little-endian).
// A PresenceReply-only device answers 60 bytes of type 0x1E instead.
void Network::answerNetStats(const LocalDevice& device, const FrameReader& request,
                             std::vector<uint8_t>& out) const {
  if (device.faults.presenceOnly) {
    out = startReply(device.self, request, 60, kTypePresenceReply, 1);
    return;
  }
  out = startReply(device.self, request, kNetStatsReplyLength, kTypeNetStats, 0xBB);
  FrameWriter w(out.data(), out.size());
  w.put(17, device.self.kind & 0x7F);
  size_t k = 0;
  for (const Station& s : stations) {
    if (k == kNetStatsEntries) break;
    if (!reaches(device.self, s)) continue;
    const size_t at = 24 + 12 * k++;
    w.putMac(at, s.mac);
    w.put(at + 6, static_cast<uint8_t>(s.rateValue & 0xFF));
    w.put(at + 7, static_cast<uint8_t>(s.rateValue >> 8));
  }
}

// ConfigBlockMsg reply, 68 bytes: 16 0x33, 17 block source, 18-67 block.
void Network::answerConfigBlock(const LocalDevice& device, const FrameReader& request,
                                std::vector<uint8_t>& out) const {
  const uint8_t selector = request.firstData();
  const Block* block = nullptr;
  uint8_t source = 0;
  if (selector == kSelectEeprom && !device.faults.noEepromReads) {
    block = &device.self.eeprom;
    source = kSourceEeprom;
  } else if (selector == kSelectRam) {
    block = &device.self.ram;
    source = kSourceRam;
  }
  if (block == nullptr) return;
  out = startReply(device.self, request, kConfigBlockReplyLength, kTypeConfigBlockMsg, 0x33);
  FrameWriter w(out.data(), out.size());
  w.put(17, source);
  w.putBytes(18, block->data(), block->size());
  if (device.faults.blankBlocks)
    for (size_t i = 0; i < 6; ++i) w.put(18 + i, 0);
}

}  // namespace lc::sim
