// linkconf: the configuration window on the PC's real network adapters,
// through Linux packet sockets.
#include "platform/packet_socket_netpkt.h"
#include "ui/program.h"

int main(int, char** argv) {
  lc::PacketSocketNetpkt driver;
  return lc::runLinkconf(argv[0], driver, [&driver]() {
    return driver.lastErrorKind() == lc::NetError::PermissionDenied ? driver.lastError()
                                                                    : std::string();
  });
}
