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
#include <optional>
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

// A fresh temporary working directory with its own settings directory
// ($XDG_CONFIG_HOME), for as long as the object lives; the records and the
// file faults start and end reset.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) std::abort();
    oldCwd_ = cwd;
    char pattern[] = "/tmp/linkconf-store-XXXXXX";
    if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) std::abort();
    path_ = pattern;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    hadXdg_ = xdg != nullptr;
    if (hadXdg_) oldXdg_ = xdg;
    ::setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
    resetConfigState();
    resetFileFaults();
  }
  ~ScratchDirectory() {
    resetFileFaults();
    resetConfigState();
    if (hadXdg_)
      ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Writes the settings file with `text`.
  void writeSettings(const std::string& text) const {
    std::filesystem::create_directories(path_ + "/config/linkconf");
    writeText(path_ + "/config/linkconf/settings", text);
  }

 private:
  std::string path_;
  std::string oldCwd_;
  std::string oldXdg_;
  bool hadXdg_ = false;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  void writeSettings(const std::string& text) { scratch_->writeSettings(text); }

  std::string dir_;

 private:
  std::optional<ScratchDirectory> scratch_;
};

}  // namespace lc::test
