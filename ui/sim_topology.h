// The emulated powerline network linkconf-sim runs on: one emulated adapter
// "sim0" with a local device and three remote stations behind it.
#pragma once

#include "platform/emu_netpkt.h"

namespace lc {

struct SimBackend {
  SimBackend();
  EmuNetpkt driver;
  // The emulated devices join here when the device model is wired in.
};

// Puts the default topology on `backend`.
void buildDefaultTopology(SimBackend& backend);

}  // namespace lc
