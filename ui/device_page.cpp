/*
 * Runs the Device page, which lists the adapters whose local device is present. rowAdapter maps
 * each list row back to its adapter index. initDialog starts the adapters, picks the first adapter
 * that has a device, starts the monitor timer, fills the list and starts analysis. Connect makes
 * the selected row's adapter current and restarts analysis, and Refresh closes and rediscovers
 * every adapter. If start-up fails, a message is shown and the program ends.
 */
#include "ui/device_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "monitor/monitor.h"
#include "platform/timers.h"
#include "store/startup.h"
#include "ui/advanced_page.h"
#include "ui/message_box.h"
#include "ui/program.h"
#include "ui/templates.h"

namespace lc {

// fillDeviceList fills this in row order. Entries past the last row keep older values and are
// never read by the row loops.
int32_t rowAdapter[kMaxAdapters] = {};
// An out-of-range kind falls back to entry 0.
const char* const deviceKindName[5] = {"PLC Device", "PLC Device", "PLC Device", "PLC Device",
                                       "PLC Device"};

namespace {

QString connectedText() {
  return QStringLiteral("Connected to ") +
         QString::fromStdString(formatMac(adapterSlots[currentAdapter].localDeviceMac));
}

}  // namespace

// Returns 0 both when adapter 0 has a device and when no adapter has one.
int firstAdapterWithDevice() {
  for (int i = 0; i < kMaxAdapters; ++i)
    if (adapterSlots[i].localDevicePresent) return i;
  return 0;
}

DevicePage::DevicePage(QWidget* parent)
    : Page(kDevicePageTemplate, parent),
      list_(control<ListView>(this, "1061")),
      bar_(control<ProgressBar>(this, "1018")),
      text_(control<QLabel>(this, "1083")),
      state_(control<QLineEdit>(this, "1012")) {
  devicePage = this;
  list_->addColumn("Device", 148);
  list_->addColumn("MAC address", 100);
  connect(control<QPushButton>(this, "1067"), &QPushButton::clicked, this,
          &DevicePage::connectDevice);
  connect(control<QPushButton>(this, "1068"), &QPushButton::clicked, this,
          &DevicePage::refreshDevices);
}

DevicePage::~DevicePage() {
  if (devicePage == this) devicePage = nullptr;
}

void DevicePage::resetProgress() {
  bar_->setPosition(0);
  // A step of 2 is set for the animation that follows each reset.
  bar_->setStep(2);
  bar_->setBarColour(kClrDefault);
}

void DevicePage::startUpFailure() {
  const std::string access = adapterAccessProblem();
  // An empty access text means the adapters could be opened, so the fault is reported as
  // incompatible hardware. Otherwise the access problem is shown after a blank line.
  if (access.empty()) {
    showErrorMessage(this, kIncompatibleHardware);
  } else {
    const std::string text = std::string(kNoAdapterAccess.text) + "\n\n" + access;
    showErrorMessage(this, text.c_str(), kNoAdapterAccess.caption);
  }
  closeAdapters();
  endProgram(0);
}

void DevicePage::initDialog() {
  // On failure the page does nothing more, because startUpFailure ends the program.
  if (!startUp()) return startUpFailure();
  currentAdapter = firstAdapterWithDevice();
  recordLocalDevices();
  // The monitor runs from here to the end of the program.
  busy = 0;
  // The monitor is started here only, with monitorTick on a 100 timer.
  timers().startTimer(100, true, monitorTick);
  fillDeviceList();
  text_->setText(QString::fromLatin1(kAnalyzingText));
  startAnalysis();
  bar_->setStep(2);
  progressAnimating = 1;
  // Only the row mapped to the current adapter is selected. If there is no such row, nothing is
  // selected.
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (rowAdapter[row] == currentAdapter) {
      list_->selectAndFocusRow(row);
      break;
    }
  }
}

void DevicePage::connectDevice() {
  // The first selected row decides; if no row is selected, currentAdapter stays as it was.
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->isRowSelected(row)) {
      currentAdapter = rowAdapter[row];
      break;
    }
  }
  resetProgress();
  state_->setText(connectedText());
  progressAnimating = 1;
  startAnalysis();
  // The password list is rebuilt because device passwords are stored per adapter.
  refreshDevicePasswordList();
  text_->setText(QString::fromLatin1(kAnalyzingText));
}

void DevicePage::refreshDevices() {
  list_->deleteAllRows();
  text_->setText(QString::fromLatin1(kScanningAdaptersText));
  // Discovery blocks the window for seconds: show the text before it starts.
  text_->repaint();
  resetProgress();
  // The adapters are closed before startUp opens them again.
  closeAdapters();
  if (!startUp()) return startUpFailure();
  currentAdapter = firstAdapterWithDevice();
  recordLocalDevices();
  fillDeviceList();
  text_->setText(QString::fromLatin1(kAnalyzingText));
  refreshDevicePasswordList();
  startAnalysis();
  resetProgress();
  progressAnimating = 1;
}

void fillDeviceList() {
  if (!devicePage) return;
  devicePage->stateField()->setText(connectedText());
  ListView* list = devicePage->deviceList();
  list->deleteAllRows();
  int row = 0;
  // Rows are packed, so a row index can differ from its adapter index. For example, devices on
  // adapters 0 and 2 give rows 0 and 1, with rowAdapter holding {0, 2}.
  for (int i = 0; i < adapterCount; ++i) {
    const AdapterSlot& slot = adapterSlots[i];
    if (!slot.localDevicePresent) continue;
    rowAdapter[row] = i;
    const int kind = slot.localDeviceKind;
    const char* name = kind >= 0 && kind < 5 ? deviceKindName[kind] : deviceKindName[0];
    list->insertRow(row, QString::fromLatin1(name));
    list->setCell(row, 1, QString::fromStdString(formatMac(slot.localDeviceMac)));
    ++row;
  }
}

}  // namespace lc
