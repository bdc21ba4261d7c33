/*
 * Holds the monitor's counters and flags; resetMonitorState puts every one back at its start
 * value.
 */
#include "monitor/monitor.h"

namespace lc {

int32_t busy = 0;
int32_t tickCount = 0;
int32_t secondCount = 0;
TimerId analysisTimer = kNoTimer;
int32_t progressAnimating = 0;

void resetMonitorState() {
  busy = 0;
  tickCount = 0;
  secondCount = 0;
  analysisTimer = kNoTimer;
  progressAnimating = 0;
}

}  // namespace lc
