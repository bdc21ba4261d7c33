// The emulated powerline network linkconf-sim runs on: one emulated adapter
// "sim0" whose local device shares the default network password with three
// remote stations.
#pragma once

#include <memory>

#include "platform/emu_netpkt.h"
#include "sim/emu_wire.h"
#include "sim/network.h"

namespace lc {

struct SimBackend {
  SimBackend();
  sim::Network network;
  EmuNetpkt driver;
  std::unique_ptr<sim::EmulatedWire> wire;
};

// Puts the default topology on `backend`: the adapter, its local device and
// the stations, and the wire between the driver and the devices.
void buildDefaultTopology(SimBackend& backend);

}  // namespace lc
