// The start-up sequence the Device page runs when it opens and on Refresh:
// load wizard.data, open the adapters and find the local devices, and put
// the station tables and the monitor counters into their starting state.
//
// Owns: adaptersOpen. Calls: loadConfig, clearStations (store/config.h),
// discoverLocalDevices (protocol/discovery.h), closeAdapters
// (link/adapters.h), the monitor counters (monitor/monitor.h).
#pragma once

#include <cstdint>

namespace lc {

// 1 while the adapters opened by startUp are open; cleared by whoever
// closes them when the window goes away.
extern int32_t adaptersOpen;

// 1 when at least one adapter has an accepted local device. On 0 the
// adapters are closed; wizard.data has been loaded and every adapter's
// localDevicePresent cleared, but adaptersOpen, the station tables and the
// monitor counters are as they were.
int startUp();

// Copies what start-up found into records 0 to adapterCount - 1: hostMac
// always, the local-device fields only for an adapter with a device now.
void recordLocalDevices();

}  // namespace lc
