/*
 * Manages the current adapter's device-password table and the three buttons of the Advanced page.
 * The list rows and the table entries are joined only by text: a row's first column is looked up
 * with findDevicePassword, so a row without a matching entry is skipped. Add checks the typed
 * password, makes sure the table has a free entry, probes for the owning device with a random
 * temporary key, and then stores the password and the MAC that was found. Set All stores the
 * network password, keys the local device with it and then each listed device, and finally
 * restores the local device and restarts analysis. Each action sets busy to 1 and clears it on
 * every exit.
 */
#include "ui/advanced_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "link/adapters.h"
#include "monitor/monitor.h"
#include "protocol/keys.h"
#include "protocol/transactions.h"
#include "store/config.h"
#include "ui/message_box.h"
#include "ui/network_page.h"
#include "ui/settings_save.h"
#include "ui/templates.h"

namespace lc {

namespace {

// Row texts are read with room for 29 characters.
constexpr int kRowTextMax = 29;

// The table belongs to whichever adapter is current at the time of the call, so the result changes
// when currentAdapter changes.
DevicePasswordEntry* devicePasswords() {
  return configRecords[currentAdapter].devicePasswords;
}

// Copies `typed` into a zeroed 25-byte buffer when it is an acceptable
// password; false (nothing copied) otherwise.
bool acceptPassword(const std::string& typed, char (&buffer)[kPasswordField]) {
  // The buffer is zeroed first, so a refused text leaves it empty and an accepted one is
  // NUL-terminated with zero padding up to kPasswordField.
  std::memset(buffer, 0, sizeof buffer);
  // With kPasswordField at 25, a 24-character text fits and a 25-character text is refused before
  // anything is copied.
  if (typed.size() > kPasswordField - 1) return false;
  std::memcpy(buffer, typed.data(), typed.size());
  // Validation sees only the text up to its first NUL, because the length comes from strlen and
  // not from typed.size().
  return validatePassword(buffer, std::strlen(buffer)) != 0;
}

void copyKeyOf(const std::string& password, uint8_t (&key)[8]) {
  // Only the first 8 bytes of deriveKey's result are kept.
  std::memcpy(key, deriveKey(password.data(), password.size()), sizeof key);
}

// Puts the local device back on its own key 0 and the stored network key.
void restoreLocalDevice() {
  uint8_t key0[8];
  // Key 0 is taken from the 8 bytes at offset 6 of lastConfigBlock.
  std::memcpy(key0, lastConfigBlock + 6, sizeof key0);
  uint8_t networkKey[8];
  copyKeyOf(storedPassword(configRecords[currentAdapter].networkPassword), networkKey);
  restoreLocalKeys(key0, networkKey);
}

std::string rowText(const ListView* list, int row) {
  // The first 29 characters of column 0 become the text that findDevicePassword compares with the
  // stored passwords.
  return list->cell(row, 0).left(kRowTextMax).toStdString();
}

// One row per entry in use, in table order; the Status column stays empty.
void fillPasswordRows(ListView* list) {
  const DevicePasswordEntry* entries = devicePasswords();
  // The index i is only the requested position; a list with descending sort puts the row where its
  // text belongs.
  for (int i = 0; i < kDevicePasswordCount; ++i)
    if (entries[i].password[0] != 0) list->insertRow(i, storedText(entries[i].password));
}

}  // namespace

// Linear scan that skips free entries, which have a zero first byte. The first match is returned,
// so if two entries hold the same text the lower index wins.
std::optional<int> findDevicePassword(const std::string& text) {
  const DevicePasswordEntry* entries = devicePasswords();
  for (int i = 0; i < kDevicePasswordCount; ++i)
    if (entries[i].password[0] != 0 && storedPassword(entries[i].password) == text) return i;
  return std::nullopt;
}

int isDevicePasswordListed(const std::string& text) {
  return findDevicePassword(text).has_value() ? 1 : 0;
}

// Returns the lowest-indexed entry whose first byte is zero, or nullopt when all
// kDevicePasswordCount entries are in use.
std::optional<int> firstFreeDevicePassword() {
  const DevicePasswordEntry* entries = devicePasswords();
  for (int i = 0; i < kDevicePasswordCount; ++i)
    if (entries[i].password[0] == 0) return i;
  return std::nullopt;
}

AdvancedPage::AdvancedPage(QWidget* parent)
    : Page(kAdvancedPageTemplate, parent),
      list_(control<ListView>(this, "1019")),
      networkEdit_(control<QLineEdit>(this, "1030")),
      deviceEdit_(control<QLineEdit>(this, "1013")) {
  // The global pointer lets refreshDevicePasswordList reach this page from elsewhere; the
  // destructor clears it.
  advancedPage = this;
  list_->addColumn("Password", 139);
  list_->addColumn("Status", 45);
  connect(control<QPushButton>(this, "1080"), &QPushButton::clicked, this,
          &AdvancedPage::setAllDevices);
  connect(control<QPushButton>(this, "1081"), &QPushButton::clicked, this,
          &AdvancedPage::removeDevicePasswords);
  // Set All follows Add only when the add succeeded, so the new device receives the network
  // password straight away.
  connect(control<QPushButton>(this, "1082"), &QPushButton::clicked, this, [this] {
    if (addDevicePassword()) setAllDevices();
  });
}

AdvancedPage::~AdvancedPage() {
  // The global is cleared only if it still points to this page, so a newer page's registration is
  // kept.
  if (advancedPage == this) advancedPage = nullptr;
}

void AdvancedPage::initDialog() {
  fillPasswordRows(list_);
}

void AdvancedPage::setActive() {
  // The edit is reloaded on every activation, so it always shows the current adapter's stored
  // network password.
  networkEdit_->setText(storedText(configRecords[currentAdapter].networkPassword));
}

void refreshDevicePasswordList() {
  if (!advancedPage) return;
  advancedPage->passwordList()->deleteAllRows();
  fillPasswordRows(advancedPage->passwordList());
}

int AdvancedPage::addDevicePassword() {
  busy = 1;
  // Each refusal shows its message, selects the typed text so it can be retyped, clears busy and
  // returns 0, all in one return statement.
  const auto refuse = [this](const Message& message) {
    showErrorMessage(this, message);
    deviceEdit_->selectAll();
    busy = 0;
    return 0;
  };
  char buffer[kPasswordField];
  if (!acceptPassword(typedText(deviceEdit_), buffer)) return refuse(kInvalidDevicePassword);
  if (isDevicePasswordListed(buffer)) return refuse(kDuplicateDevicePassword);
  // A full table is refused before any device is touched: no stored entry
  // is ever overwritten.
  if (!firstFreeDevicePassword()) return refuse(kDevicePasswordsFull);

  uint8_t deviceKey[8];
  copyKeyOf(buffer, deviceKey);
  // The temporary key must not be guessable: without one from the system's
  // random source the search is not made.
  uint8_t temporaryKey[8];
  if (!makeRandomKey(temporaryKey)) return refuse(kNoTemporaryKey);
  MacAddress found{};
  // On failure the local device's keys are restored before the refusal, just as Set All does at
  // its end.
  if (!probeDevicePassword(deviceKey, temporaryKey, found)) {
    restoreLocalDevice();
    return refuse(kNoDeviceAnswered);
  }
  // The index is read again here; the probe sits between this and the earlier check that the table
  // has a free entry.
  const int k = *firstFreeDevicePassword();
  DevicePasswordEntry& entry = devicePasswords()[k];
  // The whole buffer is copied, zero padding included, so no bytes of an earlier password remain
  // in the entry.
  std::memcpy(entry.password, buffer, kPasswordField);
  entry.mac = found;
  list_->insertRow(k, QString::fromLatin1(buffer));
  deviceEdit_->selectAll();
  deviceEdit_->del();
  busy = 0;
  return 1;
}

void AdvancedPage::setAllDevices() {
  busy = 1;
  char buffer[kPasswordField];
  if (!acceptPassword(typedText(networkEdit_), buffer)) {
    showErrorMessage(this, kInvalidNetworkPassword);
    busy = 0;
    return;
  }
  ConfigRecord& record = configRecords[currentAdapter];
  std::memcpy(record.networkPassword, buffer, kPasswordField);
  uint8_t networkKey[8];
  copyKeyOf(storedPassword(record.networkPassword), networkKey);
  setKey(currentAdapter, adapterSlots[currentAdapter].hostMac, kBroadcastMac, 1, networkKey, 1,
         false, false);

  bool saveFailureShown = false;
  const int rows = list_->rowCount();
  for (int row = 0; row < rows; ++row) {
    // The status is cleared before each attempt, so a row with no matching entry ends with an
    // empty Status column.
    list_->setCell(row, 1, QString());
    const std::optional<int> k = findDevicePassword(rowText(list_, row));
    if (!k) continue;
    DevicePasswordEntry& entry = record.devicePasswords[*k];
    // The entry's status is 0 unless this attempt succeeds, so a failure also clears an earlier
    // OK.
    entry.status = 0;
    uint8_t deviceKey[8];
    copyKeyOf(storedPassword(entry.password), deviceKey);
    const char* status = "FAIL";
    // The remote call uses the device's own key, the new network key and the MAC that was stored
    // when the device was added.
    if (setRemoteKey(deviceKey, networkKey, entry.mac)) {
      status = "OK";
      entry.status = 1;
      // One failure message per Set All is enough; every save is still tried.
      if (!saveConfig() && !saveFailureShown) {
        showSaveFailure(this);
        saveFailureShown = true;
      }
    }
    list_->setCell(row, 1, QString::fromLatin1(status));
  }
  // The local device is put back only after every row has been tried, and the station list is
  // emptied before analysis starts again.
  restoreLocalDevice();
  clearStationList();
  startAnalysis();
  busy = 0;
}

void AdvancedPage::removeDevicePasswords() {
  busy = 1;
  // The row index advances only past rows that are kept. For example, if row 0 of rows 0 to 2 is
  // deleted, the old row 1 becomes row 0 and is checked next.
  for (int row = 0; row < list_->rowCount();) {
    if (!list_->isRowSelected(row)) {
      ++row;
      continue;
    }
    // The text is read before the row is deleted, because after deleteRow the same index holds the
    // next row.
    const std::string text = rowText(list_, row);
    list_->deleteRow(row);
    if (const std::optional<int> k = findDevicePassword(text))
      std::memset(devicePasswords()[*k].password, 0, kPasswordField);
  }
  // Settings are saved once, after all the selected rows are gone.
  saveSettings(this);
  busy = 0;
}

}  // namespace lc
