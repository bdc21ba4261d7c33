/*
 * Runs the program once per user: the single-instance guard comes first, then the Qt application.
 * The driver, access-problem callback, timer service and window hooks are installed before the
 * sheet runs. The sheet is destroyed in its own scope, and only then are those services removed in
 * reverse order.
 */
#include "ui/program.h"

#include <QApplication>
#include <cstdio>

#include "monitor/monitor.h"
#include "platform/netpkt.h"
#include "ui/qt_timers.h"
#include "ui/shell.h"
#include "platform/single_instance.h"
#include "ui/window_hooks_qt.h"

namespace lc {

namespace {
// Kept for the whole run so adapterAccessProblem can ask it later; an empty callback means no
// privilege problem is reported.
AdapterAccessProblem accessProblem;
}  // namespace

void setAdapterAccessProblem(AdapterAccessProblem problem) {
  accessProblem = std::move(problem);
}

std::string adapterAccessProblem() {
  return accessProblem ? accessProblem() : std::string();
}

int runLinkconf(const char* programName, Netpkt& driver, AdapterAccessProblem problem) {
  InstanceGuard guard;
  const InstanceGuard::Result instance = guard.acquire();
  busy = 1;
  if (instance == InstanceGuard::Result::AlreadyRunning) return 0;
  if (instance == InstanceGuard::Result::Failed) {
    std::fprintf(stderr, "linkconf: %s\n", guard.error().c_str());
    return 1;
  }

  // Qt sees the program name only: the program takes no arguments.
  int argc = 1;
  char name[256];
  // Copied into a writable buffer because QApplication takes char**; a name longer than 255 bytes
  // is cut.
  std::snprintf(name, sizeof name, "%s", programName ? programName : "linkconf");
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  setNetpkt(&driver);
  setAdapterAccessProblem(std::move(problem));
  QtTimers timers;
  setTimerService(&timers);
  QtWindowHooks hooks;
  setWindowHooks(&hooks);
  {
    PropertySheet sheet;
    sheet.createStartPage();
    sheet.exec();
  }
  setWindowHooks(nullptr);
  setTimerService(nullptr);
  setAdapterAccessProblem({});
  setNetpkt(nullptr);
  return 0;
}

}  // namespace lc
