/*
 * Runs the start-up sequence and copies its findings into the config records; recordLocalDevices
 * reads the adapterSlots fields that startUp's discovery fills in.
 */
#include "store/startup.h"

#include "link/adapters.h"
#include "monitor/monitor.h"
#include "protocol/discovery.h"
#include "store/config.h"

namespace lc {

int32_t adaptersOpen = 0;

int startUp() {
  loadConfig();
  // Cleared before discovery so that a device flag from an earlier start cannot carry over into
  // this one.
  for (AdapterSlot& slot : adapterSlots) slot.localDevicePresent = 0;
  if (discoverLocalDevices() == 0) {
    closeAdapters();
    return 0;
  }
  adaptersOpen = 1;
  for (int i = 0; i < kMaxAdapters; ++i) clearStations(i);
  tickCount = 0;
  secondCount = 0;
  return 1;
}

void recordLocalDevices() {
  for (int i = 0; i < adapterCount && i < kMaxAdapters; ++i) {
    const AdapterSlot& slot = adapterSlots[i];
    ConfigRecord& record = configRecords[i];
    record.hostMac = slot.hostMac;
    // A record keeps the device of an earlier start when none answered now.
    if (slot.localDevicePresent != 0) {
      record.localDeviceKnown = 1;
      record.localDeviceKind = slot.localDeviceKind;
      record.localDeviceMac = slot.localDeviceMac;
    }
  }
}

}  // namespace lc
