// The emulated powerline network: the devices behind the program's adapters
// and the remote stations on the wiring, as a model that takes the frames the
// program sends and gives back the frames the devices answer, each with its
// delay. It knows no driver: the in-process backend (sim/emu_wire.h) and a
// daemon on a real packet socket can both carry its frames.
//
// Devices keep their keys in their configuration blocks, a RAM copy and an
// EEPROM copy of the 50-byte ConfigBlock:
//
//   0   6  the device's MAC
//   6   8  key0, the key under key select 0 (its device key at first)
//   14  1  networkKeySelect, always 1 here
//   15  8  the network key, the key under key select 1 (the key of its
//           network password at first)
//   23  3  option bytes 0, 1, 2
//   26 24  fixed filler (kBlockFiller)
//
// What a local device does with a management frame from its adapter that is
// addressed to broadcast or to itself:
//   SetKey / LocalOptions frames: every entry in order (SetKey: key select
//     0 or 1 gets the key in RAM; LocalOptions: option bytes 0-2 in RAM);
//     after the frame, RAM is copied to EEPROM unless bit 0 of option byte 1
//     (transient) is set.
//   ConfigBlockMsg request: selector 0x00 answers block source 1 with the
//     EEPROM copy, 0x10 block source 2 with the RAM copy.
//   NetStats request (bit 7 of its first data byte set): a 204-byte reply
//     with its kind and up to 15 (address, rate value) entries, one for each
//     station it reaches.
//   ParamRequest: a ParamReply of its own; a broadcast one is also relayed
//     to every station it reaches, and each of them answers.
// A frame addressed to a remote station's MAC is relayed to that station
// when the local device reaches it: a ParamRequest is answered; SetKey and
// LocalOptions entries are taken (into RAM and EEPROM at once) only when the
// local device reaches the station under key select 0, its device key.
// Every answer goes to the request's source address.
//
// Reach: the local device L reaches station R under key select e when L's
// key e equals R's key e (keys as held in RAM).
//
// Calls: deriveKey (protocol/keys.h) to give new stations their keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mac.h"
#include "protocol/frames.h"

namespace lc::sim {

using Block = std::array<uint8_t, kConfigBlockSize>;
using Key = std::array<uint8_t, kKeyLength>;

inline constexpr uint8_t kBlockFiller = 0x5A;
inline constexpr const char* kDefaultNetworkPassword = "TideLamp";

// The key a device derives from `password`.
Key passwordKey(const std::string& password);

// One powerline device, local or remote.
struct Station {
  MacAddress mac{};
  uint8_t kind = 1;  // reported in the low 7 bits of a NetStats reply
  std::string devicePassword;
  Block ram{};
  Block eeprom{};
  // The rate value a local device reports for this station in a NetStats
  // reply (16 bits, little-endian on the wire).
  uint16_t rateValue = 0x0100;

  // Unplugged (local or remote): takes nothing, answers nothing, reaches
  // and is reached by nobody.
  bool plugged = true;
  // Faults of a remote station's answers (a local device's replies follow
  // LocalDeviceFaults).
  uint32_t latencyMs = 0;  // arrive this much later, on top of the local device's latency
  uint32_t dropNext = 0;   // the next n answers are lost
  uint64_t answers = 0;    // answers made, lost ones included
  // Pulled from the mains in the middle of a conversation: the device takes
  // this many more frames (a local device: every management frame from its
  // adapter; a remote station: every frame relayed to it), handles the last
  // of them as usual, and is unplugged right after it (0: never).
  uint32_t unplugAfter = 0;

  // The key under key select 0 or 1, from RAM.
  Key key(int select) const;
};

// A station with its blocks in RAM and EEPROM: key0 the key of
// `devicePassword`, the network key that of `networkPassword`, options 0.
Station makeStation(const MacAddress& mac, const std::string& devicePassword,
                    const std::string& networkPassword = kDefaultNetworkPassword);

// Ways a local device departs from a healthy one.
struct LocalDeviceFaults {
  bool presenceOnly = false;   // answers a NetStats request with a PresenceReply
  bool noEepromReads = false;  // ignores ConfigBlockMsg requests with selector 0x00
  bool blankBlocks = false;    // bytes 0-5 of every block it sends are zero
  uint32_t latencyMs = 0;      // every reply arrives this much later
  uint32_t dropEvery = 0;      // every n-th reply is lost (0: none)
  uint32_t dropNext = 0;       // the next n replies are lost
  // Every frame it sends the host (its own replies and the stations'
  // answers it relays) arrives twice.
  bool duplicateReplies = false;
};

struct LocalDevice {
  Station self;
  LocalDeviceFaults faults;
  uint64_t replies = 0;  // replies made, lost ones included
  uint64_t lost = 0;
};

// A frame the devices send towards the program on `adapter`, `delayMs` from
// the moment the frame that caused it was sent.
struct Reply {
  size_t adapter;
  std::vector<uint8_t> frame;
  uint32_t delayMs;
};

// A whole emulated network as plain data: the host adapters in the order
// the driver lists them, each with its local device or none, and the remote
// stations on the wiring.
struct SimAdapter {
  std::string name;
  MacAddress hostMac{};
  std::optional<Station> localDevice;
  LocalDeviceFaults faults{};  // of the local device, if any
};
struct Topology {
  std::vector<SimAdapter> adapters;
  std::vector<Station> stations;
};

// The network the simulated program starts with: adapter "sim0" with a local
// device, and three remote stations on the network password "TideLamp",
// each with its own device password and rate value.
Topology defaultTopology();

// A device's current keys and blocks on one line, for tests and for people
// watching the emulator (lower-case hexadecimal, keys as held in RAM):
//   <mac> plugged=<0|1> key0=<16 hex> key1=<16 hex> ram=<100 hex> eeprom=<100 hex>
std::string formatDevice(const Station& s);
// Bytes in lower-case hexadecimal, two digits each, as the report writes them.
std::string hex(const uint8_t* bytes, size_t n);

class Network {
 public:
  Network() = default;
  explicit Network(const Topology& topology);

  // Puts `device` behind `adapter`, replacing any device there.
  LocalDevice& setLocalDevice(size_t adapter, Station device);
  void removeLocalDevice(size_t adapter);
  // The device behind `adapter`, or nullptr.
  LocalDevice* localDevice(size_t adapter);

  // The device (local or remote) with address `mac`, or nullptr.
  Station* device(const MacAddress& mac);

  // Unplugging takes a device off the mains: it answers nothing until it is
  // plugged in again, and then starts from its EEPROM (RAM is lost).
  // False when no device has that address.
  bool unplug(const MacAddress& mac);
  bool replug(const MacAddress& mac);

  // What the devices answer to `frame`, sent by the program on `adapter`.
  std::vector<Reply> handle(size_t adapter, const uint8_t* frame, size_t length);

  // Every device's current keys and blocks, one line each: local devices
  // first, as "local <adapter> " + formatDevice, then "station " +
  // formatDevice for each remote station.
  std::string report() const;

  // The NetStats reply (or PresenceReply) `device` sends to `to`: what it
  // answers a NetStats request with, also for generators of traffic.
  std::vector<uint8_t> netStatsReply(const LocalDevice& device, const MacAddress& to) const;

  // The remote stations on the wiring.
  std::vector<Station> stations;

 private:
  // Applies the fault rules of the local device to one of its replies.
  void sendLocalReply(size_t adapter, LocalDevice& device, std::vector<uint8_t> frame,
                      std::vector<Reply>& replies);
  void relay(size_t adapter, LocalDevice& device, Station& remote, const FrameReader& request,
             std::vector<Reply>& replies);
  void relayTaken(size_t adapter, LocalDevice& device, Station& remote, const FrameReader& request,
                  std::vector<Reply>& replies);
  void handleTaken(size_t adapter, LocalDevice& device, const FrameReader& request,
                   std::vector<Reply>& replies);
  // Passes a frame the local device sends towards the host (its own reply
  // or a relayed answer) through its duplicating fault.
  static void toHost(size_t adapter, const LocalDevice& device, std::vector<uint8_t> frame,
                     uint32_t delayMs, std::vector<Reply>& replies);

  std::vector<std::optional<LocalDevice>> locals_;
};

// The ParamReply a device sends from `from` to `to`.
std::vector<uint8_t> paramReplyFrame(const MacAddress& from, const MacAddress& to);
// The ConfigBlockMsg reply of `device` with block source `source` (1 its
// EEPROM copy, 2 its RAM copy), blank when the device has that fault.
std::vector<uint8_t> configBlockReply(const LocalDevice& device, uint8_t source,
                                      const MacAddress& to);

// The local device `local` reaches `remote` under key select `select`.
bool reachesUnder(const Station& local, const Station& remote, int select);
// ... under key select 0 or under key select 1.
bool reaches(const Station& local, const Station& remote);

}  // namespace lc::sim
