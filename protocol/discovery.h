// Local device discovery: opens every adapter, probes each one for the
// local powerline device behind it with a NetStats request until the device
// answers with a self-addressed frame, keeps devices of kind 1 to 3, and
// confirms each with a configuration-block request.
//
// Writes the AdapterSlot fields missCount, localDevicePresent (and, through
// classifyFrame, what the device says of itself). Calls: openAdapters,
// sendFrame, awaitLocalAnswer.
#pragma once

namespace lc {

// 1 if at least one adapter has a local device of kind 1-3, else 0 (also
// when the adapters cannot be opened).
int discoverLocalDevices();
int probeAdapters();
int confirmLocalDevice(int adapter);
int sendDiscoveryProbe(int adapter);

}  // namespace lc
