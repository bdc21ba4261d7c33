// The sheet running on the emulated network: the start-up of the Device
// page, pages made when first shown, the cancel rule, the scan dialog, the
// window hooks and the timers inside modal windows.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "ui/device_page.h"
#include "ui/network_page.h"
#include "ui/program.h"
#include "ui/qt_timers.h"
#include "ui/shell.h"
#include "window_fixture.h"

namespace lc::test {
namespace {

class SheetTest : public WindowTest {
 protected:
  void start() { sheet_.createStartPage(); }
  PropertySheet sheet_;
};

TEST_F(SheetTest, DevicePageStartsTheProgramOnTheFirstLocalDevice) {
  start();
  ASSERT_NE(devicePage, nullptr);
  EXPECT_EQ(adaptersOpen, 1);
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(progressAnimating, 1);
  EXPECT_NE(analysisTimer, kNoTimer);
  const ListView* list = devicePage->deviceList();
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->cell(0, 0), "PLC Device");
  EXPECT_EQ(list->cell(0, 1), "02:6c:63:10:00:01");
  EXPECT_TRUE(list->isRowSelected(0));
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_EQ(devicePage->stateField()->text(), "Connected to 02:6c:63:10:00:01");
  EXPECT_EQ(devicePage->statusText()->text(), "Analyzing your powerline network, please wait....");
  EXPECT_EQ(devicePage->bar()->step(), 2);
}

TEST_F(SheetTest, OtherPagesAreMadeWhenTheirTabIsFirstShown) {
  start();
  EXPECT_EQ(networkPage, nullptr);
  EXPECT_EQ(advancedPage, nullptr);
  for (int i = 1; i < kPageCount; ++i) EXPECT_EQ(sheet_.page(i), nullptr) << i;
  sheet_.tabs()->setCurrentIndex(1);
  EXPECT_NE(networkPage, nullptr);
  EXPECT_EQ(advancedPage, nullptr);
  sheet_.tabs()->setCurrentIndex(3);
  EXPECT_NE(advancedPage, nullptr);
  EXPECT_EQ(sheet_.page(2), nullptr);
  Page* network = sheet_.page(1);
  sheet_.tabs()->setCurrentIndex(1);
  EXPECT_EQ(sheet_.page(1), network);
}

TEST_F(SheetTest, CancelClosesTheAdaptersOnceWhateverPagesExist) {
  start();
  for (int i = 1; i < kPageCount; ++i) sheet_.tabs()->setCurrentIndex(i);
  const size_t closesBefore = sim_.driver.adapter(0).closes;
  sheet_.reject();
  EXPECT_EQ(adaptersOpen, 0);
  EXPECT_EQ(sim_.driver.adapter(0).closes, closesBefore + 1);
  EXPECT_EQ(sim_.driver.adapter(0).handle, kNoHandle);
  EXPECT_EQ(sheet_.result(), QDialog::Rejected);
}

TEST_F(SheetTest, EscapeCancelsAndOkLeavesTheAdaptersOpen) {
  start();
  sheet_.show();
  QTest::keyClick(&sheet_, Qt::Key_Escape);
  EXPECT_EQ(adaptersOpen, 0);

  PropertySheet second;
  second.createStartPage();
  second.show();
  second.accept();
  EXPECT_EQ(adaptersOpen, 1);
  EXPECT_NE(sim_.driver.adapter(0).handle, kNoHandle);
}

TEST_F(SheetTest, ScanEmptiesTheListAndWaitsForTheMonitorToEndTheDialog) {
  start();
  sheet_.tabs()->setCurrentIndex(1);
  ListView* list = networkPage->stationList();
  list->insertRow(0, "00:0b:3b:20:00:11");
  ModalAnswerer answerer;
  bool sawDialog = false;
  answerer.then([&](QWidget* modal) {
    sawDialog = true;
    EXPECT_EQ(modal, scanDialog);
    EXPECT_EQ(list->rowCount(), 0);
    // The user cannot close it: Escape, Enter and the window's close are
    // all ignored.
    QTest::keyClick(modal, Qt::Key_Escape);
    QTest::keyClick(modal, Qt::Key_Return);
    modal->close();
    EXPECT_TRUE(modal->isVisible());
    // The monitor steps its bar and ends it.
    hooks_.stepScanProgress();
    EXPECT_EQ(scanDialog->bar()->value(), 1);
    hooks_.endScanDialog(0);
  });
  networkPage->scan();
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(scanDialog, nullptr);
  EXPECT_FALSE(hooks_.scanDialogOpen());
  // A later analysis end finds no dialog to close.
  hooks_.endScanDialog(0);
}

TEST_F(SheetTest, StationListShowsInUseStationsInDescendingOrderWithRates) {
  start();
  sheet_.tabs()->setCurrentIndex(1);
  StationEntry* stations = configRecords[currentAdapter].stations;
  const struct {
    uint8_t last;
    int inUse;
    double rate;
  } table[] = {{0x11, 1, 14.0}, {0x22, 1, 0.0}, {0x33, 0, 5.0}, {0x44, 1, 2.59271}};
  for (int i = 0; i < 4; ++i) {
    stations[i].inUse = table[i].inUse;
    stations[i].mac = {0x00, 0x0b, 0x3b, 0x20, 0x00, table[i].last};
    stations[i].rate = table[i].rate;
  }
  hooks_.refreshStationList();
  const ListView* list = networkPage->stationList();
  ASSERT_EQ(list->rowCount(), 3);
  EXPECT_EQ(list->cell(0, 0), "00:0b:3b:20:00:44");
  EXPECT_EQ(list->cell(0, 1), "2.59");
  EXPECT_EQ(list->cell(1, 0), "00:0b:3b:20:00:22");
  EXPECT_EQ(list->cell(1, 1), "*");
  EXPECT_EQ(list->cell(2, 0), "00:0b:3b:20:00:11");
  EXPECT_EQ(list->cell(2, 1), "14.00");
}

TEST_F(SheetTest, DeviceBarFollowsTheHooks) {
  start();
  ProgressBar* bar = devicePage->bar();
  const QColor styleColour = bar->palette().color(QPalette::Highlight);
  hooks_.setDeviceBarColour(rgb(230, 0, 0));
  EXPECT_EQ(bar->palette().color(QPalette::Highlight), QColor(230, 0, 0));
  hooks_.setDeviceBarColour(kClrDefault);
  EXPECT_EQ(bar->palette().color(QPalette::Highlight), styleColour);
  hooks_.setDeviceProgress(150);
  EXPECT_EQ(bar->value(), 100);
  hooks_.stepDeviceProgress();  // past the end: starts again
  EXPECT_EQ(bar->value(), 0);
  hooks_.setDeviceProgress(3);
  hooks_.stepDeviceProgress();
  EXPECT_EQ(bar->value(), 5);
  hooks_.setDeviceText("Link Quality: Fair");
  EXPECT_EQ(devicePage->statusText()->text(), "Link Quality: Fair");
}

TEST_F(SheetTest, ConnectWithoutSelectionKeepsTheAdapterAndRestartsTheAnalysis) {
  start();
  devicePage->deviceList()->clearSelection();
  devicePage->bar()->setPosition(60);
  progressAnimating = 0;
  devicePage->connectDevice();
  EXPECT_EQ(currentAdapter, 0);
  EXPECT_EQ(devicePage->bar()->value(), 0);
  EXPECT_EQ(progressAnimating, 1);
  EXPECT_EQ(secondCount, 15);
  EXPECT_EQ(devicePage->stateField()->text(), "Connected to 02:6c:63:10:00:01");
}

TEST_F(WindowTest, PagesLeaveTheirHandlesWhenTheSheetEnds) {
  {
    PropertySheet sheet;
    sheet.createStartPage();
    sheet.tabs()->setCurrentIndex(1);
    sheet.tabs()->setCurrentIndex(3);
  }
  EXPECT_EQ(devicePage, nullptr);
  EXPECT_EQ(networkPage, nullptr);
  EXPECT_EQ(advancedPage, nullptr);
  EXPECT_FALSE(hooks_.devicePageExists());
}

// Creates the sheet as the program does (a ModalAnswerer the caller holds
// answers its message boxes); `endedWith` gets the code the program ended
// with, or stays -1.
int endedWith = -1;
void startSheet() {
  endedWith = -1;
  setProgramEnd([](int code) { endedWith = code; });
  {
    PropertySheet sheet;
    sheet.createStartPage();
  }
  setProgramEnd(nullptr);
}

// Given a start-up that finds no local device, the page should say so and
// end the program with code 0 after closing the adapters.
TEST_F(WindowTest, StartUpWithoutLocalDeviceShowsTheMessageAndEnds) {
  sim_.network.removeLocalDevice(0);
  ModalAnswerer answerer;
  startSheet();
  EXPECT_EQ(endedWith, 0);
  ASSERT_EQ(answerer.messages.size(), 1u);
  EXPECT_EQ(answerer.messages[0].caption, "Invalid Configuration");
  EXPECT_EQ(answerer.messages[0].text,
            "Your Powerline hardware is not compatible with the Lumora.\nPlease check your "
            "user's manual for a list of compatable hardware.");
  EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.messages[0].buttons, 1);
  EXPECT_EQ(sim_.driver.adapter(0).handle, kNoHandle);
}

// Given adapters that could not be opened for want of the privilege to send
// raw frames, the page should say what to do instead of blaming the
// hardware, and end the program with code 0.
TEST_F(WindowTest, StartUpWithoutPrivilegeSaysWhatToDo) {
  for (size_t i = 0; i < sim_.driver.adapterCount(); ++i) sim_.driver.adapter(i).failOpen = true;
  setAdapterAccessProblem([] { return std::string("Ask the administrator."); });
  ModalAnswerer answerer;
  startSheet();
  setAdapterAccessProblem({});
  EXPECT_EQ(endedWith, 0);
  ASSERT_EQ(answerer.messages.size(), 1u);
  EXPECT_EQ(answerer.messages[0].caption, "Network Access Needed");
  EXPECT_EQ(answerer.messages[0].text,
            "linkconf may not send and receive raw network frames on this PC, so it cannot look "
            "for powerline devices.\n\nAsk the administrator.");
  EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Critical);
}

// The program's timers keep firing while a message box or a dialog runs its
// own loop, and a one-shot timer may kill itself from its callback.
TEST(QtTimersTest, FireInsideModalLoops) {
  QtTimers service;
  int ticks = 0;
  TimerId oneShot = kNoTimer;
  int oneShotRuns = 0;
  service.startTimer(1, true, [&] { ++ticks; });
  oneShot = service.startTimer(1, false, [&] {
    ++oneShotRuns;
    service.killTimer(oneShot);
  });
  ModalAnswerer answerer;
  answerer.then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }));
    answerer.answer(box);
  });
  QMessageBox box(QMessageBox::Critical, "t", "t", QMessageBox::Ok);
  box.exec();
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(oneShotRuns, 1);
  EXPECT_FALSE(service.isActive(oneShot));
}

}  // namespace
}  // namespace lc::test
