// The window under a flood of management frames: the real sheet on the
// packet-socket backend, its real 100 ms QTimer, Qt's offscreen platform.
// scripts/load-test.sh runs it in the host side of a test network whose
// device side plcsim floods; it is no use anywhere else.
//
// Usage: load_probe SECONDS [WORKDIR]
//
// After the start-up (discovery) and a short settling time it measures,
// for SECONDS:
//   - frames taken from the receive rings per second (every taken frame
//     is posted again, so the driver's posted reads are counted);
//   - the intervals between monitor ticks (p50, p99, max), leaving out
//     those a Set Local held up;
//   - the resident set size at the start and at the end;
//   - how long a click queued on the Device page's Connect button waits
//     before the page handles it (one every 250 ms);
//   - a Set Local from the Security page every 5 s, each saving
//     wizard.data; at the end the file is read back and must hold the last
//     password set, and plcsim's report (PLCSIM_REPORT) must show the local
//     device holding that password's key.
// Prints one line per figure and a verdict; the exit status is 0 when every
// bound holds, 1 when one fails, 2 for a usage error or a start-up that
// found no device.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "link/adapters.h"
#include "monitor/monitor.h"
#include "platform/forwarding_netpkt.h"
#include "platform/packet_socket_netpkt.h"
#include "protocol/keys.h"
#include "store/config.h"
#include "store/startup.h"
#include "test_network_guard.h"
#include "ui/controls.h"
#include "ui/qt_timers.h"
#include "ui/shell.h"
#include "ui/window_hooks_qt.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace lc;

// Bounds. A tick may be late by one tick's work (its drain stops after
// 50 ms); a queued click waits for at most the tick in progress.
constexpr double kTickP99LimitMs = 200.0;
constexpr double kClickLimitMs = 250.0;
constexpr long kRssGrowthLimitKiB = 4096;
constexpr int kSettleMs = 2000;
constexpr int kClickEveryMs = 250;
constexpr int kSetLocalEveryMs = 5000;

double msSince(SteadyClock::time_point t0, SteadyClock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

long rssKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// The packet-socket driver, counting the reads the program posts.
class CountingNetpkt final : public ForwardingNetpkt {
 public:
  using ForwardingNetpkt::ForwardingNetpkt;
  uint64_t reads = 0;
  int W32N_PacketRead(NetHandle a, uint32_t s, PacketRecord& r) override {
    ++reads;
    return ForwardingNetpkt::W32N_PacketRead(a, s, r);
  }
};

// Qt timers, noting when each call of a repeating timer (the monitor tick)
// begins.
class TickTimers final : public TimerService {
 public:
  std::vector<SteadyClock::time_point> ticks;
  bool recording = false;

  TimerId startTimer(uint32_t ms, bool repeat, std::function<void()> callback) override {
    if (!repeat) return qt_.startTimer(ms, repeat, std::move(callback));
    return qt_.startTimer(ms, repeat, [this, callback = std::move(callback)] {
      if (recording) ticks.push_back(SteadyClock::now());
      callback();
    });
  }
  void killTimer(TimerId id) override { qt_.killTimer(id); }

 private:
  QtTimers qt_;
};

// The local device's key under key select 1 in plcsim's report.
std::string reportedLocalKey1() {
  const char* path = std::getenv("PLCSIM_REPORT");
  if (path == nullptr) return {};
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("local ", 0) != 0) continue;
    const size_t at = line.find(" key1=");
    if (at != std::string::npos) return line.substr(at + 6, 16);
  }
  return {};
}

std::string hexKey(const std::string& password) {
  const uint8_t* key = deriveKey(password.data(), password.size());
  char out[17];
  for (int i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%.2x", key[i]);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: load_probe SECONDS [WORKDIR]\n");
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  // It opens every interface it sees and answers what arrives: only ever
  // inside the test network.
  std::string why;
  if (!test::insideTestNetwork(why)) {
    std::fprintf(stderr, "load_probe: not run: %s (run scripts/load-test.sh)\n", why.c_str());
    return 2;
  }
  if (argc > 2 && chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  PacketSocketNetpkt packetSockets;
  CountingNetpkt driver(packetSockets);
  setNetpkt(&driver);
  TickTimers timers;
  setTimerService(&timers);
  QtWindowHooks hooks;
  setWindowHooks(&hooks);

  // Message boxes would wait for a user: note them and press OK. A failed
  // start-up shows one and ends the program with status 0; say so first.
  std::vector<std::string> messages;
  bool started = false;
  QTimer modalWatch;
  QObject::connect(&modalWatch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    messages.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
    if (!started) {
      std::fprintf(stderr, "load_probe: start-up failed: %s\n", messages.back().c_str());
      std::_Exit(2);
    }
    box->button(QMessageBox::Ok)->click();
  });
  modalWatch.start(20);

  busy = 1;
  PropertySheet sheet;
  sheet.createStartPage();
  sheet.show();
  started = true;
  Page* device = sheet.page(0);
  auto* connectButton = control<QPushButton>(device, "1067");
  sheet.tabs()->setCurrentIndex(2);
  Page* security = sheet.page(2);
  auto* securityEdit = control<QLineEdit>(security, "1028");
  auto* setLocalButton = control<QPushButton>(security, "1080");

  // Queued clicks, each timed from its posting to its handling.
  std::vector<double> clickWaits;
  int clicksPosted = 0;
  SteadyClock::time_point clickPosted;
  bool clickPending = false;
  QObject::connect(connectButton, &QPushButton::clicked, [&] {
    if (!clickPending) return;
    clickWaits.push_back(msSince(clickPosted, SteadyClock::now()));
    clickPending = false;
  });

  uint64_t readsAtStart = 0;
  long rssStart = 0;
  SteadyClock::time_point measureStart;
  int setLocals = 0;
  struct Span {
    SteadyClock::time_point begin, end;
  };
  std::vector<Span> setLocalSpans;
  std::string lastPassword;

  QTimer driverTimer;
  int driverTicks = 0;
  QObject::connect(&driverTimer, &QTimer::timeout, [&] {
    ++driverTicks;
    if (driverTicks % (kSetLocalEveryMs / kClickEveryMs) == 0) {
      lastPassword = "LoadTest-" + std::to_string(++setLocals);
      securityEdit->setText(QString::fromStdString(lastPassword));
      QMetaObject::invokeMethod(
          &app,
          [&] {
            const auto begin = SteadyClock::now();
            setLocalButton->click();
            setLocalSpans.push_back({begin, SteadyClock::now()});
          },
          Qt::QueuedConnection);
      return;
    }
    if (clickPending) return;  // still waiting: counted as lost at the end
    clickPending = true;
    ++clicksPosted;
    clickPosted = SteadyClock::now();
    QMetaObject::invokeMethod(connectButton, "click", Qt::QueuedConnection);
  });

  QTimer::singleShot(kSettleMs, [&] {
    readsAtStart = driver.reads;
    rssStart = rssKiB();
    measureStart = SteadyClock::now();
    timers.recording = true;
    driverTimer.start(kClickEveryMs);
  });
  QTimer::singleShot(kSettleMs + seconds * 1000, [&] {
    driverTimer.stop();
    app.processEvents();  // the last queued click or Set Local
    app.quit();
  });
  app.exec();

  const double elapsedS = msSince(measureStart, SteadyClock::now()) / 1000.0;
  const uint64_t frames = driver.reads - readsAtStart;
  const long rssEnd = rssKiB();
  // A Set Local holds the window thread by design (its read-back waits up
  // to 1.6 s for the device): the intervals it fell into are left out of
  // the tick figures and reported as its duration.
  std::vector<double> intervals;
  size_t heldBySetLocal = 0;
  for (size_t i = 1; i < timers.ticks.size(); ++i) {
    const bool held = std::any_of(setLocalSpans.begin(), setLocalSpans.end(), [&](const Span& sp) {
      return sp.begin < timers.ticks[i] && sp.end > timers.ticks[i - 1];
    });
    if (held)
      ++heldBySetLocal;
    else
      intervals.push_back(msSince(timers.ticks[i - 1], timers.ticks[i]));
  }
  double setLocalMax = 0.0;
  for (const Span& sp : setLocalSpans)
    setLocalMax = std::max(setLocalMax, msSince(sp.begin, sp.end));

  // What Set Local saved, read back from the file.
  const std::string inMemory = storedPassword(configRecords[currentAdapter].networkPassword);
  const int adapter = currentAdapter;
  resetConfigState();
  loadConfig();
  const std::string inFile = storedPassword(configRecords[adapter].networkPassword);
  // plcsim rewrites its report just after it handled a change.
  std::string deviceKey = reportedLocalKey1();
  for (int i = 0; i < 40 && deviceKey != hexKey(lastPassword); ++i) {
    usleep(50000);
    deviceKey = reportedLocalKey1();
  }

  const double tickP50 = percentile(intervals, 0.50);
  const double tickP99 = percentile(intervals, 0.99);
  const double tickMax =
      intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end());
  const double clickP99 = percentile(clickWaits, 0.99);
  const double clickMax =
      clickWaits.empty() ? 0.0 : *std::max_element(clickWaits.begin(), clickWaits.end());

  std::printf("seconds measured        %.1f\n", elapsedS);
  std::printf("frames/s taken          %.0f\n", static_cast<double>(frames) / elapsedS);
  std::printf("ticks                   %zu\n", timers.ticks.size());
  std::printf("tick interval ms        p50 %.1f  p99 %.1f  max %.1f  (%zu held by a Set Local)\n",
              tickP50, tickP99, tickMax, heldBySetLocal);
  std::printf("RSS KiB                 start %ld  end %ld\n", rssStart, rssEnd);
  std::printf("queued clicks           %zu of %d handled, wait ms p99 %.1f max %.1f\n",
              clickWaits.size(), clicksPosted, clickP99, clickMax);
  std::printf("Set Local longest ms    %.1f\n", setLocalMax);
  std::printf("Set Local saves         %d, last \"%s\"; file \"%s\"; device key %s\n", setLocals,
              lastPassword.c_str(), inFile.c_str(),
              deviceKey == hexKey(lastPassword) ? "matches" : "DIFFERS");
  for (const std::string& m : messages) std::printf("message box             %s\n", m.c_str());

  std::vector<std::string> failures;
  if (frames == 0) failures.push_back("no frames taken");
  if (intervals.size() < static_cast<size_t>(seconds * 10 / 2)) failures.push_back("too few ticks");
  if (tickP99 > kTickP99LimitMs) failures.push_back("tick p99 above 2x the period");
  if (rssEnd - rssStart > kRssGrowthLimitKiB) failures.push_back("memory grew");
  if (clickWaits.size() + 1 < static_cast<size_t>(clicksPosted)) failures.push_back("clicks lost");
  if (clickMax > kClickLimitMs) failures.push_back("a click waited too long");
  if (setLocals == 0 || inFile != lastPassword || inMemory != lastPassword)
    failures.push_back("saved settings differ");
  if (deviceKey != hexKey(lastPassword)) failures.push_back("device key differs");
  if (!messages.empty()) failures.push_back("a message box was shown");
  for (const std::string& f : failures) std::printf("FAIL: %s\n", f.c_str());
  std::printf("%s\n", failures.empty() ? "PASS" : "FAIL");
  std::fflush(stdout);

  setWindowHooks(nullptr);
  setTimerService(nullptr);
  setNetpkt(nullptr);
  // The sheet's pages close the adapters on cancel; the run ends here.
  if (adaptersOpen) closeAdapters();
  return failures.empty() ? 0 : 1;
}
