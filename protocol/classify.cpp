#include "protocol/classify.h"

#include <cstring>

#include "link/transfer.h"

namespace lc {

namespace {

// A received frame read as if zero-padded past its end.
struct ReceivedFrame {
  const uint8_t* data;
  size_t length;
  uint8_t at(size_t i) const { return i < length ? data[i] : 0; }
  void copy(size_t from, uint8_t* out, size_t n) const {
    for (size_t i = 0; i < n; ++i) out[i] = at(from + i);
  }
};

constexpr uint8_t kTypeConfigBlock = 0x19;
constexpr uint8_t kTypeNetStats = 0x1A;
constexpr uint8_t kTypePresenceReply = 0x1E;

}  // namespace

void classifyFrame(int adapter, const uint8_t* data, size_t length) {
  if (adapter < 0 || adapter >= kMaxAdapters) return;
  const ReceivedFrame f{data, length};
  AdapterSlot& slot = adapterSlots[adapter];

  bool selfAddressed = true;
  bool destinationBroadcast = true;
  for (size_t i = 0; i < 6; ++i) {
    if (f.at(i) != f.at(6 + i)) selfAddressed = false;
    if (f.at(i) != 0xFF) destinationBroadcast = false;
  }
  selfAddressed = selfAddressed && !destinationBroadcast;

  const uint8_t type = f.at(15);
  const uint8_t first = f.at(17);
  bool fromLocalDevice = selfAddressed;
  if (selfAddressed) {
    selfFrameSeen = 1;
  } else if ((type == kTypeNetStats || type == kTypePresenceReply) && (first & 0x80) == 0) {
    fromLocalDevice = true;
  }
  if (fromLocalDevice) {
    f.copy(6, slot.localDeviceMac.data(), 6);
    slot.localDevicePresent = 1;
    if (type == kTypeNetStats) slot.localDeviceKind = first & 0x7F;
  }

  if (type == kTypeConfigBlock && f.at(16) == 0x33 && first == 0x01) {
    slot.configBlockValid = 1;
    f.copy(18, slot.configBlock, sizeof slot.configBlock);
  }
}

}  // namespace lc
