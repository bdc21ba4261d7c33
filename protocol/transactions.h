// Key transactions: every change of keys on the powerline devices, and the
// program's one mirror of the local device's configuration block.
//
// Key select 1 holds the network key shared by the whole network; key
// select 0 normally the local device's own key0, and, while a remote device
// is being reached, that device's key (so the local device can talk to it
// before it shares the network key). Every transaction runs to its end on
// the window thread, polling the rings itself; setKey holds `busy` so the
// monitor tick stays out.
//
// Owns lastConfigBlock. Calls: sendFrame, pollFrame, the frame builders,
// busyWait, appendLogRecord.
#pragma once

#include <cstdint>

#include "platform/mac.h"

namespace lc {

// The configuration block of the current adapter's local device as the
// monitor last read it, with the changes setKey made since. All zero at
// start; not cleared when currentAdapter changes.
extern uint8_t lastConfigBlock[50];

// Writes `key` under `keySelect` on the local device (destination
// broadcast) or a remote one, optionally followed by the local options;
// reads the local device's block back when it has reported one before.
// 1 if the frame was sent.
int setKey(int adapter, const MacAddress& source, const MacAddress& destination, uint8_t keySelect,
           const uint8_t* key, uint8_t option2, bool withOptions, bool transient);
// Gives the remote device `device` the network key, reaching it through its
// device key. 1 when it answered, 0 after three silent attempts. Leaves the
// device key under key select 0 on the local device (restoreLocalKeys).
int setRemoteKey(const uint8_t* deviceKey, const uint8_t* networkKey, const MacAddress& device);
// Finds the device that owns the device key: 1 and its address in `found`,
// or 0 after three silent attempts.
int probeDevicePassword(const uint8_t* deviceKey, const uint8_t* temporaryKey, MacAddress& found);
// Puts key0 back under key select 0 and the network key under 1. Always 1.
int restoreLocalKeys(const uint8_t* key0, const uint8_t* networkKey);
// Reads the current local device's block (nothing while it is absent or its
// kind unknown). Always 1.
int requestLocalConfigBlock(uint8_t selector);
// A ConfigBlockMsg reply with 51 data bytes, from any adapter. Always 1.
int handleConfigBlockReply(const uint8_t* frame);
// 1 if the reply's block equals lastConfigBlock.
int matchesLastConfigBlock(const uint8_t* frame);
int sendLocalOptions(int adapter, const MacAddress& source, const MacAddress& destination,
                     uint8_t option0, uint8_t option1, uint8_t option2);

void resetTransactionState();

}  // namespace lc
