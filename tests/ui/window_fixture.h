// Shared pieces of the window tests: the program's tables at their start
// state, the emulated network of linkconf-sim on a virtual clock, the Qt
// window hooks, and a helper that answers modal windows by pressing their
// real buttons.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/adapters.h"
#include "monitor/monitor.h"
#include "platform/clock.h"
#include "platform/timers.h"
#include "protocol/transactions.h"
#include "store/config.h"
#include "store/startup.h"
#include "store_fixtures.h"
#include "ui/sim_topology.h"
#include "ui/window_hooks_qt.h"

namespace lc::test {

// What a message box showed.
struct ShownMessage {
  std::string text;
  std::string caption;
  QMessageBox::Icon icon;
  int buttons;
};

// Watches for modal windows while a test runs a command that opens them.
// Each modal window is handed to the next handler in line; a message box
// with no handler left is recorded and answered with its OK button.
class ModalAnswerer {
 public:
  using Handler = std::function<void(QWidget*)>;

  ModalAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  void then(Handler handler) { handlers_.push_back(std::move(handler)); }

  std::vector<ShownMessage> messages;

  // Records a message box and presses its OK button.
  void answer(QMessageBox* box) {
    messages.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->icon(),
                        static_cast<int>(box->buttons().size())});
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_) return;
    last_ = modal;
    if (!handlers_.empty()) {
      Handler handler = std::move(handlers_.front());
      handlers_.erase(handlers_.begin());
      handler(modal);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      answer(box);
    }
    last_ = nullptr;
  }

  QTimer timer_;
  QWidget* last_ = nullptr;
  std::vector<Handler> handlers_;
};

// The program's state at start in a scratch working directory (wizard.data
// and the settings are the test's own), the default emulated network, the
// virtual clock and timers, and the Qt window hooks.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    resetLinkState();
    resetTransactionState();
    adaptersOpen = 0;
    busy = 1;
    progressAnimating = 0;
    analysisTimer = kNoTimer;
    tickCount = 0;
    secondCount = 0;
    setClock(&clock_);
    setTimerService(&timers_);
    setNetpkt(&sim_.driver);
    setWindowHooks(&hooks_);
  }
  void TearDown() override {
    closeAdapters();
    setWindowHooks(nullptr);
    setNetpkt(nullptr);
    setTimerService(nullptr);
    setClock(nullptr);
    resetLinkState();
    resetTransactionState();
    scratch_.reset();
  }

  std::optional<ScratchDirectory> scratch_;
  VirtualClock clock_;
  VirtualTimers timers_{clock_};
  SimBackend sim_;
  QtWindowHooks hooks_;
};

}  // namespace lc::test
