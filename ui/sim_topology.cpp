/*
 * Fills a SimBackend from the default topology: network and driver adapters first, then the wire,
 * which is handed both.
 */
#include "ui/sim_topology.h"

namespace lc {

SimBackend::SimBackend() {
  buildDefaultTopology(*this);
}

void buildDefaultTopology(SimBackend& backend) {
  const sim::Topology topology = sim::defaultTopology();
  backend.network = sim::Network(topology);
  sim::addAdapters(topology, backend.driver);
  backend.wire = std::make_unique<sim::EmulatedWire>(backend.network, backend.driver);
}

}  // namespace lc
