#include "ui/sim_topology.h"

namespace lc {

SimBackend::SimBackend() {
  buildDefaultTopology(*this);
}

void buildDefaultTopology(SimBackend& backend) {
  backend.driver.addAdapter("sim0", MacAddress{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01});
  backend.network.setLocalDevice(
      0, sim::makeStation(MacAddress{0x00, 0x0b, 0x3b, 0x7a, 0x10, 0x01}, "LocalUnit01"));
  // Device passwords as printed on each device's label; rate values give one
  // station of each link-quality band.
  const struct {
    MacAddress mac;
    const char* devicePassword;
    uint16_t rateValue;
  } remotes[] = {
      {{0x00, 0x0b, 0x3b, 0x20, 0x00, 0x11}, "KitchenPlug", 420},
      {{0x00, 0x0b, 0x3b, 0x20, 0x00, 0x22}, "GarageBridge", 100},
      {{0x00, 0x0b, 0x3b, 0x20, 0x00, 0x33}, "StudyOutlet", 30},
  };
  for (const auto& remote : remotes) {
    sim::Station station = sim::makeStation(remote.mac, remote.devicePassword);
    station.rateValue = remote.rateValue;
    backend.network.stations.push_back(station);
  }
  backend.wire = std::make_unique<sim::EmulatedWire>(backend.network, backend.driver);
}

}  // namespace lc
