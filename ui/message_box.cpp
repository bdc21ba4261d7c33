/*
 * Builds the error box with a critical icon, one OK button and application modality;
 * showErrorMessage runs it in its own event loop and destroys it when exec returns.
 */
#include "ui/message_box.h"

#include <QMessageBox>

namespace lc {

std::unique_ptr<QMessageBox> makeErrorMessage(QWidget* owner, const char* text,
                                              const char* caption) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromLatin1(caption),
                                           QString::fromLatin1(text), QMessageBox::Ok, owner);
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

void showErrorMessage(QWidget* owner, const char* text, const char* caption) {
  makeErrorMessage(owner, text, caption)->exec();
}

}  // namespace lc
