/*
 * Implements the monotonic system clock and the virtual test clock, and holds the program-wide
 * clock pointer that clock() reads and setClock() replaces.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

namespace lc {

uint32_t SystemClock::tickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Keeping only the low 32 bits makes the tick count wrap about every 49.7 days.
  return static_cast<uint32_t>(ms);
}

void SystemClock::sleep(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in ts, so each retry sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

uint32_t VirtualClock::tickCount() {
  const uint32_t value = now_;
  // Advancing after the read keeps spinning loops moving.
  now_ += readStep_;
  return value;
}

namespace {
SystemClock systemClock;
Clock* current = &systemClock;
}  // namespace

Clock& clock() {
  return *current;
}

void setClock(Clock* c) {
  current = c ? c : &systemClock;
}

}  // namespace lc
