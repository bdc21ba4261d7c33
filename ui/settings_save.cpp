#include "ui/settings_save.h"

#include "ui/message_box.h"
#include "ui/pending_core.h"

namespace lc {

void showSaveFailure(QWidget* owner) {
  showErrorMessage(owner, kSaveFailed);
}

int saveSettings(QWidget* owner) {
  if (saveConfig()) return 1;
  showSaveFailure(owner);
  return 0;
}

}  // namespace lc
