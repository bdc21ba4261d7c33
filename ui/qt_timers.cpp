#include "ui/qt_timers.h"

#include <QTimer>

namespace lc {

TimerId QtTimers::startTimer(uint32_t ms, bool repeat, std::function<void()> callback) {
  const TimerId id = nextId_++;
  auto* timer = new QTimer(&owner_);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setSingleShot(!repeat);
  timer->setInterval(static_cast<int>(ms));
  QObject::connect(timer, &QTimer::timeout, [this, id, repeat, callback = std::move(callback)] {
    // A one-shot timer is gone before its callback runs, so the callback
    // may start or kill timers, itself included, as it likes.
    if (!repeat) killTimer(id);
    callback();
  });
  active_[id] = timer;
  timer->start();
  return id;
}

void QtTimers::killTimer(TimerId id) {
  const auto found = active_.find(id);
  if (found == active_.end()) return;
  found->second->stop();
  // It may be the timer whose timeout is being delivered right now.
  found->second->deleteLater();
  active_.erase(found);
}

}  // namespace lc
