/*
 * Fills the Network page from the current adapter's station table and runs Scan. The page
 * registers itself in networkPage so that refreshStationList and clearStationList can reach it.
 * ScanDialog sits in scanDialog while it exists, which is how the monitor finds it and ends it
 * with end().
 */
#include "ui/network_page.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "monitor/monitor.h"
#include "store/config.h"
#include "ui/templates.h"

namespace lc {

namespace {

QString rateText(double rate) {
  // Exactly 0 shows as "*"; any other rate is printed with two decimals, so 6.8126 shows as
  // "6.81".
  if (rate == 0.0) return QStringLiteral("*");
  return QString::asprintf("%.2f", rate);
}

// Appends the in-use stations of the current table to `list`.
void fillStations(ListView* list) {
  const ConfigRecord& record = configRecords[currentAdapter];
  for (int i = 0; i < kStationCount; ++i) {
    const StationEntry& station = record.stations[i];
    if (!station.inUse) continue;
    const int row = list->insertRow(i, QString::fromStdString(formatMac(station.mac)));
    list->setCell(row, 1, rateText(station.rate));
  }
}

}  // namespace

NetworkPage::NetworkPage(QWidget* parent)
    : Page(kNetworkPageTemplate, parent), list_(control<ListView>(this, "1061")) {
  networkPage = this;
  list_->addColumn("MAC Address", 100);
  list_->addColumn("Data Rate (Mbps)", 100);
  connect(control<QPushButton>(this, "1062"), &QPushButton::clicked, this, &NetworkPage::scan);
}

NetworkPage::~NetworkPage() {
  // Clears the pointer only if it still names this page, so a page registered later is not
  // forgotten.
  if (networkPage == this) networkPage = nullptr;
}

void NetworkPage::initDialog() {
  fillStations(list_);
}

void NetworkPage::scan() {
  list_->deleteAllRows();
  startAnalysis();
  {
    ScanDialog dialog(this);
    dialog.exec();
  }
  // The destructor clears scanDialog only when it still points at that dialog; this clears it
  // unconditionally once the dialog is gone.
  scanDialog = nullptr;
}

void refreshStationList() {
  if (!networkPage) return;
  ListView* list = networkPage->stationList();
  list->deleteAllRows();
  fillStations(list);
}

void clearStationList() {
  if (networkPage) networkPage->stationList()->deleteAllRows();
}

ScanDialog::ScanDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
  scanDialog = this;
  buildTemplate(this, kScanDialogTemplate);
  setModal(true);
  setWindowModality(Qt::ApplicationModal);
  bar_ = control<ProgressBar>(this, "1018");
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centres the dialog on the screen's available area; without a screen it stays where Qt places
    // it.
    move(area.center() - rect().center());
  }
  bar_->setPosition(0);
  bar_->setStep(1);
  // The monitor's tick steps this dialog's bar only while progressAnimating is set.
  progressAnimating = 1;
}

ScanDialog::~ScanDialog() {
  if (scanDialog == this) scanDialog = nullptr;
}

void ScanDialog::end(int result) {
  ending_ = true;
  done(result);
}

void ScanDialog::keyPressEvent(QKeyEvent* event) {
  // Swallows every key, so Escape and Enter never reach QDialog's own handling.
  event->accept();
}

void ScanDialog::closeEvent(QCloseEvent* event) {
  // Only end() sets ending_, so until then every close request is ignored.
  if (ending_)
    event->accept();
  else
    event->ignore();
}

}  // namespace lc
