// Fixtures of the persistence tests: each test runs in a fresh temporary
// working directory (wizard.data and plc.log are relative paths) with its
// own settings directory, and leaves the records, the file faults and the
// environment as it found them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/config.h"
#include "store/safe_file.h"

namespace lc::test {

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string readText(const std::string& path) {
  const std::vector<uint8_t> b = readBytes(path);
  return {b.begin(), b.end()};
}

inline void writeText(const std::string& path, const std::string& text) {
  writeBytes(path, {text.begin(), text.end()});
}

inline std::vector<uint8_t> recordsImage() {
  const auto* p = reinterpret_cast<const uint8_t*>(configRecords);
  return {p, p + sizeof configRecords};
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Names of the entries of the working directory (the settings directory
// excluded), to show that nothing else was left behind.
inline std::vector<std::string> workingEntries() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename() != "config") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    char pattern[] = "/tmp/linkconf-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) oldXdg_ = xdg;
    hadXdg_ = std::getenv("XDG_CONFIG_HOME") != nullptr;
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    resetConfigState();
    resetFileFaults();
  }
  void TearDown() override {
    resetFileFaults();
    resetConfigState();
    if (hadXdg_)
      ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes the settings file with `text`.
  void writeSettings(const std::string& text) {
    std::filesystem::create_directories(dir_ + "/config/linkconf");
    writeText(dir_ + "/config/linkconf/settings", text);
  }

  std::string dir_;

 private:
  std::string oldCwd_;
  std::string oldXdg_;
  bool hadXdg_ = false;
};

}  // namespace lc::test
