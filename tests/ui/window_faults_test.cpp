// The Advanced page's commands when a device is pulled from the mains in
// the middle of them: what the list, the records, wizard.data and the
// devices are left with.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>

#include "sim/network.h"
#include "ui/advanced_page.h"
#include "ui/shell.h"
#include "window_fixture.h"

namespace lc::test {
namespace {

class WindowFaultsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    sheet_.emplace();
    sheet_->createStartPage();
    timers_.advance(10000);  // the first analysis ends
    sheet_->tabs()->setCurrentIndex(3);
    advanced_ = static_cast<AdvancedPage*>(sheet_->page(3));
  }
  void TearDown() override {
    sheet_.reset();
    WindowTest::TearDown();
  }
  void click(const char* id) {
    QTest::mouseClick(control<QPushButton>(advanced_, id), Qt::LeftButton);
  }
  void type(const char* id, const QString& text) {
    control<QLineEdit>(advanced_, id)->setText(text);
  }
  sim::Station& local() { return sim_.network.localDevice(0)->self; }
  sim::Station& station(size_t i) { return sim_.network.stations.at(i); }
  DevicePasswordEntry* entries() { return configRecords[currentAdapter].devicePasswords; }

  std::optional<PropertySheet> sheet_;
  AdvancedPage* advanced_ = nullptr;
};

TEST_F(WindowFaultsTest, SetAllWithADeviceUnpluggedMidway) {
  const char* const passwords[] = {"KitchenPlug", "GarageBridge", "StudyOutlet"};
  for (size_t i = 0; i < 3; ++i) {
    std::strcpy(entries()[i].password, passwords[i]);
    entries()[i].mac = station(i).mac;
  }
  refreshDevicePasswordList();
  const sim::Key key0 = local().key(0);
  const sim::Key network = sim::passwordKey("NewNetwork1");
  // The middle device takes the relayed network key and is gone before
  // it can answer.
  station(1).unplugAfter = 1;
  type("1030", "NewNetwork1");
  click("1080");

  const ListView* list = advanced_->passwordList();
  EXPECT_EQ(list->cell(0, 1), "OK");
  EXPECT_EQ(list->cell(1, 1), "FAIL");
  EXPECT_EQ(list->cell(2, 1), "OK");
  EXPECT_EQ(entries()[0].status, 1);
  EXPECT_EQ(entries()[1].status, 0);
  EXPECT_EQ(entries()[2].status, 1);
  EXPECT_EQ(busy, 0);
  EXPECT_FALSE(station(1).plugged);
  EXPECT_EQ(station(0).key(1), network);
  EXPECT_EQ(station(2).key(1), network);
  EXPECT_EQ(local().key(0), key0);
  EXPECT_EQ(local().key(1), network);

  // wizard.data holds what memory holds, and reads back whole.
  const ConfigRecord before = configRecords[currentAdapter];
  resetConfigState();
  loadConfig();
  const ConfigRecord& loaded = configRecords[currentAdapter];
  EXPECT_STREQ(loaded.networkPassword, "NewNetwork1");
  EXPECT_EQ(0, std::memcmp(loaded.devicePasswords, before.devicePasswords,
                           sizeof before.devicePasswords));

  // Plugged in again it starts from its EEPROM, which took the key before
  // it went: the next Set All reaches it.
  sim_.network.replug(station(1).mac);
  click("1080");
  EXPECT_EQ(list->cell(1, 1), "OK");
  EXPECT_EQ(entries()[1].status, 1);
}

TEST_F(WindowFaultsTest, AddWithADeviceUnpluggedMidwayAddsNothing) {
  const sim::Key key0 = local().key(0);
  const sim::Key tideLamp = sim::passwordKey("TideLamp");
  const struct {
    const char* name;
    bool local;  // the local device goes, else the owner of the password
  } cases[] = {
      // The owner's answer is lost and it is gone after it.
      {"the owner, as it answers", false},
      // The local device takes the device key and the temporary key, then
      // is gone: the search and the restoring of its keys reach nobody.
      {"the local device, holding the temporary keys", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.local) {
      local().unplugAfter = 2;
    } else {
      station(1).dropNext = 1;
      station(1).unplugAfter = 1;
    }
    ModalAnswerer answerer;
    type("1013", "GarageBridge");
    click("1082");
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].caption, "No Response From Device");
    EXPECT_EQ(advanced_->passwordList()->rowCount(), 0);
    EXPECT_EQ(entries()[0].password[0], 0);
    EXPECT_FALSE(exists(kConfigFile));
    EXPECT_EQ(busy, 0);

    // The local device is back on its own keys: at once, or, when it was
    // the one unplugged, from its EEPROM once it is plugged in again.
    if (c.local) {
      EXPECT_FALSE(local().plugged);
      sim_.network.replug(local().mac);
    }
    EXPECT_EQ(local().key(0), key0);
    EXPECT_EQ(local().key(1), tideLamp);
    EXPECT_EQ(local().ram, local().eeprom);
    sim_.network.replug(station(1).mac);
  }
}

}  // namespace
}  // namespace lc::test
