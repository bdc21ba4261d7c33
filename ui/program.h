// The program: single-instance check, then the sheet, run on the packet
// driver main() hands in. linkconf and linkconf-sim differ only in that
// driver.
#pragma once

namespace lc {

class Netpkt;

// Returns the exit code: 0 on every path of the program, also when another
// copy is running; 1 only when the single-instance lock cannot be made.
// Command-line arguments are not read.
int runLinkconf(const char* programName, Netpkt& driver);

}  // namespace lc
