/*
 * saveSettings tries saveConfig. If that fails, it shows kSaveFailed followed by lastSaveError's
 * text after a blank line, when there is any.
 */
#include "ui/settings_save.h"

#include <string>

#include "store/config.h"
#include "ui/message_box.h"

namespace lc {

void showSaveFailure(QWidget* owner) {
  std::string text = kSaveFailed.text;
  if (!lastSaveError().empty()) text += "\n\n" + lastSaveError();
  showErrorMessage(owner, text.c_str(), kSaveFailed.caption);
}

int saveSettings(QWidget* owner) {
  if (saveConfig()) return 1;
  showSaveFailure(owner);
  return 0;
}

}  // namespace lc
