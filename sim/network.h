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

class Network {
 public:
  // Puts `device` behind `adapter`, replacing any device there.
  LocalDevice& setLocalDevice(size_t adapter, Station device);
  void removeLocalDevice(size_t adapter);
  // The device behind `adapter`, or nullptr.
  LocalDevice* localDevice(size_t adapter);

  // What the devices answer to `frame`, sent by the program on `adapter`.
  std::vector<Reply> handle(size_t adapter, const uint8_t* frame, size_t length);

  // The remote stations on the wiring.
  std::vector<Station> stations;

 private:
  void answerNetStats(const LocalDevice& device, const FrameReader& request,
                      std::vector<uint8_t>& out) const;
  void answerConfigBlock(const LocalDevice& device, const FrameReader& request,
                         std::vector<uint8_t>& out) const;

  std::vector<std::optional<LocalDevice>> locals_;
};

// The local device `local` reaches `remote` when they hold the same key
// under key select 0 or under key select 1.
bool reaches(const Station& local, const Station& remote);

}  // namespace lc::sim
