// The Security page (template 109): shows the network password stored for
// the current adapter, sets a new one on the local device (Set Local) or
// goes back to the default network password (Restore Default).
#pragma once

#include "ui/window.h"

class QLineEdit;

namespace lc {

class SecurityPage final : public Page {
 public:
  explicit SecurityPage(QWidget* parent);
  void initDialog() override;
  void setActive() override;
  void restoreDefaultNetworkPassword();  // button 1062
  void setLocalNetworkPassword();        // button 1080

 private:
  void showStoredPassword();
  QLineEdit* edit_;
};

}  // namespace lc
