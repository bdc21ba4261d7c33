// Core operations the pages call whose modules have not been built yet.
// Each declaration leaves this file when its module provides it; the names
// and arguments are the ones the modules use.
#pragma once

#include <cstdint>

#include "platform/mac.h"

namespace lc {

// Persistence: the start-up sequence and the configuration file.
extern int32_t adaptersOpen;  // 1 while startUp's adapters are open
int startUp();
void recordLocalDevices();
// 1 when wizard.data was written; 0 when it could not be (the records in
// memory stay as they are).
int saveConfig();
const char* defaultNetworkPassword();

// Key transactions.
extern uint8_t lastConfigBlock[50];
int setKey(int adapter, const MacAddress& source, const MacAddress& destination, uint8_t keySelect,
           const uint8_t key[8], uint8_t option2, bool withOptions, bool transient);
int setRemoteKey(const uint8_t deviceKey[8], const uint8_t networkKey[8], const MacAddress& device);
int probeDevicePassword(const uint8_t deviceKey[8], const uint8_t temporaryKey[8],
                        MacAddress& found);
int restoreLocalKeys(const uint8_t key0[8], const uint8_t networkKey[8]);

}  // namespace lc
