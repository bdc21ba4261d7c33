// wizard.data: the per-adapter records on disk.
//
// Constraints:
// - The file is nothing but the in-memory image of configRecords (16
//   records of 6832 bytes, 109,312 bytes, record 0 first): no header,
//   version or checksum. Integers are 32-bit little-endian and rates IEEE
//   754 doubles, little-endian; the build refuses a big-endian host
//   (platform/netpkt.h), so the memory image is the file image.
// - Line-end translation, as a text-mode file of the original platform
//   stores it: on writing, every image byte 0x0A becomes the two bytes
//   0x0D 0x0A and every other byte is stored as it is, so the file is
//   109,312 bytes plus one per 0x0A in the image. On reading, 0x0D directly
//   followed by 0x0A gives one image byte 0x0A and every other byte gives
//   itself, until the image is full or the file ends; bytes after the
//   109,312th image byte are ignored. (An image 0x0D 0x0A is stored as
//   0x0D 0x0D 0x0A and reads back as 0x0D 0x0A.)
// - Loading accepts whatever it gets: a short file fills only the start of
//   the image and the rest keeps its content; no field is checked. Readers
//   of the password fields use storedPassword, which never reads past a
//   field.
// - A missing file gives every record the defaults, and a load never
//   writes: the file appears with the first save. A save replaces the file
//   atomically (store/safe_file.h), mode 0600 because it holds passwords in
//   the clear.
//
// Layout (offsets in bytes; see store/config.h for the C++ records):
//   ConfigRecord, 6832 bytes
//     0  4    reserved (0 by the defaults)
//     4  6    hostMac
//     10 25   networkPassword, at most 24 characters and a NUL
//     35 5    reserved, left as loaded
//     40 4    localDeviceKnown
//     44 4    localDeviceKind
//     48 6    localDeviceMac
//     54 26   reserved, left as loaded
//     80 5600 stations: 100 StationEntry of 56 bytes
//              0 4 inUse, 4 6 mac, 10 30 reserved, 40 8 rate (double),
//              48 4 seenCount, 52 4 reserved
//   5680 1152 devicePasswords: 32 DevicePasswordEntry of 36 bytes
//              0 25 password (free when byte 0 is 0), 25 6 mac,
//              31 1 reserved, 32 4 status
#include "store/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/safe_file.h"
#include "store/settings.h"

namespace lc {

ConfigRecord configRecords[kMaxAdapters];

namespace {

constexpr size_t kImageSize = sizeof(configRecords);
// Each image byte takes at most two file bytes; one more shows whether a
// final 0x0D is followed by 0x0A.
constexpr size_t kMaxFileBytesUsed = 2 * kImageSize + 1;

std::string saveError;

uint8_t* image() {
  return reinterpret_cast<uint8_t*>(configRecords);
}

void applyDefaults() {
  const std::string password = defaultNetworkPassword();
  for (ConfigRecord& record : configRecords) {
    record.reserved = 0;
    // The bytes after the NUL keep their content.
    const size_t length = std::min(password.size(), kPasswordField - 1);
    std::memcpy(record.networkPassword, password.data(), length);
    record.networkPassword[length] = '\0';
    std::memset(record.devicePasswords, 0, sizeof record.devicePasswords);
  }
}

// Reads at most `limit` bytes; stops early at the end of the file or at a
// read error (reported through `err`, 0 when none).
std::vector<uint8_t> readUpTo(int fd, size_t limit, int& err) {
  std::vector<uint8_t> bytes(limit);
  size_t have = 0;
  err = 0;
  while (have < limit) {
    const ssize_t n = ::read(fd, bytes.data() + have, limit - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace

void loadConfig() {
  const int fd = ::open(kConfigFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      std::fprintf(stderr, "linkconf: cannot read %s: %s; using the defaults\n", kConfigFile,
                   std::strerror(errno));
    applyDefaults();
    return;
  }
  int err = 0;
  const std::vector<uint8_t> file = readUpTo(fd, kMaxFileBytesUsed, err);
  ::close(fd);
  if (err != 0) {
    std::fprintf(stderr, "linkconf: error reading %s: %s\n", kConfigFile, std::strerror(err));
    if (file.empty()) {  // nothing readable, e.g. a directory of that name
      applyDefaults();
      return;
    }
  }

  uint8_t* out = image();
  size_t filled = 0;
  for (size_t i = 0; i < file.size() && filled < kImageSize; ++i) {
    if (file[i] == 0x0D && i + 1 < file.size() && file[i + 1] == 0x0A) ++i;
    out[filled++] = file[i];
  }
}

int saveConfig() {
  const uint8_t* in = image();
  std::vector<uint8_t> file;
  file.reserve(kImageSize + 64);
  for (size_t i = 0; i < kImageSize; ++i) {
    if (in[i] == 0x0A) file.push_back(0x0D);
    file.push_back(in[i]);
  }
  if (!replaceFile(kConfigFile, file.data(), file.size(), saveError)) {
    std::fprintf(stderr, "linkconf: %s\n", saveError.c_str());
    return 0;
  }
  return 1;
}

const std::string& lastSaveError() {
  return saveError;
}

void clearStations(int adapter) {
  if (adapter < 0 || adapter >= kMaxAdapters) return;
  for (StationEntry& station : configRecords[adapter].stations) {
    station.inUse = 0;
    station.rate = 0.0;
  }
}

std::string storedPassword(const char field[kPasswordField]) {
  return std::string(field, strnlen(field, kPasswordField - 1));
}

void resetConfigState() {
  std::memset(configRecords, 0, sizeof configRecords);
  saveError.clear();
}

}  // namespace lc
