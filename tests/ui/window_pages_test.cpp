// The Security and Advanced pages driven through their real buttons against
// the emulated network: what is stored, what the devices end up holding,
// and the messages for refused input.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>

#include "sim/network.h"
#include "store/safe_file.h"
#include "ui/advanced_page.h"
#include "ui/network_page.h"
#include "ui/security_page.h"
#include "ui/shell.h"
#include "window_fixture.h"

namespace lc::test {
namespace {

class PagesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    sheet_.emplace();
    sheet_->createStartPage();
    // The tests below assume the start page has settled, with nothing busy, before any page is
    // shown or any button is clicked.
    timers_.advance(10000);  // the first analysis ends
  }
  void TearDown() override {
    // The sheet is destroyed before the base fixture tears down, so its pages let go of their
    // handles while the emulated driver and shared state still exist.
    sheet_.reset();
    WindowTest::TearDown();
  }
  // Setting the tab first matters: the sheet only makes a page when its tab is first shown, so
  // page(index) is read afterwards.
  Page* show(int index) {
    sheet_->tabs()->setCurrentIndex(index);
    return sheet_->page(index);
  }
  // A real left click on the push button found by its control id runs the page's own click
  // handler, the same path a user takes.
  void click(Page* page, const char* id) {
    QTest::mouseClick(control<QPushButton>(page, id), Qt::LeftButton);
  }
  // Only the text is set, with no key events; nothing is stored until a button is clicked.
  void type(Page* page, const char* id, const QString& text) {
    control<QLineEdit>(page, id)->setText(text);
  }
  // Reads the network password held in the config record of the current adapter.
  std::string stored() const {
    return storedPassword(configRecords[currentAdapter].networkPassword);
  }
  sim::Key localKey(int select) { return sim_.network.localDevice(0)->self.key(select); }
  // Tests take this count before an action and compare it afterwards to show that no frame went
  // out.
  size_t framesSent() { return sim_.driver.adapter(0).sent.size(); }
  // This shows a save only if the file is absent when each test begins; the refusal tests depend
  // on that.
  bool fileSaved() const { return std::filesystem::exists(kConfigFile); }
  // A frame to broadcast carrying the key of `password` went out.
  bool keySent(const std::string& password) {
    // The key is derived the same way the emulated devices derive it, so the byte search below can
    // match.
    const sim::Key key = sim::passwordKey(password);
    // A frame matches when its first six bytes are the broadcast address and the key's bytes
    // appear anywhere in it; with nothing sent, the result is false.
    for (const Frame& frame : sim_.driver.adapter(0).sent)
      if (std::equal(kBroadcastMac.begin(), kBroadcastMac.end(), frame.begin()) &&
          std::search(frame.begin(), frame.end(), key.begin(), key.end()) != frame.end())
        return true;
    return false;
  }

  // Held in an optional so that SetUp and TearDown, not the fixture's constructor, control the
  // sheet's lifetime.
  std::optional<PropertySheet> sheet_;
};

// Every refused case must leave "TideLamp" stored, send no frame, save no file, and show exactly
// one critical box with one button.
TEST_F(PagesTest, SetLocalRefusesBadPasswordsAndChangesNothing) {
  Page* security = show(2);
  // 24 characters are accepted in the next test, so the 25-character case sits just past the
  // longest accepted length.
  const struct {
    const char* name;
    QString typed;
  } refused[] = {
      {"empty", ""},
      {"three characters", "abc"},
      {"25 characters", QString(25, 'x')},
      {"a tab", "pass\tword"},
      {"an accented letter", QString::fromUtf8("Passw\xc3\xb6rt")},
      {"a letter outside Latin-1", QString::fromUtf8("Pass\xe2\x82\xacword")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // The count is taken per case, so each case checks only its own traffic.
    const size_t sent = framesSent();
    // The answerer is made inside the loop, so its messages hold only this case's box.
    ModalAnswerer answerer;
    type(security, "1028", c.typed);
    click(security, "1080");
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].caption, "Invalid Password Entry");
    EXPECT_EQ(answerer.messages[0].text,
              "The Network Password Entered is Invalid.\nPlease Enter a Valid Network Password");
    EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.messages[0].buttons, 1);
    EXPECT_EQ(stored(), "TideLamp");
    EXPECT_EQ(framesSent(), sent);
    EXPECT_FALSE(fileSaved());
  }
}

TEST_F(PagesTest, SetLocalStoresSavesAndSetsTheKeyOnTheLocalDevice) {
  // The network page is shown first so that it exists, and a row is put in its station list so the
  // Set click can be seen to empty it.
  Page* network = show(1);
  networkPage->stationList()->insertRow(0, "00:0b:3b:20:00:11");
  Page* security = show(2);
  // 24 characters is one fewer than the length the refusal test rejects.
  const std::string password(24, 'Q');
  type(security, "1028", QString::fromStdString(password));
  click(security, "1080");
  EXPECT_EQ(stored(), password);
  EXPECT_TRUE(fileSaved());
  EXPECT_TRUE(keySent(password));
  EXPECT_EQ(static_cast<NetworkPage*>(network)->stationList()->rowCount(), 0);
  EXPECT_EQ(busy, 0);

  // Typed but not set: the tab shows the stored password again.
  type(security, "1028", "typed-not-set");
  // Leaving tab 2 and coming back makes the page reload its field from the stored password,
  // dropping text that was typed but never set.
  show(4);
  show(2);
  EXPECT_EQ(control<QLineEdit>(security, "1028")->text().toStdString(), password);
}

TEST_F(PagesTest, RestoreDefaultUsesTheDefaultSetting) {
  // The setting is written before the page is shown; Set then stores a different password so
  // Restore Default has something to change.
  scratch_->writeSettings("default-network-password=HearthLine\n");
  Page* security = show(2);
  type(security, "1028", "SomethingElse");
  click(security, "1080");
  click(security, "1062");
  EXPECT_EQ(stored(), "HearthLine");
  EXPECT_EQ(control<QLineEdit>(security, "1028")->text(), "HearthLine");
  EXPECT_TRUE(keySent("HearthLine"));
}

TEST_F(PagesTest, FailedSaveIsShownAndTheSettingIsKept) {
  Page* security = show(2);
  // The fault makes creating the file fail; faults are reset right after the click so the rest of
  // the test's file checks are not affected.
  fileFaults().createError = EACCES;
  ModalAnswerer answerer;
  type(security, "1028", "NewSecret");
  click(security, "1080");
  resetFileFaults();
  ASSERT_EQ(answerer.messages.size(), 1u);
  EXPECT_EQ(answerer.messages[0].caption, "Settings Not Saved");
  EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Critical);
  // The new password stays stored in memory even though the file could not be written.
  EXPECT_EQ(stored(), "NewSecret");
  EXPECT_FALSE(fileSaved());
}

// Needs emulated stations that answer ParamRequests and take relayed
// SetKeys; the device model does not do that yet.
TEST_F(PagesTest, AddFindsTheDeviceAndSetAllGivesItTheNetworkKey) {
  auto* advanced = static_cast<AdvancedPage*>(show(3));
  EXPECT_EQ(control<QLineEdit>(advanced, "1030")->text(), "TideLamp");
  type(advanced, "1030", "NewNetwork1");
  type(advanced, "1013", "GarageBridge");
  ModalAnswerer answerer;
  // With no message shown, Add has filled entry 0 with the typed password, the address of the
  // device that answered, and status 1; it has also stored and sent the network password typed
  // into field 1030.
  click(advanced, "1082");
  EXPECT_TRUE(answerer.messages.empty());
  const DevicePasswordEntry& entry = configRecords[currentAdapter].devicePasswords[0];
  EXPECT_STREQ(entry.password, "GarageBridge");
  EXPECT_EQ(entry.mac, (MacAddress{0x02, 0x6C, 0x63, 0x20, 0x00, 0x22}));
  EXPECT_EQ(entry.status, 1);
  EXPECT_EQ(control<QLineEdit>(advanced, "1013")->text(), "");
  const ListView* list = advanced->passwordList();
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->cell(0, 0), "GarageBridge");
  EXPECT_EQ(list->cell(0, 1), "OK");
  EXPECT_EQ(stored(), "NewNetwork1");
  EXPECT_EQ(sim_.network.stations[1].key(1), sim::passwordKey("NewNetwork1"));
  EXPECT_EQ(localKey(1), sim::passwordKey("NewNetwork1"));
  EXPECT_TRUE(fileSaved());
  EXPECT_EQ(busy, 0);
}

TEST_F(PagesTest, AddRefusals) {
  auto* advanced = static_cast<AdvancedPage*>(show(3));
  // This writes straight into the config record; refreshDevicePasswordList then rebuilds the list
  // from it, so the list starts with one row.
  std::strcpy(configRecords[currentAdapter].devicePasswords[0].password, "KitchenPlug");
  refreshDevicePasswordList();
  const struct {
    const char* name;
    QString typed;
    const char* caption;
    bool probes;  // the devices were asked
  } cases[] = {
      {"too long", QString(25, 'k'), "Invalid Password Entry", false},
      {"too short", "abc", "Invalid Password Entry", false},
      {"duplicate", "KitchenPlug", "Duplicate Password Entry", false},
      // Letter case counts: not a duplicate, and no device owns it.
      {"other case", "kitchenplug", "No Response From Device", true},
  };
  // In every case the list keeps its one row, and the typed text is left selected in the field;
  // only the other-case input reaches the devices, which shows as framesSent growing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t sent = framesSent();
    ModalAnswerer answerer;
    type(advanced, "1013", c.typed);
    click(advanced, "1082");
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].caption, c.caption);
    EXPECT_EQ(framesSent() > sent, c.probes);
    EXPECT_EQ(advanced->passwordList()->rowCount(), 1);
    EXPECT_EQ(control<QLineEdit>(advanced, "1013")->selectedText(), c.typed);
    EXPECT_EQ(busy, 0);
  }
  // After a search that found nothing the local device gets its keys back.
  EXPECT_TRUE(keySent("TideLamp"));
}

// Given all 32 entries in use, Add should refuse before any device traffic
// and overwrite nothing.
TEST_F(PagesTest, AddRefusesWhenAll32EntriesAreUsed) {
  // All kDevicePasswordCount entries get distinct names, each cut to kPasswordField by snprintf.
  auto* advanced = static_cast<AdvancedPage*>(show(3));
  DevicePasswordEntry* entries = configRecords[currentAdapter].devicePasswords;
  for (int i = 0; i < kDevicePasswordCount; ++i)
    std::snprintf(entries[i].password, kPasswordField, "device-%02d", i);
  refreshDevicePasswordList();
  // The count is taken after the list refresh, so only traffic from Add is compared.
  const size_t sent = framesSent();
  ModalAnswerer answerer;
  type(advanced, "1013", "GarageBridge");
  click(advanced, "1082");
  ASSERT_EQ(answerer.messages.size(), 1u);
  EXPECT_EQ(answerer.messages[0].caption, "Device Password List Full");
  EXPECT_EQ(framesSent(), sent);
  // Each entry is checked against the name it was given, so an overwrite of any entry shows.
  for (int i = 0; i < kDevicePasswordCount; ++i) {
    char expected[kPasswordField];
    std::snprintf(expected, sizeof expected, "device-%02d", i);
    EXPECT_STREQ(entries[i].password, expected);
  }
  EXPECT_EQ(advanced->passwordList()->rowCount(), kDevicePasswordCount);
}

TEST_F(PagesTest, RemoveTakesEverySelectedRowAndSaves) {
  auto* advanced = static_cast<AdvancedPage*>(show(3));
  DevicePasswordEntry* entries = configRecords[currentAdapter].devicePasswords;
  const char* const names[] = {"alpha1", "bravo2", "charlie3", "delta4", "echo5"};
  for (int i = 0; i < 5; ++i) std::strcpy(entries[i].password, names[i]);
  // Entry 1 is given status 1 to show that the list does not display a stored status.
  entries[1].status = 1;
  refreshDevicePasswordList();
  ListView* list = advanced->passwordList();
  EXPECT_EQ(list->cell(1, 1), "");  // stored status is not shown
  for (int row : {1, 2, 4}) list->topLevelItem(row)->setSelected(true);
  // Remove acts on rows 1, 2 and 4 together; only alpha1 and delta4 remain.
  click(advanced, "1081");
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->cell(0, 0), "alpha1");
  EXPECT_EQ(list->cell(1, 0), "delta4");
  // Removed entries are emptied in place: delta4 stays at index 3 and does not move up.
  EXPECT_EQ(entries[1].password[0], 0);
  EXPECT_EQ(entries[2].password[0], 0);
  EXPECT_EQ(entries[4].password[0], 0);
  EXPECT_STREQ(entries[3].password, "delta4");
  EXPECT_TRUE(fileSaved());
  EXPECT_EQ(busy, 0);
}

TEST_F(PagesTest, SetAllMarksSilentDevicesAndRefusesABadNetworkPassword) {
  auto* advanced = static_cast<AdvancedPage*>(show(3));
  DevicePasswordEntry* entries = configRecords[currentAdapter].devicePasswords;
  std::strcpy(entries[0].password, "NobodyHasThis");
  entries[0].mac = {0x00, 0x0b, 0x3b, 0x20, 0x00, 0x99};
  refreshDevicePasswordList();
  // Set All with a device that never answers marks the row FAIL, leaves its status at 0 and saves
  // nothing.
  click(advanced, "1080");
  EXPECT_EQ(advanced->passwordList()->cell(0, 1), "FAIL");
  EXPECT_EQ(entries[0].status, 0);
  EXPECT_FALSE(fileSaved());

  ModalAnswerer answerer;
  // A two-character network password is refused before anything is stored.
  type(advanced, "1030", "no");
  click(advanced, "1080");
  ASSERT_EQ(answerer.messages.size(), 1u);
  EXPECT_EQ(answerer.messages[0].text,
            "The Network Password Entered is Invalid.\nPlease Enter a Valid Network Password");
  EXPECT_EQ(stored(), "TideLamp");
  EXPECT_EQ(busy, 0);
}

}  // namespace
}  // namespace lc::test
