// Draws the window into PNG files: the sheet on each of its five pages, the
// scan dialog and every message box, filled with sample data. Usage:
// linkconf-render <directory>. Runs on any Qt platform, offscreen included.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTabWidget>
#include <cstdio>
#include <cstring>

#include "link/adapters.h"
#include "platform/packet_socket_netpkt.h"
#include "store/config.h"
#include "ui/advanced_page.h"
#include "ui/device_page.h"
#include "ui/message_box.h"
#include "ui/network_page.h"
#include "ui/shell.h"

namespace {

using namespace lc;

// Offscreen windows have no frame: draw a caption strip above the picture
// so the caption can be checked too.
QImage withCaption(const QWidget& window) {
  // grab() is a non-const member, so the const window is cast for it.
  const QPixmap body = const_cast<QWidget&>(window).grab();
  // The strip is one line of the window's font plus 8 pixels. The caption is drawn bold and
  // left-aligned, 6 pixels in from each side.
  const int strip = QFontMetrics(window.font()).height() + 8;
  QImage image(body.width(), body.height() + strip, QImage::Format_ARGB32);
  image.fill(QColor(0, 0, 128));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(6, 0, body.width() - 12, strip), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(0, strip, body);
  return image;
}

// Writes the captioned picture as directory/name, in the format of the name's extension. A failure
// is reported on stderr and returned, so main goes on with the other files.
bool save(const QWidget& window, const QString& directory, const char* name) {
  const QString path = directory + "/" + name;
  if (withCaption(window).save(path)) return true;
  std::fprintf(stderr, "linkconf-render: cannot write %s\n", qPrintable(path));
  return false;
}

void sampleTables() {
  // Two adapters, each with a local device, give the device list two rows; adapter 0 is current
  // and its table holds the samples for the other pages.
  adapterCount = 2;
  const MacAddress host0{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
  const MacAddress host1{0x02, 0x00, 0x5e, 0x10, 0x00, 0x02};
  adapterSlots[0].hostMac = host0;
  adapterSlots[1].hostMac = host1;
  adapterSlots[0].localDevicePresent = 1;
  adapterSlots[0].localDeviceKind = 1;
  adapterSlots[0].localDeviceMac = {0x00, 0x0b, 0x3b, 0x7a, 0x10, 0x01};
  adapterSlots[1].localDevicePresent = 1;
  adapterSlots[1].localDeviceKind = 2;
  adapterSlots[1].localDeviceMac = {0x00, 0x0b, 0x3b, 0x7a, 0x10, 0x02};
  currentAdapter = 0;
  ConfigRecord& record = configRecords[0];
  std::strcpy(record.networkPassword, "TideLamp");
  // The zero rate makes the second station show "*", so that case appears in the picture too.
  const double rates[] = {14.0, 0.0, 6.8126};
  for (int i = 0; i < 3; ++i) {
    StationEntry& station = record.stations[i];
    station.inUse = 1;
    station.mac = {0x00, 0x0b, 0x3b, 0x20, 0x00, static_cast<uint8_t>(0x11 * (i + 1))};
    station.rate = rates[i];
  }
  std::strcpy(record.devicePasswords[0].password, "KitchenPlug");
  std::strcpy(record.devicePasswords[1].password, "GarageBridge");
  std::strcpy(record.devicePasswords[2].password, "study-4401");
}

// Pages with sample data and no device traffic: the Device page is filled
// from the sample tables instead of running the start-up.
Page* samplePage(int index, QWidget* parent) {
  Page* page = newProgramPage(index, parent);
  page->show();
  // Index 0 is the Device page. Its list is filled directly and a sample link quality is set
  // because its initDialog would run the start-up; every other page fills itself in initDialog.
  if (index == 0) {
    fillDeviceList();
    devicePage->deviceList()->selectAndFocusRow(0);
    devicePage->statusText()->setText(QStringLiteral("Link Quality: Excellent"));
    devicePage->bar()->setBarColour(rgb(0, 230, 0));
    devicePage->bar()->setPosition(78);
  } else {
    page->initDialog();
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: linkconf-render <directory>\n");
    return 2;
  }
  // Qt is given only the program name; the directory argument is read by main alone.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const QString directory = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(directory)) {
    std::fprintf(stderr, "linkconf-render: cannot create %s\n", argv[1]);
    return 1;
  }
  sampleTables();
  bool ok = true;

  // With samplePage as factory, each tab creates its sample page when it first becomes current.
  PropertySheet sheet(samplePage);
  sheet.createStartPage();
  sheet.show();
  const char* const pageFiles[kPageCount] = {"window-device.png", "window-network.png",
                                             "window-security.png", "window-advanced.png",
                                             "window-about.png"};
  for (int i = 0; i < kPageCount; ++i) {
    sheet.tabs()->setCurrentIndex(i);
    // Index 3 is the Advanced page, created when its tab became current above. Its first two
    // password rows get sample results and the third is selected.
    if (i == 3) {
      advancedPage->passwordList()->setCell(0, 1, QStringLiteral("OK"));
      advancedPage->passwordList()->setCell(1, 1, QStringLiteral("FAIL"));
      advancedPage->passwordList()->selectAndFocusRow(2);
    }
    // Lets the new page lay out and paint before it is grabbed.
    QApplication::processEvents();
    // save comes first in the expression, so every picture is attempted even after a failure.
    ok = save(sheet, directory, pageFiles[i]) && ok;
  }

  {
    // end(0) is the only way to close it, since its close handling refuses every other close.
    ScanDialog dialog(networkPage);
    dialog.bar()->setPosition(40);
    dialog.show();
    QApplication::processEvents();
    ok = save(dialog, directory, "window-scan.png") && ok;
    dialog.end(0);
  }

  const struct {
    const Message* message;
    const char* file;
  } boxes[] = {
      {&kIncompatibleHardware, "message-incompatible.png"},
      {&kInvalidNetworkPassword, "message-invalid-network-password.png"},
      {&kInvalidDevicePassword, "message-invalid-device-password.png"},
      {&kDuplicateDevicePassword, "message-duplicate-password.png"},
      {&kNoDeviceAnswered, "message-no-device.png"},
      {&kDevicePasswordsFull, "message-passwords-full.png"},
      {&kSaveFailed, "message-save-failed.png"},
  };
  // Each box is shown without exec, so nothing waits for OK; the unique_ptr destroys it at the end
  // of the iteration.
  for (const auto& box : boxes) {
    auto window = makeErrorMessage(&sheet, box.message->text, box.message->caption);
    window->show();
    QApplication::processEvents();
    ok = save(*window, directory, box.file) && ok;
  }
  {
    // The real program without the privilege to send raw frames, with the
    // driver's advice as a user sees it after a plain install.
    PacketSocketNetpkt driver("/usr/libexec/linkconf/linkconf-open");  // as packaged
    // The message, a blank line, a sample socket error and the driver's permission advice, all in
    // one box.
    const std::string text = std::string(kNoAdapterAccess.text) +
                             "\n\nOpening eth0 (socket): Operation not permitted. " +
                             driver.permissionAdvice();
    auto window = makeErrorMessage(&sheet, text.c_str(), kNoAdapterAccess.caption);
    window->show();
    QApplication::processEvents();
    ok = save(*window, directory, "message-no-access.png") && ok;
  }
  // 1 when any picture could not be written, 0 otherwise; 2 is the usage error above.
  return ok ? 0 : 1;
}
