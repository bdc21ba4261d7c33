// linkconf: the configuration window on the PC's real network adapters.
#include "platform/emu_netpkt.h"
#include "ui/program.h"

namespace {

// The Linux packet-socket driver. Until it is part of the build, the
// program sees no adapter and reports that no compatible hardware exists.
lc::Netpkt& linuxPacketDriver() {
  static lc::EmuNetpkt noAdapters;
  return noAdapters;
}

}  // namespace

int main(int, char** argv) {
  return lc::runLinkconf(argv[0], linuxPacketDriver());
}
