/*
 * Keeps each timer as an entry with an absolute due time on the virtual clock; advance()
 * repeatedly runs the earliest entry due by its end, ties going to the lower id. timers() returns
 * the installed service, by default one that aborts on any start.
 */
#include "platform/timers.h"

#include <algorithm>
#include <cstdlib>

namespace lc {

TimerId VirtualTimers::startTimer(uint32_t ms, bool repeat, std::function<void()> callback) {
  // Ids count up from 1, so the first one handed out is not kNoTimer.
  const TimerId id = nextId_++;
  // The due time is absolute: clock 1000 with ms 100 gives due 1100.
  entries_.push_back(
      Entry{id, ms, repeat, static_cast<uint64_t>(clock_.peek()) + ms, std::move(callback)});
  return id;
}

void VirtualTimers::killTimer(TimerId id) {
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

bool VirtualTimers::isActive(TimerId id) const {
  return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

size_t VirtualTimers::activeCount() const {
  return entries_.size();
}

void VirtualTimers::advance(uint32_t ms) {
  const uint64_t end = static_cast<uint64_t>(clock_.peek()) + ms;
  for (;;) {
    auto next =
        std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
          return a.due != b.due ? a.due < b.due : a.id < b.id;
        });
    if (next == entries_.end() || next->due > end) break;
    // Callbacks that block (device transactions) move the clock themselves;
    // never move it backwards.
    if (next->due > clock_.peek()) clock_.set(static_cast<uint32_t>(next->due));
    // Copied first, because erase destroys the entry and the callback may start or kill timers,
    // which reshapes entries_.
    auto callback = next->callback;
    if (next->repeat) {
      // An interval of 0 steps as 1 so the loop below ends; with interval 100, due 1100 and the
      // clock already at 1350, due becomes 1400.
      next->due += std::max<uint32_t>(next->interval, 1);
      // A callback that blocked past several periods does not get them made up.
      while (next->due <= clock_.peek()) next->due += std::max<uint32_t>(next->interval, 1);
    } else {
      entries_.erase(next);
    }
    callback();
  }
  if (end > clock_.peek()) clock_.set(static_cast<uint32_t>(end));
}

namespace {
class NoTimers final : public TimerService {
 public:
  TimerId startTimer(uint32_t, bool, std::function<void()>) override { std::abort(); }
  void killTimer(TimerId) override {}
};
NoTimers noTimers;
TimerService* currentTimers = &noTimers;
}  // namespace

TimerService& timers() {
  return *currentTimers;
}
void setTimerService(TimerService* service) {
  currentTimers = service ? service : &noTimers;
}

}  // namespace lc
