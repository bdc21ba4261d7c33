// The Advanced page (template 113): the device passwords of the remote
// devices of the current adapter. Add finds the device that owns a typed
// device password and remembers both; Set All puts the network password on
// the local device and then on every listed device; Remove forgets the
// selected device passwords.
#pragma once

#include <optional>
#include <string>

#include "ui/window.h"

class QLineEdit;

namespace lc {

class AdvancedPage final : public Page {
 public:
  explicit AdvancedPage(QWidget* parent);
  ~AdvancedPage() override;
  void initDialog() override;
  void setActive() override;

  // 1 when a device password was added (then Set All follows), else 0.
  int addDevicePassword();
  void setAllDevices();
  void removeDevicePasswords();

  ListView* passwordList() const { return list_; }

 private:
  ListView* list_;
  QLineEdit* networkEdit_;  // 1030
  QLineEdit* deviceEdit_;   // 1013
};

// Rebuilds the password list from the current adapter's table; nothing
// while the page does not exist.
void refreshDevicePasswordList();
// Entry lookups in the current adapter's device-password table. Free
// entries never match a non-empty text.
std::optional<int> findDevicePassword(const std::string& text);
int isDevicePasswordListed(const std::string& text);
std::optional<int> firstFreeDevicePassword();

}  // namespace lc
