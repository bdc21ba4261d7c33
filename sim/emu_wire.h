// Puts the emulated powerline network behind the emulated packet driver:
// every frame the program sends through EmuNetpkt goes to the Network model,
// and what the devices answer arrives on the same adapter after its delay.
#pragma once

#include "platform/emu_netpkt.h"
#include "sim/network.h"

namespace lc::sim {

class EmulatedWire final : public EmuWire {
 public:
  // Attaches itself to `driver` until destroyed.
  EmulatedWire(Network& network, EmuNetpkt& driver);
  ~EmulatedWire() override;
  EmulatedWire(const EmulatedWire&) = delete;
  EmulatedWire& operator=(const EmulatedWire&) = delete;

  void onFrameSent(size_t adapter, const uint8_t* frame, size_t length) override;

 private:
  Network& network_;
  EmuNetpkt& driver_;
};

// Adds the topology's host adapters to `driver`, in order, so that adapter
// i of the driver is adapter i of a Network built from the same topology.
void addAdapters(const Topology& topology, EmuNetpkt& driver);

}  // namespace lc::sim
