/*
 * Forwards each window hook to the page or scan dialog it concerns, doing nothing while that
 * global handle is null, since pages exist only once shown and the scan dialog only while a scan
 * runs.
 */
#include "ui/window_hooks_qt.h"

#include <QLabel>

#include "ui/device_page.h"
#include "ui/network_page.h"

namespace lc {

bool QtWindowHooks::devicePageExists() {
  return devicePage != nullptr;
}

void QtWindowHooks::stepDeviceProgress() {
  if (devicePage) devicePage->bar()->stepIt();
}

void QtWindowHooks::setDeviceProgress(int position) {
  if (devicePage) devicePage->bar()->setPosition(position);
}

void QtWindowHooks::setDeviceBarColour(Colour colour) {
  if (devicePage) devicePage->bar()->setBarColour(colour);
}

void QtWindowHooks::setDeviceText(const char* text) {
  if (devicePage) devicePage->statusText()->setText(QString::fromLatin1(text));
}

bool QtWindowHooks::scanDialogOpen() {
  return scanDialog != nullptr;
}

void QtWindowHooks::stepScanProgress() {
  if (scanDialog) scanDialog->bar()->stepIt();
}

void QtWindowHooks::endScanDialog(int result) {
  if (scanDialog) scanDialog->end(result);
}

// Qualified so it calls the free function rather than this member, which would recurse.
void QtWindowHooks::refreshStationList() {
  ::lc::refreshStationList();
}

}  // namespace lc
