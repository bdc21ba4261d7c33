// Saving the configuration file from a page: a save that fails is told to
// the user (the settings stay in memory and reach the file with the next
// save that works).
#pragma once

class QWidget;

namespace lc {

// 1 when wizard.data was written; 0 after the failure was shown.
int saveSettings(QWidget* owner);
// The message of a failed save.
void showSaveFailure(QWidget* owner);

}  // namespace lc
