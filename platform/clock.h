// The millisecond clock and sleep the program waits on.
//
// Every wait for a device is a loop on the system's millisecond tick count
// (a 32-bit count that wraps, like the tick count the devices' timing rules
// are written against). The clock is handed in: the programs use the
// monotonic system clock, tests use VirtualClock so that discovery's seconds
// of waiting take microseconds and give the same result on every run.
#pragma once

#include <cstdint>

namespace lc {

class Clock {
 public:
  virtual ~Clock() = default;
  // The millisecond tick count, as a caller waiting on it reads it.
  virtual uint32_t tickCount() = 0;
  // Gives up the processor for at least `ms` milliseconds (0: the rest of
  // the time slice).
  virtual void sleep(uint32_t ms) = 0;
  // The current tick count for observers (the emulated network, timers):
  // reading it never moves a virtual clock.
  virtual uint32_t peek() = 0;
};

// The monotonic system clock.
class SystemClock final : public Clock {
 public:
  uint32_t tickCount() override;
  void sleep(uint32_t ms) override;
  uint32_t peek() override { return tickCount(); }
};

// A clock that moves only when told. So that loops that spin on the tick
// count (and never sleep) still end, every tickCount() read advances the
// clock by `readStep` milliseconds after returning its value; sleep(ms)
// advances it by ms. Both are deterministic.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t start = 1000, uint32_t readStep = 1)
      : now_(start), readStep_(readStep) {}
  uint32_t tickCount() override;
  void sleep(uint32_t ms) override { now_ += ms; }
  uint32_t peek() override { return now_; }
  void advance(uint32_t ms) { now_ += ms; }
  void set(uint32_t now) { now_ = now; }
  void setReadStep(uint32_t step) { readStep_ = step; }

 private:
  uint32_t now_;
  uint32_t readStep_;
};

// The program-wide clock. Defaults to the system clock.
Clock& clock();
void setClock(Clock* clock);  // nullptr restores the system clock

inline uint32_t getTickCount() {
  return clock().tickCount();
}
inline void sleepMs(uint32_t ms) {
  clock().sleep(ms);
}

}  // namespace lc
