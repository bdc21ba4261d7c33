// configRecords: everything the program remembers per network adapter, in
// memory and in wizard.data (record i belongs to adapter index i of this
// start). The layout below is the file's; see store/config.cpp for the file
// format.
//
// Owns: configRecords, wizard.data. Calls: the settings (store/settings.h)
// and the safe file replacement (store/safe_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/adapters.h"
#include "platform/mac.h"

namespace lc {

inline constexpr int kStationCount = 100;
inline constexpr int kDevicePasswordCount = 32;
inline constexpr size_t kPasswordField = 25;  // at most 24 characters and a NUL

// One remote station seen on the powerline network (56 bytes).
struct StationEntry {
  int32_t inUse;  // non-zero: the entry holds a station
  MacAddress mac;
  uint8_t reserved0[30];
  double rate;        // Mbps; 0.0: not measured since the entry was cleared
  int32_t seenCount;  // ParamReplies since the last ageing
  uint8_t reserved1[4];
};
static_assert(sizeof(StationEntry) == 56);
static_assert(offsetof(StationEntry, rate) == 40);
static_assert(offsetof(StationEntry, seenCount) == 48);

// One device password entered by the user (36 bytes). Free when password[0] is 0.
struct DevicePasswordEntry {
  char password[kPasswordField];
  MacAddress mac;  // the device that answered to this password
  uint8_t reserved;
  int32_t status;  // 1: the last Set All reached the device
};
static_assert(sizeof(DevicePasswordEntry) == 36);
static_assert(offsetof(DevicePasswordEntry, status) == 32);

// One adapter's record (6832 bytes).
struct ConfigRecord {
  int32_t reserved;
  MacAddress hostMac;  // source of the monitor's broadcast ParamRequest
  char networkPassword[kPasswordField];
  uint8_t reserved1[5];
  int32_t localDeviceKnown;
  int32_t localDeviceKind;
  MacAddress localDeviceMac;
  uint8_t reserved2[26];
  StationEntry stations[kStationCount];
  DevicePasswordEntry devicePasswords[kDevicePasswordCount];
};
static_assert(sizeof(ConfigRecord) == 6832);
static_assert(offsetof(ConfigRecord, networkPassword) == 10);
static_assert(offsetof(ConfigRecord, localDeviceKnown) == 40);
static_assert(offsetof(ConfigRecord, localDeviceMac) == 48);
static_assert(offsetof(ConfigRecord, stations) == 80);
static_assert(offsetof(ConfigRecord, devicePasswords) == 5680);

extern ConfigRecord configRecords[kMaxAdapters];
static_assert(sizeof(configRecords) == 109312);

inline constexpr const char* kConfigFile = "wizard.data";  // in the working directory

// Fills configRecords from wizard.data; applies the defaults to every
// record when the file cannot be opened. A short file fills only the start.
void loadConfig();
// Writes all of configRecords to wizard.data, replacing it atomically.
// 1 saved; 0 failed: the old file and configRecords are unchanged, and
// lastSaveError() says why.
int saveConfig();
// Why the last saveConfig failed, for the user ("" after a success).
const std::string& lastSaveError();
// Frees every station entry of record `adapter` (inUse 0, rate 0.0); mac
// and seenCount stay.
void clearStations(int adapter);

// A stored 25-byte password field as text: up to its NUL, and never more
// than 24 characters, so a field without a NUL (a damaged or hand-made
// file) is not read past its end. Every reader of a password field uses it.
std::string storedPassword(const char field[kPasswordField]);

// configRecords all zero, no save error (tests only).
void resetConfigState();

}  // namespace lc
