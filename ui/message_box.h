// The one kind of message the window shows: a modal box with an error icon
// and a single OK button, owned by a page.
#pragma once

#include <memory>

#include "ui/messages.h"

class QMessageBox;
class QWidget;

namespace lc {

// Shows `text` (a "\n" breaks the line) under `caption` and returns when the
// user has pressed OK. Timers keep running while the box is open.
void showErrorMessage(QWidget* owner, const char* text, const char* caption);
inline void showErrorMessage(QWidget* owner, const Message& message) {
  showErrorMessage(owner, message.text, message.caption);
}
// The same box, not yet shown.
std::unique_ptr<QMessageBox> makeErrorMessage(QWidget* owner, const char* text,
                                              const char* caption);

}  // namespace lc
