#include "ui/sim_topology.h"

namespace lc {

SimBackend::SimBackend() {
  buildDefaultTopology(*this);
}

void buildDefaultTopology(SimBackend& backend) {
  // The adapter alone for now; the local device and the three remote
  // stations are attached through driver.setWire() by the device model.
  backend.driver.addAdapter("sim0", MacAddress{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01});
}

}  // namespace lc
