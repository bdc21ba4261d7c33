// wizard.data and plc.log under kill -9: a child process saves (or logs) in
// an endless loop and is killed with SIGKILL at a random moment, many times
// in a row; after every kill the file must be a whole version, the one
// before or the one being written, never a mix or a truncated file.
// Temporary files of saves cut short may stay behind (the program does not
// clean up after a dead copy of itself); they must be readable by their
// owner only, since wizard.data holds passwords in the clear.
//
// The delays come from a fixed seed, so a failure repeats with the same
// pattern of kills; the delays are real microseconds, because the point is
// to land the kill inside the file system calls of a real save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/diagnostic_log.h"
#include "store_fixtures.h"

namespace lc::test {
namespace {

constexpr int kKills = 200;
constexpr uint32_t kSeed = 20240617;
// A save flushes the file and its directory to disk, which takes some
// milliseconds on a real disk: the delays reach past one whole save.
constexpr int kMaxDelayUs = 15000;

// Forks a child that runs `loop` until it is killed, waits a random delay,
// kills it with SIGKILL and reaps it.
template <typename Loop>
void runAndKill(std::mt19937& rng, Loop loop) {
  std::uniform_int_distribution<int> delay(0, kMaxDelayUs);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << std::strerror(errno);
  if (pid == 0) {
    for (;;) loop();
  }
  ::usleep(static_cast<useconds_t>(delay(rng)));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The child must not have died of anything else (a crash in the save).
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// Temporary files left by killed saves of `target`, and how many of them
// are not mode 0600.
struct Leftovers {
  int count = 0;
  int notPrivate = 0;
};
Leftovers leftovers(const std::string& target) {
  Leftovers l;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.rfind(target + ".", 0) != 0) continue;
    ++l.count;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0 || (st.st_mode & 0777) != 0600) ++l.notPrivate;
  }
  return l;
}

std::vector<uint8_t> encoded(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> file;
  for (uint8_t b : image) {
    if (b == 0x0A) file.push_back(0x0D);
    file.push_back(b);
  }
  return file;
}

// A full image: every byte set from `pattern` (0x0A included, so the
// file's length depends on the image), with a password and MAC addresses
// that tell the images apart.
std::vector<uint8_t> fullImage(uint8_t pattern, const char* password, uint8_t macByte) {
  for (size_t i = 0; i < sizeof configRecords; ++i)
    reinterpret_cast<uint8_t*>(configRecords)[i] = static_cast<uint8_t>(i * pattern + pattern);
  for (ConfigRecord& r : configRecords) {
    std::snprintf(r.networkPassword, sizeof r.networkPassword, "%s", password);
    r.hostMac = {0x02, 0x0A, macByte, 0x0A, 0x0D, macByte};
    r.localDeviceMac = {0x00, macByte, 0x0A, 0x0A, 0x0D, 0x0A};
  }
  return recordsImage();
}

TEST(KillDuringSave, WizardDataIsAlwaysOneWholeImage) {
  ScratchDirectory dir;
  const std::vector<uint8_t> a = fullImage(7, "NetworkA-0", 0x0A);
  const std::vector<uint8_t> b = fullImage(13, "NetworkB-11", 0xB0);
  const std::vector<uint8_t> initial = fullImage(3, "Initial", 0x01);
  ASSERT_EQ(saveConfig(), 1) << lastSaveError();
  const std::vector<std::vector<uint8_t>> versions = {initial, a, b};
  ASSERT_NE(encoded(a).size(), encoded(b).size());

  std::mt19937 rng(kSeed);
  int damaged = 0;
  int seen[3] = {0, 0, 0};
  for (int kill = 0; kill < kKills; ++kill) {
    // Every other child starts with B, so both images are cut short.
    const std::vector<uint8_t>& first = kill % 2 ? b : a;
    const std::vector<uint8_t>& second = kill % 2 ? a : b;
    runAndKill(rng, [&] {
      std::memcpy(configRecords, first.data(), first.size());
      saveConfig();
      std::memcpy(configRecords, second.data(), second.size());
      saveConfig();
    });
    const std::vector<uint8_t> file = readBytes("wizard.data");
    std::memset(configRecords, 0xEE, sizeof configRecords);
    loadConfig();
    const std::vector<uint8_t> loaded = recordsImage();
    bool whole = false;
    for (size_t v = 0; v < versions.size(); ++v) {
      if (loaded == versions[v] && file == encoded(versions[v])) {
        whole = true;
        ++seen[v];
      }
    }
    if (!whole) ++damaged;
  }
  const Leftovers left = leftovers("wizard.data");
  std::printf(
      "wizard.data: %d kills (seed %u), %d damaged; initial %d, A %d, B %d; "
      "%d temporary files left, %d not mode 0600\n",
      kKills, kSeed, damaged, seen[0], seen[1], seen[2], left.count, left.notPrivate);
  EXPECT_EQ(damaged, 0);
  EXPECT_GT(seen[1] + seen[2], 0) << "no save ever completed: the kills test nothing";
  EXPECT_EQ(left.notPrivate, 0);
}

// A log record whose block carries `counter` in its first four bytes, so
// every record in the file can be traced to the call that wrote it.
void appendCounted(uint32_t counter) {
  uint8_t reply[kLogFrameBytes] = {};
  std::memcpy(reply + 18, &counter, sizeof counter);
  appendLogRecord(static_cast<int>(counter % 2), 0, reply);
}

// The counters of the records in `text`, oldest first; false when a line is
// incomplete or malformed.
bool recordCounters(const std::string& text, std::vector<uint32_t>& counters) {
  counters.clear();
  if (text.empty()) return true;
  if (text.back() != '\n') return false;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (lines.size() % 2 != 0 || lines.size() > 20) return false;
  for (size_t i = 0; i < lines.size(); i += 2) {
    const std::string& record = lines[i + 1];
    if (lines[i].size() != 24 || record.size() != 160) return false;
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k)
      bytes[k] = static_cast<uint8_t>(std::stoul(record.substr(11 + 3 * k, 2), nullptr, 16));
    uint32_t counter;
    std::memcpy(&counter, bytes, sizeof counter);
    if (record.compare(0, 10, counter % 2 ? "** RAM  **" : "**EEPROM**") != 0) return false;
    counters.push_back(counter);
  }
  return true;
}

TEST(KillDuringSave, PlcLogIsAlwaysOneWholeVersion) {
  ScratchDirectory dir;
  std::mt19937 rng(kSeed + 1);
  int damaged = 0;
  uint32_t next = 0;  // the counter the next child starts from
  for (int kill = 0; kill < kKills; ++kill) {
    uint32_t counter = next;
    runAndKill(rng, [&] { appendCounted(counter++); });
    std::vector<uint32_t> counters;
    const bool complete = recordCounters(readText("plc.log"), counters);
    // A whole version: the newest min(10, written) records in order, ending
    // with the newest one any child finished, never one older than before.
    bool whole = complete;
    if (whole && !counters.empty()) {
      const uint32_t newest = counters.back();
      whole = newest + 1 >= next && counters.size() == std::min<uint32_t>(10, newest + 1);
      for (size_t i = 1; whole && i < counters.size(); ++i)
        whole = counters[i] == counters[i - 1] + 1;
      if (whole) next = newest + 1;
    } else if (whole) {
      whole = next == 0;  // no record finished yet
    }
    if (!whole) ++damaged;
  }
  const Leftovers left = leftovers("plc.log");
  std::printf(
      "plc.log: %d kills (seed %u), %d damaged, %u records written in all; "
      "%d temporary files left, %d not mode 0600\n",
      kKills, kSeed + 1, damaged, next, left.count, left.notPrivate);
  EXPECT_EQ(damaged, 0);
  EXPECT_GT(next, 0u) << "no record ever completed: the kills test nothing";
  EXPECT_EQ(left.notPrivate, 0);
}

}  // namespace
}  // namespace lc::test
