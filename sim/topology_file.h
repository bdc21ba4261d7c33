// Topology files: an emulated powerline network written down as text, for
// plcsim (--topology FILE, or one entry per --adapter / --station argument).
//
// One entry per line; blank lines are skipped and a '#' at the start of a
// word begins a comment that runs to the end of the line.
//
//   adapter none
//   adapter MAC device-password=PW [network-password=PW] [kind=N]
//           [latency=MS] [drop-every=N] [drop-next=N] [unplug-after=N]
//           [presence-only] [no-eeprom-reads] [blank-blocks] [unplugged]
//   station MAC device-password=PW [network-password=PW] [rate=N]
//           [latency=MS] [drop-next=N] [unplug-after=N] [unplugged]
//
// `adapter` lines give the host adapters in order (plcsim's first
// --interface is the first adapter line): `none` is an adapter with nothing
// behind it, a MAC the local device behind it. `station` lines give the
// remote stations on the wiring, in the order a NetStats reply lists them.
//
//   MAC               six two-digit hexadecimal bytes separated by ':', a
//                     unicast address other than 00:00:00:00:00:00, used
//                     by one device only
//   device-password   the device's own password (its key is key0)
//   network-password  the password of the network key; "TideLamp" if left out
//   kind              0-127, the kind a local device reports (1 if left out)
//   rate              0-65535, the rate value the local device reports for
//                     the station (256 if left out)
//   latency           0-60000 ms added to every answer
//   drop-every        the local device loses every N-th reply (0: none)
//   drop-next         the next N answers are lost
//   presence-only     the local device answers NetStats with a PresenceReply
//   no-eeprom-reads   the local device ignores EEPROM block reads
//   blank-blocks      the first six bytes of the blocks it sends are zero
//   unplug-after      the device is pulled from the mains after it took N
//                     more frames (a local device: every management frame
//                     from its adapter; a station: every frame relayed to
//                     it), in the middle of whatever the program was doing
//   unplugged         the device starts off the mains
//
// Passwords follow the program's rules: 4 to 24 characters from 0x20 to
// 0x7F. A value with spaces is written in double quotes, inside which a
// backslash makes the next '"' or backslash literal:
// device-password="Two Words".
#pragma once

#include <map>
#include <string>

#include "sim/network.h"

namespace lc::sim {

// Builds a topology from entries, refusing the first bad one with a message
// that says where it is and what is wrong.
class TopologyParser {
 public:
  // Adds the entry on one line of text (blank and comment lines add
  // nothing). `where` names the line in messages, e.g. "net.txt:3". False,
  // with error() set to "WHERE: reason", when the line is bad; the topology
  // is then unchanged.
  bool addLine(const std::string& line, const std::string& where);
  // Every line of `text`, named "NAME:N"; stops at the first bad line.
  bool addText(const std::string& text, const std::string& name);
  // The file at `path`; a file that cannot be read is an error too.
  bool addFile(const std::string& path);

  const Topology& topology() const { return topology_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& where, const std::string& reason);

  Topology topology_;
  std::map<MacAddress, std::string> used_;  // address -> where it was given
  std::string error_;
};

}  // namespace lc::sim
