// wizard.data: loading, the line-end translation, the defaults, and saves
// that fail without losing anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "store_fixtures.h"

namespace lc::test {
namespace {

// The whole records array is the image written to wizard.data; the file is this size plus one byte
// per 0x0A.
constexpr size_t kImage = sizeof configRecords;

// Byte offset of `p` within the records image, used to find the same byte in the saved file.
size_t imageOffset(const void* p) {
  return static_cast<size_t>(static_cast<const uint8_t*>(p) -
                             reinterpret_cast<const uint8_t*>(configRecords));
}

class ConfigTest : public StoreTest {
 protected:
  // Records holding line-end bytes: two 0x0A in record 0's hostMac and an
  // 0x0D 0x0A pair in a station address of record 3; plus a password, a
  // device password and a station with a rate.
  void fillFixture() {
    // Two 0x0A bytes here each cost one extra file byte.
    configRecords[0].hostMac = {0x00, 0x0A, 0x11, 0x22, 0x33, 0x0A};
    StationEntry& s = configRecords[3].stations[5];
    s.inUse = 1;
    // The 0x0D 0x0A pair supplies the third 0x0A.
    s.mac = {0x02, 0x0D, 0x0A, 0x44, 0x55, 0x66};
    s.rate = 85.5;  // no 0x0A among its bytes
    s.seenCount = 3;
    std::strcpy(configRecords[1].networkPassword, "Secret1");
    std::strcpy(configRecords[1].devicePasswords[0].password, "abcd");
    configRecords[1].devicePasswords[0].status = 1;
  }
  // Image offset of the 0x0D in record 3's station address; it is used to locate that byte in the
  // file after the expansions before it.
  const size_t pairAt = imageOffset(&configRecords[3].stations[5].mac[1]);  // the 0x0D
};

TEST_F(ConfigTest, SaveAndLoadRoundTripThroughLineEnds) {
  fillFixture();
  const std::vector<uint8_t> saved = recordsImage();
  ASSERT_EQ(saveConfig(), 1) << lastSaveError();

  // Given three 0x0A bytes in the image, the file is three bytes longer,
  // and the image's 0x0D 0x0A pair is stored as 0x0D 0x0D 0x0A.
  const std::vector<uint8_t> file = readBytes("wizard.data");
  // Three 0x0A bytes in the image make the file kImage + 3 bytes long.
  ASSERT_EQ(file.size(), kImage + 3);
  // Each 0x0A is written as 0x0D 0x0A even when a 0x0D already precedes it, so the image pair
  // becomes 0x0D 0x0D 0x0A.
  const size_t fileAt = pairAt + 2;  // behind record 0's two expanded bytes
  EXPECT_EQ(file[fileAt], 0x0D);
  EXPECT_EQ(file[fileAt + 1], 0x0D);
  EXPECT_EQ(file[fileAt + 2], 0x0A);
  EXPECT_EQ(file[fileAt + 3], 0x44);

  // Filling with 0x5A makes any byte that load fails to restore show up as a mismatch.
  std::memset(configRecords, 0x5A, sizeof configRecords);
  loadConfig();
  EXPECT_EQ(recordsImage(), saved);
}

TEST_F(ConfigTest, FileIsForItsOwnerOnly) {
  writeText("wizard.data", "old");
  ::chmod("wizard.data", 0644);
  // With umask 0, nothing masks the mode, so 0600 must come from the save itself and not from the
  // old file's 0644. The mask is restored before the assertion so that a failure cannot leave it
  // at 0.
  const mode_t oldMask = ::umask(0);
  const int result = saveConfig();
  ::umask(oldMask);
  ASSERT_EQ(result, 1) << lastSaveError();
  struct stat st;
  ASSERT_EQ(::stat("wizard.data", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, MissingFileGivesDefaultsAndCreatesNothing) {
  // What the run already knows, and leftovers behind the password's NUL.
  configRecords[2].reserved = 7;
  configRecords[2].hostMac = {1, 2, 3, 4, 5, 6};
  std::memset(configRecords[2].networkPassword, 'Q', kPasswordField);
  configRecords[2].localDeviceKnown = 1;
  configRecords[2].stations[0].inUse = 1;
  std::strcpy(configRecords[2].devicePasswords[31].password, "gone");
  configRecords[2].devicePasswords[31].mac = {9, 9, 9, 9, 9, 9};

  // With no file present, every record gets reserved 0, the default network password and cleared
  // device-password entries. The host address, localDeviceKnown, the stations and the password
  // bytes after the NUL are kept, and no file is written.
  loadConfig();

  for (const ConfigRecord& r : configRecords) {
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(storedPassword(r.networkPassword), "TideLamp");
    for (const DevicePasswordEntry& d : r.devicePasswords) {
      EXPECT_EQ(d.password[0], 0);
      EXPECT_EQ(d.mac, MacAddress{});
      EXPECT_EQ(d.status, 0);
    }
  }
  const ConfigRecord& r = configRecords[2];
  // "TideLamp" and its NUL fill indexes 0-8, so index 9 still holds the old 'Q'.
  EXPECT_EQ(r.networkPassword[9], 'Q');  // behind the NUL: kept
  EXPECT_EQ(r.hostMac, (MacAddress{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.localDeviceKnown, 1);
  EXPECT_EQ(r.stations[0].inUse, 1);
  EXPECT_TRUE(workingEntries().empty());
}

TEST_F(ConfigTest, DefaultsUseTheSettingsPassword) {
  // The settings key replaces the built-in default network password in every record; record 15 is
  // the one checked.
  writeSettings("default-network-password=Home Net 7\n");
  loadConfig();
  EXPECT_EQ(storedPassword(configRecords[15].networkPassword), "Home Net 7");
}

TEST_F(ConfigTest, ShortFileFillsOnlyTheStart) {
  std::memset(configRecords, 0xEE, sizeof configRecords);
  // 0x0D 0x0A gives 0x0A; a 0x0D not followed by 0x0A, also the last byte
  // of the file, stays itself.
  writeBytes("wizard.data", {0x01, 0x0D, 0x0A, 0x0D, 0x0D, 0x0A, 0x0A, 0x02, 0x0D});
  // Nine file bytes give seven image bytes. Each 0x0D 0x0A becomes 0x0A, a 0x0D followed by
  // another 0x0D stays, a bare 0x0A stays, and the trailing 0x0D stays.
  loadConfig();
  const std::vector<uint8_t> image = recordsImage();
  const std::vector<uint8_t> expect = {0x01, 0x0A, 0x0D, 0x0A, 0x0A, 0x02, 0x0D};
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), image.begin()));
  for (size_t i = expect.size(); i < kImage; ++i) ASSERT_EQ(image[i], 0xEE) << "byte " << i;
  // A file existed, so no defaults are applied to the bytes it did not reach: the password field
  // still reads as 24 0xEE bytes.
  EXPECT_EQ(storedPassword(configRecords[0].networkPassword), std::string(24, '\xEE'));
}

TEST_F(ConfigTest, BytesBehindTheImageAreIgnored) {
  fillFixture();
  const std::vector<uint8_t> saved = recordsImage();
  ASSERT_EQ(saveConfig(), 1);
  std::vector<uint8_t> file = readBytes("wizard.data");
  // Appended bytes, including another line-end pair, lie beyond the image and must not change it.
  file.insert(file.end(), {0x0A, 0x0D, 0x0A, 'j', 'u', 'n', 'k'});
  writeBytes("wizard.data", file);
  resetConfigState();
  loadConfig();
  EXPECT_EQ(recordsImage(), saved);
}

TEST_F(ConfigTest, TruncatedFileLoadsItsPrefix) {
  fillFixture();
  const std::vector<uint8_t> saved = recordsImage();
  ASSERT_EQ(saveConfig(), 1);
  const std::vector<uint8_t> file = readBytes("wizard.data");

  // Image bytes a file prefix of `length` yields: each expanded 0x0A takes
  // two file bytes; a prefix ending between them yields a lone 0x0D.
  std::vector<size_t> lengths;
  // Prefix lengths every 1021 bytes, plus every cut from two bytes before to four after the file
  // positions of the first expanded 0x0A and of the 0x0D 0x0D 0x0A run, plus one byte short of the
  // whole file.
  for (size_t n = 0; n <= file.size(); n += 1021) lengths.push_back(n);
  for (size_t at : {imageOffset(&configRecords[0].hostMac[1]), pairAt + 2})
    for (size_t n = at - 2; n <= at + 4; ++n) lengths.push_back(n);
  lengths.push_back(file.size() - 1);

  for (size_t length : lengths) {
    writeBytes("wizard.data", std::vector<uint8_t>(file.begin(), file.begin() + length));
    std::memset(configRecords, 0xEE, sizeof configRecords);
    loadConfig();
    const std::vector<uint8_t> image = recordsImage();
    size_t filled = 0, used = 0;
    // Walks the saved image, using two file bytes for each 0x0A and one for any other byte. If a
    // cut leaves just one byte for a 0x0A, load must have stored a lone 0x0D there and stopped.
    while (used < length) {
      const bool expanded = saved[filled] == 0x0A;
      if (expanded && used + 1 == length) {  // cut inside the pair
        ASSERT_EQ(image[filled], 0x0D) << "length " << length;
        ++filled;
        break;
      }
      ASSERT_EQ(image[filled], saved[filled]) << "length " << length << " byte " << filled;
      used += expanded ? 2 : 1;
      ++filled;
    }
    // Past the loaded prefix, every 97th byte is checked to still be 0xEE.
    for (size_t i = filled; i < kImage; i += 97)
      ASSERT_EQ(image[i], 0xEE) << "length " << length << " byte " << i;
  }
}

TEST_F(ConfigTest, FailedSaveKeepsOldFileAndRecords) {
  struct Case {
    const char* name;
    void (*inject)(FileFaults&);
    const char* reason;
  } cases[] = {
      {"disk full at once", [](FileFaults& f) { f.writeLimit = 0; }, "No space left on device"},
      {"disk full midway", [](FileFaults& f) { f.writeLimit = 50000; }, "No space left on device"},
      {"write error", [](FileFaults& f) { f.writeLimit = 10, f.writeError = EIO; },
       "Input/output error"},
      {"directory not writable", [](FileFaults& f) { f.createError = EACCES; },
       "Permission denied"},
      {"flush fails", [](FileFaults& f) { f.syncError = EIO; }, "Input/output error"},
      {"rename fails", [](FileFaults& f) { f.renameError = EBUSY; }, "busy"},
  };
  for (const Case& c : cases) {
    // Each case begins from reset records and a good save, so oldFile holds the unchanged image.
    resetConfigState();
    resetFileFaults();
    ASSERT_EQ(saveConfig(), 1);
    const std::vector<uint8_t> oldFile = readBytes("wizard.data");
    fillFixture();
    const std::vector<uint8_t> changed = recordsImage();

    c.inject(fileFaults());
    EXPECT_EQ(saveConfig(), 0) << c.name;
    // A failed save returns 0 and must keep the old file byte for byte. It must also keep the
    // changed records in memory and leave only wizard.data in the directory. The error text must
    // name the full path and the failure reason.
    EXPECT_EQ(readBytes("wizard.data"), oldFile) << c.name;
    EXPECT_EQ(recordsImage(), changed) << c.name;
    EXPECT_EQ(workingEntries(), std::vector<std::string>{"wizard.data"}) << c.name;
    EXPECT_NE(lastSaveError().find(dir_ + "/wizard.data"), std::string::npos) << lastSaveError();
    EXPECT_NE(lastSaveError().find(c.reason), std::string::npos) << lastSaveError();

    // Once the fault is gone the same records save.
    resetFileFaults();
    // With the fault gone the same records save, the error text is cleared, and a reload gives
    // back the changed image.
    ASSERT_EQ(saveConfig(), 1) << c.name;
    EXPECT_EQ(lastSaveError(), "");
    resetConfigState();
    loadConfig();
    EXPECT_EQ(recordsImage(), changed) << c.name;
  }
}

TEST_F(ConfigTest, ReadOnlyDirectoryRefusesTheSave) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  ASSERT_EQ(saveConfig(), 1);
  const std::vector<uint8_t> oldFile = readBytes("wizard.data");
  fillFixture();
  // Mode 0500 stops the save from creating anything in the directory. It is restored to 0700
  // before the checks so that the directory can still be cleaned up.
  ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
  EXPECT_EQ(saveConfig(), 0);
  ::chmod(dir_.c_str(), 0700);
  EXPECT_NE(lastSaveError().find("Permission denied"), std::string::npos) << lastSaveError();
  EXPECT_EQ(readBytes("wizard.data"), oldFile);
}

TEST_F(ConfigTest, SaveInterruptedBeforeRenameLeavesOldFileWhole) {
  ASSERT_EQ(saveConfig(), 1);
  const std::vector<uint8_t> oldFile = readBytes("wizard.data");
  fillFixture();
  bool checked = false;
  // Called with the temporary file's path just before the rename. `checked` proves that the hook
  // actually ran.
  fileFaults().beforeRename = [&](const std::string& temporary) {
    // The moment a crash or power cut would strike: the new content is
    // complete beside the old file, which is still whole.
    EXPECT_EQ(readBytes("wizard.data"), oldFile);
    EXPECT_EQ(readBytes(temporary).size(), kImage + 3);
    struct stat st;
    ASSERT_EQ(::stat(temporary.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    checked = true;
  };
  ASSERT_EQ(saveConfig(), 1);
  EXPECT_TRUE(checked);
  EXPECT_EQ(readBytes("wizard.data").size(), kImage + 3);
  // After the rename only wizard.data is left; the temporary name is gone.
  EXPECT_EQ(workingEntries(), std::vector<std::string>{"wizard.data"});
}

TEST_F(ConfigTest, StoredPasswordStopsAtTheFieldEnd) {
  struct Case {
    const char* name;
    std::string field;  // the 25 bytes
    std::string text;
  } cases[] = {
      {"NUL-terminated", std::string("abcd\0junk", 9) + std::string(16, 'z'), "abcd"},
      {"empty", std::string(25, '\0'), ""},
      {"24 characters", std::string(24, 'p') + '\0', std::string(24, 'p')},
      {"no NUL at all", std::string(25, 'n'), std::string(24, 'n')},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.field.size(), kPasswordField);
    char field[kPasswordField];
    std::memcpy(field, c.field.data(), kPasswordField);
    // The text ends at the first NUL or after 24 characters, so a field with no NUL loses its 25th
    // byte.
    EXPECT_EQ(storedPassword(field), c.text) << c.name;
  }
}

TEST_F(ConfigTest, ClearStationsFreesEntriesButKeepsAddressesAndCounts) {
  for (int r : {4, 5})
    for (StationEntry& s : configRecords[r].stations) {
      s.inUse = 1;
      s.rate = 12.25;
      s.mac = {0x02, 0, 0, 0, 0, 0x33};
      s.seenCount = 4;
    }
  // Only record 4 is cleared: inUse and rate are reset, while the address and seenCount stay.
  // Record 5 keeps both its flag and its rate.
  clearStations(4);
  for (const StationEntry& s : configRecords[4].stations) {
    EXPECT_EQ(s.inUse, 0);
    EXPECT_EQ(s.rate, 0.0);
    EXPECT_EQ(s.mac[5], 0x33);
    EXPECT_EQ(s.seenCount, 4);
  }
  EXPECT_EQ(configRecords[5].stations[99].inUse, 1);
  EXPECT_EQ(configRecords[5].stations[99].rate, 12.25);
}

}  // namespace
}  // namespace lc::test
