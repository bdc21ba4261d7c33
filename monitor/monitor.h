// The monitor: the 100 ms tick that drains received frames and runs the
// polling schedule, and the analysis a user action starts.
//
// Owns the counters below. Calls: pollFrame, the station table
// (monitor/stations.h), the configuration-block reads of the key
// transactions, the frame senders, clearStations, and the window hooks.
#pragma once

#include <cstdint>

#include "platform/timers.h"

namespace lc {

extern int32_t busy;               // while non-zero, monitorTick does nothing
extern int32_t tickCount;          // 100 ms ticks within the current schedule step, 0-9
extern int32_t secondCount;        // position in the schedule, 0-60
extern TimerId analysisTimer;      // the pending analysis time-out, or kNoTimer
extern int32_t progressAnimating;  // while non-zero, each tick steps the progress bars

void monitorTick();
void analysisTimeout();
void startAnalysis();
void finishAnalysis();
void broadcastParamRequest();
void pollKnownStations();
// Spins (no sleep, no events) until the tick count has advanced by `ms`.
void busyWait(uint32_t ms);

// The counters and flags back at their start state, no time-out pending
// (tests only).
void resetMonitorState();

}  // namespace lc
