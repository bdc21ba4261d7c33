// wizard.data from arbitrary bytes: loaded, then the start-up sequence on an
// emulated adapter whose local device (sim/) answers discovery, then a save
// and a reload that must give back exactly the saved image.
//
// Input layout: bytes 0-2 a filler length (little-endian, taken modulo
// 2 * 109,312 + 2) and byte 3 the filler byte; the file is that many filler
// bytes followed by the rest of the input. Small inputs thereby reach the
// end of the image and the bytes beyond it. An input of under four bytes is
// the file itself.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "link/adapters.h"
#include "platform/clock.h"
#include "platform/emu_netpkt.h"
#include "platform/timers.h"
#include "sim/emu_wire.h"
#include "sim/network.h"
#include "store/config.h"
#include "store/startup.h"

namespace lc::fuzz {
namespace {

constexpr size_t kImageSize = sizeof configRecords;

struct Setup {
  VirtualClock clock;
  EmuNetpkt driver;
  sim::Network network;
  sim::EmulatedWire wire{network, driver};

  Setup() {
    enterScratchDirectory();
    setClock(&clock);
    setNetpkt(&driver);
    resetLinkState();
    driver.addAdapter("eth0", {0x02, 0x00, 0x00, 0x00, 0x00, 0x0A});
    network.setLocalDevice(0, sim::makeStation({0x00, 0x0A, 0x0D, 0x0A, 0x00, 0x01}, "DEVPASS1"));
  }
};

std::vector<uint8_t> fileFromInput(const uint8_t* data, size_t size) {
  if (size < 4) return {data, data + size};
  const size_t filler =
      (data[0] | data[1] << 8 | static_cast<size_t>(data[2]) << 16) % (2 * kImageSize + 2);
  std::vector<uint8_t> file(filler, data[3]);
  file.insert(file.end(), data + 4, data + size);
  return file;
}

void writeFile(const char* path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "cannot create wizard.data");
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "cannot write wizard.data");
  ::close(fd);
}

std::vector<uint8_t> readFile(const char* path) {
  std::vector<uint8_t> bytes;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "cannot read wizard.data back");
  uint8_t buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  ::close(fd);
  return bytes;
}

const uint8_t* image() {
  return reinterpret_cast<const uint8_t*>(configRecords);
}

}  // namespace
}  // namespace lc::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lc;
  using namespace lc::fuzz;
  static Setup setup;

  const std::vector<uint8_t> file = fileFromInput(data, size);
  writeFile(kConfigFile, file);

  // The load: 0x0D 0x0A gives 0x0A, every other byte itself, until the
  // image is full; the rest of the image keeps its content.
  resetConfigState();
  loadConfig();
  std::vector<uint8_t> expected(kImageSize, 0);
  size_t filled = 0;
  for (size_t i = 0; i < file.size() && filled < kImageSize; ++i) {
    if (file[i] == 0x0D && i + 1 < file.size() && file[i + 1] == 0x0A) ++i;
    expected[filled++] = file[i];
  }
  check(std::memcmp(image(), expected.data(), kImageSize) == 0, "load decoded the file wrongly");

  closeAdapters();
  check(startUp() == 1, "start-up failed with a device present");
  recordLocalDevices();
  check(saveConfig() == 1, "save failed");

  const std::vector<uint8_t> saved(image(), image() + kImageSize);
  size_t lineFeeds = 0;
  for (uint8_t b : saved) lineFeeds += b == 0x0A;
  check(readFile(kConfigFile).size() == kImageSize + lineFeeds, "saved file has the wrong size");

  std::memset(configRecords, 0xA5, sizeof configRecords);
  loadConfig();
  check(std::memcmp(image(), saved.data(), kImageSize) == 0, "reload differs from the saved image");
  check(strayEntries() == 0, "a temporary file was left behind");
  return 0;
}
