// The program: single-instance check, then the sheet, run on the packet
// driver main() hands in. linkconf and linkconf-sim differ only in that
// driver.
#pragma once

#include <functional>
#include <string>

namespace lc {

class Netpkt;

// Why the adapters could not be opened when it is a matter of privileges
// (what the user must do about it), or an empty text. Asked when the
// start-up finds no local device, so that a missing privilege is not
// reported as incompatible hardware.
using AdapterAccessProblem = std::function<std::string()>;
void setAdapterAccessProblem(AdapterAccessProblem problem);
std::string adapterAccessProblem();

// Returns the exit code: 0 on every path of the program, also when another
// copy is running; 1 only when the single-instance lock cannot be made.
// Command-line arguments are not read.
int runLinkconf(const char* programName, Netpkt& driver, AdapterAccessProblem problem = {});

}  // namespace lc
