// The timer service on Qt timers: callbacks run on the window thread from
// whatever event loop is running, the sheet's or a nested one (message
// boxes, the scan dialog).
#pragma once

#include <QObject>
#include <map>

#include "platform/timers.h"

class QTimer;

namespace lc {

class QtTimers final : public TimerService {
 public:
  QtTimers() = default;
  QtTimers(const QtTimers&) = delete;
  QtTimers& operator=(const QtTimers&) = delete;

  TimerId startTimer(uint32_t ms, bool repeat, std::function<void()> callback) override;
  void killTimer(TimerId id) override;
  bool isActive(TimerId id) const { return active_.count(id) != 0; }

 private:
  QObject owner_;  // parent of every timer, also of those waiting to be deleted
  std::map<TimerId, QTimer*> active_;
  TimerId nextId_ = 1;
};

}  // namespace lc
