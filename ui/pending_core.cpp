// Stand-ins for the core operations of pending_core.h and for the monitor's
// entry points, so that the window builds and runs before those modules
// exist. They do no device traffic and write no file. Each one is deleted
// when the real operation lands.
#include "ui/pending_core.h"

#include "link/adapters.h"
#include "monitor/monitor.h"
#include "platform/timers.h"
#include "platform/window_hooks.h"
#include "protocol/discovery.h"
#include "store/config.h"

namespace lc {

int32_t adaptersOpen = 0;
uint8_t lastConfigBlock[50] = {};

int startUp() {
  for (AdapterSlot& slot : adapterSlots) slot.localDevicePresent = 0;
  if (!discoverLocalDevices()) {
    closeAdapters();
    return 0;
  }
  adaptersOpen = 1;
  return 1;
}

void recordLocalDevices() {
  for (int i = 0; i < adapterCount; ++i) {
    configRecords[i].hostMac = adapterSlots[i].hostMac;
    if (!adapterSlots[i].localDevicePresent) continue;
    configRecords[i].localDeviceKnown = 1;
    configRecords[i].localDeviceKind = adapterSlots[i].localDeviceKind;
    configRecords[i].localDeviceMac = adapterSlots[i].localDeviceMac;
  }
}

int saveConfig() {
  return 1;
}
const char* defaultNetworkPassword() {
  return "TideLamp";
}

int setKey(int, const MacAddress&, const MacAddress&, uint8_t, const uint8_t*, uint8_t, bool,
           bool) {
  return 1;
}
int setRemoteKey(const uint8_t*, const uint8_t*, const MacAddress&) {
  return 0;
}
int probeDevicePassword(const uint8_t*, const uint8_t*, MacAddress&) {
  return 0;
}
int restoreLocalKeys(const uint8_t*, const uint8_t*) {
  return 1;
}

void monitorTick() {
  if (busy) return;
  if (progressAnimating) {
    windowHooks().stepDeviceProgress();
    if (windowHooks().scanDialogOpen()) windowHooks().stepScanProgress();
  }
}

void finishAnalysis() {
  if (analysisTimer != kNoTimer) timers().killTimer(analysisTimer);
  analysisTimer = kNoTimer;
  progressAnimating = 0;
  windowHooks().refreshStationList();
  if (windowHooks().scanDialogOpen()) windowHooks().endScanDialog(0);
}

void analysisTimeout() {
  finishAnalysis();
}

void startAnalysis() {
  if (analysisTimer != kNoTimer) timers().killTimer(analysisTimer);
  for (StationEntry& station : configRecords[currentAdapter].stations) {
    station.inUse = 0;
    station.rate = 0.0;
  }
  tickCount = 0;
  analysisTimer = timers().startTimer(10000, false, analysisTimeout);
  secondCount = 15;
}

}  // namespace lc
