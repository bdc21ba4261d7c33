/*
 * Runs the emulated powerline network: it builds stations with their configuration blocks, takes
 * each management frame the host sends on an adapter, and returns the replies with their delays. A
 * frame enters through handle, which counts it against the local device's unplugAfter. handleTaken
 * then applies key entries, answers requests of the local device's own, or relays the frame to
 * remote stations through relay and relayTaken. Every frame bound for the host passes through
 * toHost, and the local device's own replies pass through sendLocalReply first. report turns all
 * device state into text.
 */
#include "sim/network.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "protocol/keys.h"

namespace lc::sim {

namespace {

// Bit 7 of the first data byte marks a NetStats request; the reply clears it by sending only the
// low 7 bits of the kind.
constexpr uint8_t kRequestBit = 0x80;
// Bit 0 of option byte 1: while set, key and option changes stay in RAM and are not copied to
// EEPROM.
constexpr uint8_t kOption1Transient = 0x01;
constexpr size_t kParamReplyLength = 60;

// A reply frame of `length` bytes from `from` to the request's source, with
// one entry of `type` announcing `dataLength` bytes.
std::vector<uint8_t> startReply(const MacAddress& from, const MacAddress& to, size_t length,
                                uint8_t type, uint8_t dataLength) {
  // Zero-filled, so every byte the caller does not write goes out as 0.
  std::vector<uint8_t> frame(length, 0);
  FrameWriter w(frame.data(), frame.size());
  w.putHeader(to, from);
  // Byte 14 is the entry count (one here), then the entry's type at 15 and its data length at 16,
  // the layout applyEntries walks.
  w.put(14, 1);
  w.put(15, type);
  w.put(16, dataLength);
  return frame;
}

bool carriesKeyEntries(const FrameReader& f) {
  return f.type() == kTypeSetKey || f.type() == kTypeLocalOptions;
}

// Applies the frame's SetKey and LocalOptions entries, in order, to `ram`.
// Entries: type, data length, data; the walk stops at the first entry that
// does not fit in the frame. SetKey: 9 data bytes, key select (0 or 1; other
// selects are not kept) and the key; LocalOptions: 3 option bytes.
void applyEntries(const FrameReader& f, Block& ram) {
  // Entries start right after the count byte. For example, a SetKey entry at 15 has its data at
  // 17-25, and the next entry starts at 26; the bound check makes sure its type and length bytes
  // exist.
  size_t at = 15;
  for (uint8_t n = 0; n < f.at(14) && at + 2 <= f.length(); ++n) {
    const uint8_t type = f.at(at);
    const uint8_t length = f.at(at + 1);
    const size_t data = at + 2;
    if (data + length > f.length()) break;
    // An entry of another type or with an unexpected length is skipped without being applied, and
    // the walk goes on past it.
    if (type == kTypeSetKey && length == 1 + kKeyLength) {
      const uint8_t select = f.at(data);
      if (select == 0) f.copy(data + 1, ram.data() + kBlockKey0, kKeyLength);
      if (select == 1) f.copy(data + 1, ram.data() + kBlockNetworkKey, kKeyLength);
    } else if (type == kTypeLocalOptions && length == kOptionCount) {
      f.copy(data, ram.data() + kBlockOptions, kOptionCount);
    }
    at = data + length;
  }
}

// Counts a frame `s` takes; true when it is the last before `s` unplugs.
bool takeFrame(Station& s) {
  // The short-circuit keeps a counter of 0 from wrapping. With unplugAfter 2, the first frame
  // leaves 1 and returns false; the second leaves 0 and returns true.
  return s.unplugAfter != 0 && --s.unplugAfter == 0;
}

}  // namespace

std::vector<uint8_t> paramReplyFrame(const MacAddress& from, const MacAddress& to) {
  return startReply(from, to, kParamReplyLength, kTypeParamReply, 0);
}

Key passwordKey(const std::string& password) {
  Key key;
  // Copies the first kKeyLength bytes that deriveKey returns into the key.
  std::memcpy(key.data(), deriveKey(password.data(), password.size()), key.size());
  return key;
}

Key Station::key(int select) const {
  Key k;
  // Any select other than 0 reads the network key.
  const size_t at = select == 0 ? kBlockKey0 : kBlockNetworkKey;
  // Reads RAM only, so reach and the report follow RAM even when the EEPROM holds different keys.
  std::copy_n(ram.begin() + static_cast<long>(at), k.size(), k.begin());
  return k;
}

Station makeStation(const MacAddress& mac, const std::string& devicePassword,
                    const std::string& networkPassword) {
  Station s;
  s.mac = mac;
  s.devicePassword = devicePassword;
  // Filler first; the fields written below overwrite bytes 0-25, and bytes 26-49 stay filler.
  s.ram.fill(kBlockFiller);
  FrameWriter w(s.ram.data(), s.ram.size());
  w.putMac(0, mac);
  w.putBytes(kBlockKey0, passwordKey(devicePassword).data(), kKeyLength);
  w.put(kBlockNetworkKeySelect, 1);
  w.putBytes(kBlockNetworkKey, passwordKey(networkPassword).data(), kKeyLength);
  for (size_t i = 0; i < kOptionCount; ++i) w.put(kBlockOptions + i, 0);
  // The EEPROM starts as an exact copy of RAM, so a replug before any change keeps the same keys.
  s.eeprom = s.ram;
  return s;
}

bool reachesUnder(const Station& local, const Station& remote, int select) {
  // Both devices must be plugged in, and only the RAM keys under the one select are compared.
  return local.plugged && remote.plugged && local.key(select) == remote.key(select);
}

bool reaches(const Station& local, const Station& remote) {
  return reachesUnder(local, remote, 0) || reachesUnder(local, remote, 1);
}

Topology defaultTopology() {
  // Locally administered addresses, so they never clash with real hardware.
  auto address = [](uint8_t group, uint8_t n) {
    return MacAddress{0x02, 0x6C, 0x63, group, 0x00, n};
  };
  Topology t;
  t.adapters.push_back(
      {"sim0", address(0x00, 0x01), makeStation(address(0x10, 0x01), "LocalUnit01")});
  // Device passwords as printed on each device's label; the rate values put
  // one station in each link-quality band (about 11.3, 2.6 and 0.7 Mbps).
  const struct {
    const char* devicePassword;
    uint16_t rateValue;
  } remotes[] = {{"KitchenPlug", 420}, {"GarageBridge", 100}, {"StudyOutlet", 30}};
  // The three remotes get 0x11, 0x22 and 0x33 as their last address byte.
  uint8_t n = 0x11;
  for (const auto& r : remotes) {
    // The network password takes its default, so every remote shares the local device's network
    // key and is reached under key select 1.
    Station s = makeStation(address(0x20, n), r.devicePassword);
    n = static_cast<uint8_t>(n + 0x11);
    s.rateValue = r.rateValue;
    t.stations.push_back(std::move(s));
  }
  return t;
}

std::string hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    // A buffer of 3 holds two hex digits plus the terminator.
    std::snprintf(two, sizeof two, "%.2x", bytes[i]);
    out += two;
  }
  return out;
}

std::string formatDevice(const Station& s) {
  std::string out = formatMac(s.mac.data());
  out += s.plugged ? " plugged=1" : " plugged=0";
  out += " key0=";
  out += hex(s.key(0).data(), kKeyLength);
  out += " key1=";
  out += hex(s.key(1).data(), kKeyLength);
  out += " ram=";
  out += hex(s.ram.data(), s.ram.size());
  out += " eeprom=";
  out += hex(s.eeprom.data(), s.eeprom.size());
  return out;
}

// Remote stations are copied. Faults are assigned after setLocalDevice, because that call resets
// the device's fault state.
Network::Network(const Topology& topology) : stations(topology.stations) {
  for (size_t i = 0; i < topology.adapters.size(); ++i)
    if (topology.adapters[i].localDevice)
      setLocalDevice(i, *topology.adapters[i].localDevice).faults = topology.adapters[i].faults;
}

LocalDevice& Network::setLocalDevice(size_t adapter, Station device) {
  // Grows the vector with empty slots, so adapters between existing ones hold no device.
  if (locals_.size() <= adapter) locals_.resize(adapter + 1);
  // Replacing also resets the faults and the replies and lost counters.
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

Station* Network::device(const MacAddress& mac) {
  // Local devices are searched first, so if a local device and a remote station share a MAC, the
  // local device is returned.
  for (auto& l : locals_)
    if (l && l->self.mac == mac) return &l->self;
  for (Station& s : stations)
    if (s.mac == mac) return &s;
  return nullptr;
}

bool Network::unplug(const MacAddress& mac) {
  Station* s = device(mac);
  if (s == nullptr) return false;
  s->plugged = false;
  return true;
}

bool Network::replug(const MacAddress& mac) {
  Station* s = device(mac);
  if (s == nullptr) return false;
  // RAM is reloaded only on a real power-up; replugging a device that is already plugged in keeps
  // its RAM.
  if (!s->plugged) s->ram = s->eeprom;  // powered up again from its EEPROM
  s->plugged = true;
  return true;
}

std::string Network::report() const {
  std::string out;
  for (size_t i = 0; i < locals_.size(); ++i) {
    if (!locals_[i]) continue;
    out += "local " + std::to_string(i) + " " + formatDevice(locals_[i]->self) + "\n";
  }
  for (const Station& s : stations) out += "station " + formatDevice(s) + "\n";
  return out;
}

std::vector<Reply> Network::handle(size_t adapter, const uint8_t* frame, size_t length) {
  std::vector<Reply> replies;
  LocalDevice* device = localDevice(adapter);
  // A missing or unplugged device answers nothing, and its unplugAfter is not counted down.
  if (device == nullptr || !device->self.plugged) return replies;
  const FrameReader request(frame, length);
  // Frames of other ethertypes do not count towards unplugAfter.
  if (!request.managementEthertype()) return replies;
  // Counted before handling and unplugged after it, so the last frame is still handled and its
  // replies are returned.
  const bool last = takeFrame(device->self);
  handleTaken(adapter, *device, request, replies);
  if (last) device->self.plugged = false;
  return replies;
}

void Network::handleTaken(size_t adapter, LocalDevice& device, const FrameReader& request,
                          std::vector<Reply>& replies) {
  const MacAddress dst = request.mac(0);
  // A unicast frame addressed to neither the device nor a reachable remote station produces
  // nothing.
  if (dst != kBroadcastMac && dst != device.self.mac) {
    // For a remote station: relayed when the local device reaches it.
    for (Station& s : stations)
      if (s.mac == dst && reaches(device.self, s)) relay(adapter, device, s, request, replies);
    return;
  }

  if (carriesKeyEntries(request)) {
    Station& self = device.self;
    applyEntries(request, self.ram);
    // Option byte 1 is checked after all the entries are applied, so a LocalOptions entry in the
    // same frame decides whether this frame's keys reach the EEPROM.
    if ((self.ram[kBlockOptions + 1] & kOption1Transient) == 0) self.eeprom = self.ram;
    return;
  }

  std::vector<uint8_t> out;
  // A NetStats frame with bit 7 clear, which is a reply, gets no answer.
  if (request.type() == kTypeNetStats && (request.firstData() & kRequestBit) != 0) {
    out = netStatsReply(device, request.mac(6));
  } else if (request.type() == kTypeConfigBlockMsg && request.dataLength() == 0x0F) {
    // Selector 0x00 reads the EEPROM copy (unless that fault is set), 0x10
    // the RAM copy; other selectors go unanswered.
    const uint8_t selector = request.firstData();
    if (selector == kSelectEeprom && !device.faults.noEepromReads)
      out = configBlockReply(device, kSourceEeprom, request.mac(6));
    else if (selector == kSelectRam)
      out = configBlockReply(device, kSourceRam, request.mac(6));
  } else if (request.type() == kTypeParamRequest) {
    out = paramReplyFrame(device.self.mac, request.mac(6));
  }
  // Reply order: the local device's own reply comes first, then the relayed answers in the order
  // of the stations.
  if (!out.empty()) sendLocalReply(adapter, device, std::move(out), replies);

  if (request.type() == kTypeParamRequest && dst == kBroadcastMac)
    for (Station& s : stations)
      if (reaches(device.self, s)) relay(adapter, device, s, request, replies);
}

void Network::toHost(size_t adapter, const LocalDevice& device, std::vector<uint8_t> frame,
                     uint32_t delayMs, std::vector<Reply>& replies) {
  // The copy is pushed before the original is moved, so both entries carry the same frame and
  // delay.
  if (device.faults.duplicateReplies) replies.push_back({adapter, frame, delayMs});
  replies.push_back({adapter, std::move(frame), delayMs});
}

void Network::sendLocalReply(size_t adapter, LocalDevice& device, std::vector<uint8_t> frame,
                             std::vector<Reply>& replies) {
  // Replies are counted before the drop check, so lost replies count too. With dropEvery 3, the
  // 3rd and 6th replies are lost; replies taken by dropNext still advance the count.
  ++device.replies;
  LocalDeviceFaults& faults = device.faults;
  bool lose = false;
  if (faults.dropNext > 0) {
    --faults.dropNext;
    lose = true;
  } else if (faults.dropEvery != 0 && device.replies % faults.dropEvery == 0) {
    lose = true;
  }
  if (lose) {
    ++device.lost;
    return;
  }
  toHost(adapter, device, std::move(frame), faults.latencyMs, replies);
}

// `remote` is reached by `device`; it answers a ParamRequest, and takes key
// entries only through its device key (key select 0), keeping them at once.
void Network::relay(size_t adapter, LocalDevice& device, Station& remote,
                    const FrameReader& request, std::vector<Reply>& replies) {
  const bool last = takeFrame(remote);
  relayTaken(adapter, device, remote, request, replies);
  if (last) remote.plugged = false;
}

void Network::relayTaken(size_t adapter, LocalDevice& device, Station& remote,
                         const FrameReader& request, std::vector<Reply>& replies) {
  if (carriesKeyEntries(request)) {
    // Relaying needs reach under either key, but taking key entries needs reach under the device
    // key.
    if (!reachesUnder(device.self, remote, 0)) return;
    applyEntries(request, remote.ram);
    // A remote station stores to EEPROM at once, whatever its transient option bit says.
    remote.eeprom = remote.ram;
    return;
  }
  if (request.type() != kTypeParamRequest) return;
  // Counted before the drop check, so answers includes lost ones.
  ++remote.answers;
  if (remote.dropNext > 0) {
    --remote.dropNext;
    return;
  }
  // The delay adds the local device's latency and the station's latency: for example, 20 and 30
  // give 50 ms.
  toHost(adapter, device, paramReplyFrame(remote.mac, request.mac(6)),
         device.faults.latencyMs + remote.latencyMs, replies);
}

// NetStats reply, 204 bytes: 17 the kind (bit 7 clear), 24 + 12k entry k
// for each station the device reaches (address, rate value little-endian).
// A PresenceReply-only device answers 60 bytes of type 0x1E instead.
std::vector<uint8_t> Network::netStatsReply(const LocalDevice& device, const MacAddress& to) const {
  // A PresenceReply is 60 bytes with data length 1; its remaining bytes stay zero.
  if (device.faults.presenceOnly) return startReply(device.self.mac, to, 60, kTypePresenceReply, 1);
  std::vector<uint8_t> out =
      startReply(device.self.mac, to, kNetStatsReplyLength, kTypeNetStats, 0xBB);
  FrameWriter w(out.data(), out.size());
  w.put(17, device.self.kind & 0x7F);
  size_t k = 0;
  for (const Station& s : stations) {
    // At most kNetStatsEntries stations are listed; reachable stations after that limit are left
    // out.
    if (k == kNetStatsEntries) break;
    if (!reaches(device.self, s)) continue;
    // Entry k sits at 24 + 12k, so entry 0 uses 24-35 and entry 1 starts at 36. A rate of 420
    // (0x01A4) is written as A4 then 01.
    const size_t at = 24 + 12 * k++;
    w.putMac(at, s.mac);
    w.put(at + 6, static_cast<uint8_t>(s.rateValue & 0xFF));
    w.put(at + 7, static_cast<uint8_t>(s.rateValue >> 8));
  }
  return out;
}

// ConfigBlockMsg reply, 68 bytes: 16 0x33, 17 block source, 18-67 block.
std::vector<uint8_t> configBlockReply(const LocalDevice& device, uint8_t source,
                                      const MacAddress& to) {
  // Any source other than kSourceEeprom sends the RAM copy.
  const Block& block = source == kSourceEeprom ? device.self.eeprom : device.self.ram;
  std::vector<uint8_t> out =
      startReply(device.self.mac, to, kConfigBlockReplyLength, kTypeConfigBlockMsg, 0x33);
  FrameWriter w(out.data(), out.size());
  w.put(17, source);
  w.putBytes(18, block.data(), block.size());
  // Only the copy in the frame is blanked: bytes 18-23, the block's MAC field. The device's own
  // blocks keep their MAC.
  if (device.faults.blankBlocks)
    for (size_t i = 0; i < 6; ++i) w.put(18 + i, 0);
  return out;
}

}  // namespace lc::sim
