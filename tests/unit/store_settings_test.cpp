// The default network password setting: where it is read from and which
// values are taken.
#include <gtest/gtest.h>

#include "store/settings.h"
#include "store_fixtures.h"

namespace lc::test {
namespace {

using SettingsTest = StoreTest;

// Values take effect only when 4 to 24 characters long, each printable ASCII with no tab or byte
// above 0x7F; otherwise the built-in password stays. Blanks around the key are dropped, the value
// is kept verbatim except a final carriage return, and the last matching line counts.
TEST_F(SettingsTest, DefaultNetworkPasswordFromTheSettingsFile) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no settings file
    std::string password;
  } cases[] = {
      {"no file", nullptr, "TideLamp"},
      {"set", "default-network-password=OurHouse\n", "OurHouse"},
      {"blanks around the key, value verbatim", "  default-network-password =  a b \n", "  a b "},
      {"comments and other keys", "# mine\n\nother=1\ndefault-network-password=Kitchen9\n",
       "Kitchen9"},
      {"last line wins", "default-network-password=First1\ndefault-network-password=Second2\n",
       "Second2"},
      {"carriage return dropped, no final newline", "default-network-password=Windows1\r",
       "Windows1"},
      {"4 characters", "default-network-password=abcd", "abcd"},
      {"24 characters", "default-network-password=abcdefghijklmnopqrstuvwx",
       "abcdefghijklmnopqrstuvwx"},
      {"3 characters ignored", "default-network-password=abc\n", "TideLamp"},
      {"25 characters ignored", "default-network-password=abcdefghijklmnopqrstuvwxy\n", "TideLamp"},
      {"control character ignored", "default-network-password=ab\tcd\n", "TideLamp"},
      {"byte above 0x7F ignored", "default-network-password=caf\xc3\xa9\n", "TideLamp"},
      {"empty value ignored", "default-network-password=\n", "TideLamp"},
      {"commented out", "#default-network-password=Hidden12\n", "TideLamp"},
  };
  for (const Case& c : cases) {
    // Removing the settings directory first keeps one case's file from reaching the next.
    std::filesystem::remove_all(dir_ + "/config");
    if (c.file != nullptr) writeSettings(c.file);
    EXPECT_EQ(defaultNetworkPassword(), c.password) << c.name;
  }
}

TEST_F(SettingsTest, FileLocation) {
  // The fixture points XDG_CONFIG_HOME at dir_/config, so this is the path without any fallback.
  EXPECT_EQ(settingsPath(), dir_ + "/config/linkconf/settings");
  // A relative XDG_CONFIG_HOME is ignored: the home directory's .config is used.
  const char* home = std::getenv("HOME");
  // HOME is saved and put back below; XDG_CONFIG_HOME is left to the fixture, which restores it
  // when the test ends.
  const std::string oldHome = home != nullptr ? home : "";
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(settingsPath(), dir_ + "/.config/linkconf/settings");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(settingsPath(), dir_ + "/.config/linkconf/settings");
  if (home != nullptr)
    ::setenv("HOME", oldHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace lc::test
