// linkconf-sim: the configuration window on a built-in emulated powerline
// network; no privileges and no hardware needed.
#include "ui/program.h"
#include "ui/sim_topology.h"

int main(int, char** argv) {
  lc::SimBackend backend;
  return lc::runLinkconf(argv[0], backend.driver);
}
