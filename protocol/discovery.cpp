#include "protocol/discovery.h"

#include <algorithm>

#include "link/adapters.h"
#include "link/transfer.h"
#include "protocol/frames.h"

namespace lc {

namespace {

constexpr int kProbeAttempts = 5;
constexpr uint8_t kProbeMissLimit = 5;
constexpr int kConfirmAttempts = 3;
constexpr uint8_t kConfirmMissLimit = 3;

// One more unanswered pass; at the limit the counter starts over and the
// caller forgets what the pass was meant to keep alive. Both limits are
// tested for equality on the one counter that probing and confirming share.
bool countMiss(AdapterSlot& slot, uint8_t limit) {
  if (slot.missCount == limit) {
    slot.missCount = 0;
    return true;
  }
  ++slot.missCount;
  return false;
}

bool knownDeviceAddress(const AdapterSlot& slot) {
  return std::any_of(slot.localDeviceMac.begin(), slot.localDeviceMac.end(),
                     [](uint8_t b) { return b != 0; });
}

}  // namespace

int sendDiscoveryProbe(int adapter) {
  if (adapter < 0 || adapter >= kMaxAdapters) return 0;
  const AdapterSlot& slot = adapterSlots[adapter];
  // Once the device's address is known the probe carries it as source, so
  // the device's reply comes back self-addressed and answers the attempt.
  const MacAddress& src = knownDeviceAddress(slot) ? slot.localDeviceMac : slot.hostMac;
  const auto frame = buildDiscoveryProbe(kBroadcastMac, src);
  return sendFrame(adapter, frame.data(), static_cast<uint16_t>(frame.size()));
}

int probeAdapters() {
  for (int a = 0; a < adapterCount; ++a) {
    bool answered = false;
    for (uint32_t j = 0; j < kProbeAttempts && !answered; ++j) {
      sendDiscoveryProbe(a);
      answered = awaitLocalAnswer(a, 50 + 400 * j) == 1;
    }
    AdapterSlot& slot = adapterSlots[a];
    if (answered)
      slot.missCount = 0;
    else if (countMiss(slot, kProbeMissLimit))
      slot.localDevicePresent = 0;
  }
  return 1;
}

int confirmLocalDevice(int adapter) {
  if (adapter < 0 || adapter >= kMaxAdapters) return 1;
  AdapterSlot& slot = adapterSlots[adapter];
  bool answered = false;
  for (uint32_t t = 0; t < kConfirmAttempts && !answered; ++t) {
    requestConfigBlock(adapter, slot.hostMac, kBroadcastMac, kSelectEeprom);
    answered = awaitLocalAnswer(adapter, 50 + 4 * t) == 1;
  }
  if (answered)
    slot.missCount = 0;
  else if (countMiss(slot, kConfirmMissLimit))
    slot.configBlockValid = 0;
  return 1;
}

int discoverLocalDevices() {
  if (openAdapters() == 0) return 0;
  probeAdapters();
  int found = 0;
  for (int a = 0; a < adapterCount; ++a) {
    AdapterSlot& slot = adapterSlots[a];
    if (slot.localDevicePresent == 0) continue;
    if (slot.localDeviceKind >= 1 && slot.localDeviceKind <= 3) {
      confirmLocalDevice(a);
      found = 1;
    } else {
      slot.localDevicePresent = 0;
    }
  }
  return found;
}

}  // namespace lc
