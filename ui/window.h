// The window's program-wide handles and the rules the pages share.
//
// The handles are null until their page (or the scan dialog) exists: the
// Device page exists from the start of the sheet, the other pages from the
// first time their tab is shown, the scan dialog while a scan runs. The core
// reaches them only through the window hooks (window_hooks_qt.cpp).
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "ui/controls.h"

class QLineEdit;

namespace lc {

class DevicePage;
class NetworkPage;
class AdvancedPage;
class ScanDialog;

extern DevicePage* devicePage;
extern NetworkPage* networkPage;
extern AdvancedPage* advancedPage;
extern ScanDialog* scanDialog;

// The cancel rule: the first page told that the sheet was cancelled closes
// the adapters; the others find them closed and do nothing.
void handleSheetReset();

// Ends the program at once with `code` (after a failed start-up). Returns
// only when a test installed an ending that returns; callers then stop.
using ProgramEnd = void (*)(int code);
void endProgram(int code);
void setProgramEnd(ProgramEnd end);  // nullptr: the process exits

// A page of the sheet: its controls come from its template; initDialog runs
// when the page is created, setActive whenever its tab is shown, reset when
// the sheet is cancelled or closed.
class Page : public QWidget {
 public:
  Page(const DialogTemplate& dialog, QWidget* parent);
  virtual void initDialog() {}
  virtual void setActive() {}
  virtual void reset() { handleSheetReset(); }
};

// The text of an edit box as the bytes a password is made of, at most
// `maxChars` characters. Characters outside ASCII become bytes from 0x80 up,
// which the password rules refuse, never printable stand-ins.
std::string typedText(const QLineEdit* edit, int maxChars = 78);
// A stored 25-byte text field: its characters up to the NUL, at most 24.
QString storedText(const char* field);

}  // namespace lc
