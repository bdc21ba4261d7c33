// Timers without a window: the 100 ms monitor tick and the one-shot 10 s
// analysis time-out. Callbacks run on the window thread, between events.
// The window uses QTimer; tests use VirtualTimers, driven by a VirtualClock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace lc {

using TimerId = uint32_t;  // 0: no timer
inline constexpr TimerId kNoTimer = 0;

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Starts a timer that calls `callback` after `ms` milliseconds, and again
  // every `ms` when `repeat` is set. Returns its id, never kNoTimer.
  virtual TimerId startTimer(uint32_t ms, bool repeat, std::function<void()> callback) = 0;
  // Stops a timer; unknown or already stopped ids are ignored. A timer may
  // stop itself from its own callback.
  virtual void killTimer(TimerId id) = 0;
};

// Timers on a virtual clock. advance() moves the clock forward and runs
// every callback that falls due, in time order, with the clock set to the
// moment each one is due.
class VirtualTimers final : public TimerService {
 public:
  explicit VirtualTimers(VirtualClock& clock) : clock_(clock) {}
  TimerId startTimer(uint32_t ms, bool repeat, std::function<void()> callback) override;
  void killTimer(TimerId id) override;
  void advance(uint32_t ms);
  bool isActive(TimerId id) const;
  size_t activeCount() const;

 private:
  struct Entry {
    TimerId id;
    uint32_t interval;
    bool repeat;
    uint64_t due;
    std::function<void()> callback;
  };
  VirtualClock& clock_;
  std::vector<Entry> entries_;
  TimerId nextId_ = 1;
};

TimerService& timers();
void setTimerService(TimerService* service);

}  // namespace lc
