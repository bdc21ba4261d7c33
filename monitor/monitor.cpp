#include "monitor/monitor.h"

#include "link/adapters.h"
#include "link/transfer.h"
#include "monitor/stations.h"
#include "platform/clock.h"
#include "platform/window_hooks.h"
#include "protocol/frames.h"
#include "protocol/transactions.h"
#include "store/config.h"

namespace lc {

namespace {

constexpr uint32_t kAnalysisTimeoutMs = 10000;
constexpr int32_t kCycleEnd = 60;

// A flood of management frames must not keep the window thread inside one
// tick. Without a flood a tick finds a handful of frames: the schedule's
// requests draw at most one reply per known station (100) plus the local
// device's, so all of them are still handled in the tick that finds them.
// Under a flood the rings refill as fast as they are drained, and the drain
// stops at whichever comes first:
//  - two full rings' worth of frames (2 x 512), far above any burst the
//    schedule provokes;
//  - 50 ms of the 100 ms period, because some handlers are slow (a blank
//    block is written to plc.log with a flush to disk, a NetStats reply
//    rebuilds the Network page's list), so a count alone could still hold
//    the window for seconds.
// The rest waits in the rings for the next tick; what the rings cannot hold
// is lost, as it would be without the bound.
constexpr int kDrainLimitPerTick = 2 * kRingSlots;
constexpr uint32_t kDrainBudgetMs = 50;

uint8_t frame[kFrameCapacity];

// A frame is tested against every rule, in this order.
void handleFrame(const uint8_t* f) {
  if (isParamReply(f, kFrameCapacity)) recordStation(f);
  if (isNetStatsReply(f, kFrameCapacity)) {
    updateRates(f);
    finishAnalysis();
  }
  if (isConfigBlockReply(f, kFrameCapacity)) handleConfigBlockReply(f);
}

void drain() {
  // Elapsed time is read without moving a virtual clock: the drain itself
  // takes no time in tests, so only the frame count bounds it there.
  const uint32_t start = clock().peek();
  for (int taken = 0; taken < kDrainLimitPerTick && clock().peek() - start < kDrainBudgetMs;
       ++taken) {
    // pollFrame leaves the buffer alone for a frame of another ethertype;
    // clearing the ethertype first keeps the previous frame from being
    // handled twice.
    frame[12] = 0;
    frame[13] = 0;
    if (!pollFrame(frame)) return;
    if (frame[12] == 0x88 && frame[13] == 0x7B) handleFrame(frame);
  }
}

// The schedule's step for `second`; false when `second` has none.
bool runScheduledStep(int32_t second) {
  const AdapterSlot& slot = adapterSlots[currentAdapter];
  switch (second) {
    case 15:
    case 45:
      requestLocalConfigBlock(slot.configBlockValid ? kSelectEeprom : kSelectRam);
      broadcastParamRequest();
      return true;
    case 18:
    case 48:
      pollKnownStations();
      return true;
    case 21:
    case 51:
      sendNetStatsRequest(currentAdapter, slot.hostMac, kBroadcastMac);
      return true;
    case 24:
    case 54:
      if (slot.configBlockValid) requestLocalConfigBlock(kSelectEeprom);
      return true;
    case 27:
    case 57:
      requestLocalConfigBlock(kSelectRam);
      return true;
    default:
      return false;
  }
}

}  // namespace

void monitorTick() {
  if (busy) return;
  WindowHooks& window = windowHooks();
  if (progressAnimating) {
    window.stepDeviceProgress();
    if (window.scanDialogOpen()) window.stepScanProgress();
  }
  drain();

  if (++tickCount == 10) {
    tickCount = 0;
    ++secondCount;
  }
  if (adapterSlots[currentAdapter].localDevicePresent && runScheduledStep(secondCount)) {
    tickCount = 0;
    ++secondCount;
    return;
  }
  if (secondCount == kCycleEnd) {
    ageStations();
    window.refreshStationList();
    tickCount = 0;
    secondCount = 0;
  }
}

void analysisTimeout() {
  finishAnalysis();
}

void startAnalysis() {
  if (analysisTimer != kNoTimer) timers().killTimer(analysisTimer);
  clearStations(currentAdapter);
  tickCount = 0;
  analysisTimer = timers().startTimer(kAnalysisTimeoutMs, false, analysisTimeout);
  secondCount = 15;
}

void finishAnalysis() {
  if (analysisTimer != kNoTimer) {
    timers().killTimer(analysisTimer);
    analysisTimer = kNoTimer;
  }
  progressAnimating = 0;
  updateLinkQuality();
  WindowHooks& window = windowHooks();
  window.refreshStationList();
  if (window.scanDialogOpen()) window.endScanDialog(0);
}

void broadcastParamRequest() {
  sendParamRequest(currentAdapter, configRecords[currentAdapter].hostMac, kBroadcastMac);
}

void pollKnownStations() {
  const StationEntry* stations = configRecords[currentAdapter].stations;
  for (int i = 0; i < kStationCount; ++i)
    if (stations[i].inUse)
      sendParamRequest(currentAdapter, adapterSlots[currentAdapter].hostMac, stations[i].mac);
}

void busyWait(uint32_t ms) {
  const uint32_t start = getTickCount();
  while (getTickCount() - start < ms) {
  }
}

}  // namespace lc
