// What every fuzz harness shares: a scratch working directory (wizard.data
// and plc.log are relative paths), a small input cursor, and a check that
// aborts with a message, so libFuzzer records the input as a crash.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lc::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Moves the process into a fresh directory for its whole run and removes it
// at exit. Every save flushes to disk, so a memory-backed file system is
// preferred when the machine has one: otherwise the flushes, not the code,
// set the pace. Settings come from inside it too, never from the user's.
inline void enterScratchDirectory() {
  static std::string dir;
  const char* bases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
  for (const char* base : bases) {
    if (base == nullptr || ::access(base, W_OK) != 0) continue;
    std::string pattern = std::string(base) + "/linkconf-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) continue;
    dir = pattern;
    break;
  }
  if (dir.empty() || ::chdir(dir.c_str()) != 0) fail("no scratch directory");
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

// Reads the fuzz input front to back; past the end every byte reads as 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16le() {
    const uint8_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  // Up to `n` bytes from here on; `taken` says how many there were.
  const uint8_t* take(size_t n, size_t& taken) {
    const uint8_t* at = data_ + pos_;
    taken = n < size_ - pos_ ? n : size_ - pos_;
    pos_ += taken;
    return at;
  }
  size_t left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Entries of the working directory other than the settings and the two
// files: a successful save or log write leaves no temporary file behind.
inline size_t strayEntries() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name != "config" && name != "wizard.data" && name != "plc.log") ++n;
  }
  return n;
}

}  // namespace lc::fuzz
