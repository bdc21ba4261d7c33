/*
 * Ties the Security page's edit field to configRecords[currentAdapter].networkPassword, which it
 * shows on initialisation and on every activation. Set Local validates the typed password and
 * stores it. It then sends the derived key to the local device, saves the settings and restarts
 * the analysis. Restore Default writes the default password into the record and runs the same Set
 * Local path.
 */
#include "ui/security_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "link/adapters.h"
#include "monitor/monitor.h"
#include "protocol/keys.h"
#include "protocol/transactions.h"
#include "store/config.h"
#include "store/settings.h"
#include "ui/message_box.h"
#include "ui/network_page.h"
#include "ui/settings_save.h"
#include "ui/templates.h"

namespace lc {

SecurityPage::SecurityPage(QWidget* parent)
    : Page(kSecurityPageTemplate, parent), edit_(control<QLineEdit>(this, "1028")) {
  connect(control<QPushButton>(this, "1062"), &QPushButton::clicked, this,
          &SecurityPage::restoreDefaultNetworkPassword);
  connect(control<QPushButton>(this, "1080"), &QPushButton::clicked, this,
          &SecurityPage::setLocalNetworkPassword);
}

void SecurityPage::showStoredPassword() {
  edit_->setText(storedText(configRecords[currentAdapter].networkPassword));
}

void SecurityPage::initDialog() {
  showStoredPassword();
}

// The sheet has no Apply button, so there is nothing to mark as changed.
void SecurityPage::setActive() {
  showStoredPassword();
}

void SecurityPage::restoreDefaultNetworkPassword() {
  char* stored = configRecords[currentAdapter].networkPassword;
  // Zeroing the whole field keeps it terminated, since strncpy copies at most kPasswordField - 1
  // bytes and writes no terminator when it fills them.
  std::memset(stored, 0, kPasswordField);
  std::strncpy(stored, defaultNetworkPassword().c_str(), kPasswordField - 1);
  // The default must be in the edit field before Set Local runs, because Set Local reads the
  // password from the field, not from the record.
  showStoredPassword();
  setLocalNetworkPassword();
}

void SecurityPage::setLocalNetworkPassword() {
  const std::string typed = typedText(edit_);
  // Longer input is refused before the copy, so buffer always ends with a zero byte.
  if (typed.size() > kPasswordField - 1) {
    showErrorMessage(this, kInvalidNetworkPassword);
    return;
  }
  char buffer[kPasswordField] = {};
  std::memcpy(buffer, typed.data(), typed.size());
  if (!validatePassword(buffer, std::strlen(buffer))) {
    showErrorMessage(this, kInvalidNetworkPassword);
    return;
  }
  ConfigRecord& record = configRecords[currentAdapter];
  std::memcpy(record.networkPassword, buffer, kPasswordField);
  uint8_t networkKey[8];
  std::memcpy(networkKey, deriveKey(buffer, std::strlen(buffer)), sizeof networkKey);
  // Whether the device took the key is not reported: the password is kept
  // and the analysis restarted either way.
  setKey(currentAdapter, adapterSlots[currentAdapter].hostMac, kBroadcastMac, 1, networkKey, 1,
         true, false);
  saveSettings(this);
  clearStationList();
  startAnalysis();
}

}  // namespace lc
