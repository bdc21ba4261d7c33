/*
 * Hands each frame the emulated driver sends to the Network model and queues the devices' replies
 * back on the driver.
 */
#include "sim/emu_wire.h"

namespace lc::sim {

EmulatedWire::EmulatedWire(Network& network, EmuNetpkt& driver)
    : network_(network), driver_(driver) {
  driver_.setWire(this);
}

EmulatedWire::~EmulatedWire() {
  driver_.setWire(nullptr);
}

// Each reply names its own adapter and delay.
void EmulatedWire::onFrameSent(size_t adapter, const uint8_t* frame, size_t length) {
  for (const Reply& r : network_.handle(adapter, frame, length))
    driver_.receive(r.adapter, r.frame.data(), r.frame.size(), r.delayMs);
}

void addAdapters(const Topology& topology, EmuNetpkt& driver) {
  for (const SimAdapter& a : topology.adapters) driver.addAdapter(a.name, a.hostMac);
}

}  // namespace lc::sim
