// plcsim: the emulated powerline network on real Linux interfaces (veth
// ends in a test namespace, usually), so that linkconf's packet-socket
// backend can be tested and shown end to end. See usage() below.
#include <getopt.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/frame_loop.h"
#include "sim/topology_file.h"
#include "store/safe_file.h"

namespace {

// Exit statuses returned from main; startError also uses kExitUsage, so a report that cannot be
// written at the start exits with 2 like an argument error.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // an interface went away while running
constexpr int kExitUsage = 2;    // bad arguments, bad topology, no such interface, no privilege

const char kUsage[] = R"(NAME
    plcsim - an emulated powerline network on network interfaces

SYNOPSIS
    plcsim --interface IF [--interface IF]... [--topology FILE]
           [--adapter ENTRY]... [--station ENTRY]... [--report FILE]
           [--flood RATE [--flood-seconds N]]
    plcsim --help

DESCRIPTION
    plcsim answers the management frames (ethertype 0x887B) that arrive on
    each interface as the powerline devices of its topology would: the local
    device behind that interface and, through it, the remote stations on the
    wiring. Keys set by SetKey frames change the devices' configuration
    blocks; nothing is ever sent on an interface unasked, except in flood
    mode. Run it on one end of a veth pair and linkconf on the other, in
    network namespaces of their own: never on the host's own interfaces.

OPTIONS
    -i, --interface IF
        An interface to serve, given once per host adapter of the topology,
        in order: the first is the topology's first adapter line. Interfaces
        beyond the topology's adapters have nothing behind them.
    -t, --topology FILE
        The network, read from FILE (format below).
    -a, --adapter ENTRY
    -s, --station ENTRY
        One adapter or station entry, written as on a topology line without
        its first word; added after the file's entries.
        Without --topology, --adapter and --station: the built-in network,
        one adapter with a local device and three remote stations.
    -r, --report FILE
        Writes every device's current keys and blocks to FILE at the start
        and again after every change, replacing it atomically (a reader
        sees the old or the new report, never a part). Mode 0600.
    -f, --flood RATE
        Also sends RATE management frames per second (1-1000000) on each
        interface with a local device, towards the host: ParamReplies from
        random stations, NetStats replies and configuration-block replies,
        all valid frames. For load tests.
    -n, --flood-seconds N
        Stops the flood after N seconds; plcsim goes on answering.
    -h, --help
        Shows this text.

TOPOLOGY FILE
    One entry per line; '#' at the start of a word begins a comment.
        adapter none
        adapter MAC device-password=PW [network-password=PW] [kind=N]
                [latency=MS] [drop-every=N] [drop-next=N] [presence-only]
                [no-eeprom-reads] [blank-blocks] [unplug-after=N] [unplugged]
        station MAC device-password=PW [network-password=PW] [rate=N]
                [latency=MS] [drop-next=N] [unplug-after=N] [unplugged]
    MAC is xx:xx:xx:xx:xx:xx, unicast, one device each. Passwords have 4-24
    characters from 0x20 to 0x7F; write "two words" in double quotes (\"
    and \\ inside). network-password defaults to TideLamp, kind (0-127) to
    1, rate (0-65535, the rate value reported in NetStats) to 256. latency
    (ms) delays every answer; drop-every and drop-next lose replies;
    presence-only, no-eeprom-reads and blank-blocks are local-device faults;
    unplug-after pulls a device from the mains once it has taken N more
    frames (a station: frames relayed to it); unplugged starts a device off
    the mains.

REPORT
    One line per device, local devices first:
        local ADAPTER MAC plugged=0|1 key0=HEX key1=HEX ram=HEX eeprom=HEX
        station MAC plugged=0|1 key0=HEX key1=HEX ram=HEX eeprom=HEX

SIGNALS
    SIGUSR1 prints the report to standard output. SIGINT and SIGTERM end
    plcsim cleanly (exit status 0).

EXIT STATUS
    0 ended by SIGINT or SIGTERM, or --help; 1 an interface went away while
    running; 2 bad arguments or topology, no such interface, not an
    Ethernet interface, no privilege (needs CAP_NET_RAW), or the report
    cannot be written at the start.

EXAMPLE
    plcsim --interface b0 --station '02:6c:63:20:00:11 device-password=KitchenPlug rate=420'
)";

// Prints one line on standard error with a pointer to --help and yields kExitUsage, so argument
// checks can end main with `return usageError(...)`.
int usageError(const std::string& message) {
  std::fprintf(stderr, "plcsim: %s (try plcsim --help)\n", message.c_str());
  return kExitUsage;
}

// Same status as usageError but without the --help hint, for failures after the arguments parsed:
// a bad topology entry, a port that cannot be opened, signal setup, or the first report write.
int startError(const std::string& message) {
  std::fprintf(stderr, "plcsim: %s\n", message.c_str());
  return kExitUsage;
}

// The first character must be a digit, so leading spaces, '+' and '-' never reach strtoul (which
// would turn "-1" into a huge value). errno catches overflow, *end rejects trailing text such as
// "10x", and the bounds finish the check. Example: "500" with 1..1000000 stores 500; "0" fails the
// minimum. On failure `out` is left untouched.
bool parseCount(const char* text, unsigned long min, unsigned long max, unsigned long& out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtoul sets errno only on overflow, so a value left over from an earlier call would otherwise
  // reject a good number.
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// The whole report goes to replaceFile in one call; on failure `error` holds the message and the
// old file stays.
bool writeReport(const std::string& path, const std::string& report, std::string& error) {
  return lc::replaceFile(path, report.data(), report.size(), error);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> interfaces;
  std::string topologyFile;
  // Kept in command-line order; they are added after the topology file's entries.
  std::vector<std::pair<std::string, std::string>> entries;  // ("adapter"|"station", entry)
  std::string reportPath;
  unsigned long floodRate = 0;
  unsigned long floodSeconds = 0;
  // Tracked separately so that --flood-seconds without --flood can be refused after all options
  // are read, in whatever order they came.
  bool floodSecondsGiven = false;

  static const option longOptions[] = {
      {"interface", required_argument, nullptr, 'i'},
      {"topology", required_argument, nullptr, 't'},
      {"adapter", required_argument, nullptr, 'a'},
      {"station", required_argument, nullptr, 's'},
      {"report", required_argument, nullptr, 'r'},
      {"flood", required_argument, nullptr, 'f'},
      {"flood-seconds", required_argument, nullptr, 'n'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  // With opterr at 0 and the leading ':' in the option string, a missing value returns ':' and an
  // unknown option '?', so each gets its own message below.
  opterr = 0;  // our own one-line messages
  for (int c; (c = getopt_long(argc, argv, ":i:t:a:s:r:f:n:h", longOptions, nullptr)) != -1;) {
    switch (c) {
      case 'i':
        interfaces.emplace_back(optarg);
        break;
      case 't':
        if (!topologyFile.empty()) return usageError("--topology given twice");
        topologyFile = optarg;
        break;
      case 'a':
        entries.emplace_back("adapter", optarg);
        break;
      case 's':
        entries.emplace_back("station", optarg);
        break;
      // A repeated --report keeps the last path, unlike --topology.
      case 'r':
        reportPath = optarg;
        break;
      case 'f':
        if (!parseCount(optarg, 1, 1000000, floodRate))
          return usageError("--flood wants a rate from 1 to 1000000 frames per second");
        break;
      case 'n':
        // Capped at one year of seconds, so floodSeconds * 1000 stays far inside the uint64_t
        // millisecond deadline.
        if (!parseCount(optarg, 1, 86400 * 365, floodSeconds))
          return usageError("--flood-seconds wants a whole number of seconds, at least 1");
        floodSecondsGiven = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return kExitOk;
      case ':':
        // After a missing value, optind has already moved past the word that held the option, so
        // argv[optind - 1] names it.
        return usageError(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return usageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // getopt_long moves non-option words to the end; any word left from optind on is refused.
  if (optind < argc) return usageError(std::string("unexpected argument '") + argv[optind] + "'");
  if (interfaces.empty()) return usageError("no --interface given");
  if (floodSecondsGiven && floodRate == 0) return usageError("--flood-seconds needs --flood");

  lc::sim::Topology topology;
  // The built-in network is used only when neither a file nor a single --adapter/--station is
  // given; any one of them replaces it entirely.
  if (topologyFile.empty() && entries.empty()) {
    topology = lc::sim::defaultTopology();
  } else {
    lc::sim::TopologyParser parser;
    if (!topologyFile.empty() && !parser.addFile(topologyFile)) return startError(parser.error());
    // Each entry is parsed as a topology line that starts with its kind. The place name quotes the
    // option, so a bad station reads as "--station 'ENTRY': reason".
    for (const auto& [kind, entry] : entries)
      if (!parser.addLine(kind + " " + entry, "--" + kind + " '" + entry + "'"))
        return startError(parser.error());
    topology = parser.topology();
  }
  // Adapter i is served on interface i. Extra interfaces are allowed and have nothing behind them;
  // fewer interfaces than adapters is refused.
  if (topology.adapters.size() > interfaces.size())
    return startError("the topology has " + std::to_string(topology.adapters.size()) +
                      " adapters but only " + std::to_string(interfaces.size()) +
                      " --interface given");

  // ports keeps the owning descriptors for the whole run. portFds hands the raw numbers to
  // FrameLoop in the order of `interfaces`, which is why failedPort() can index `interfaces`
  // below.
  std::vector<lc::sim::UniqueFd> ports;
  std::vector<int> portFds;
  for (const std::string& name : interfaces) {
    lc::sim::PortError kind;
    std::string error;
    ports.push_back(lc::sim::openPacketPort(name, kind, error));
    // A negative descriptor means the port could not be opened; `error` holds the reason, e.g. no
    // such interface or no privilege.
    if (ports.back().get() < 0) return startError(error);
    portFds.push_back(ports.back().get());
  }

  // The signals arrive as readable data on a descriptor the loop polls, so
  // they are handled between frames and never interrupt a report write.
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&handled, s);
  // The signals must be blocked before signalfd is created; otherwise SIGINT or SIGTERM would take
  // their default action and end the process instead of queueing on the descriptor.
  if (sigprocmask(SIG_BLOCK, &handled, nullptr) != 0)
    return startError(std::string("sigprocmask: ") + std::strerror(errno));
  // Non-blocking, so the drain loop below stops when the queue is empty instead of waiting.
  lc::sim::UniqueFd signals(signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK));
  if (signals.get() < 0) return startError(std::string("signalfd: ") + std::strerror(errno));
  signal(SIGPIPE, SIG_IGN);  // a closed standard output must not end the network

  lc::sim::Network network(topology);
  lc::sim::FrameLoop loop(network, portFds);
  std::string error;
  // The initial report is written before any frame is served; a failure here ends the start with
  // status 2.
  if (!reportPath.empty() && !writeReport(reportPath, network.report(), error))
    return startError(error);

  // 0 means the flood has no deadline, either because it runs until exit or because it is off.
  uint64_t floodEnd = 0;
  if (floodRate != 0) {
    loop.setFlood(static_cast<uint32_t>(floodRate));
    if (floodSecondsGiven) floodEnd = lc::sim::monotonicMs() + floodSeconds * 1000;
  }

  for (;;) {
    // The loop wakes at least once a second, and sooner when the flood deadline is nearer: with
    // 250 ms left the timeout is 250, so the flood stops in the first pass after its deadline.
    int timeout = 1000;
    if (floodEnd != 0) {
      const uint64_t now = lc::sim::monotonicMs();
      if (now >= floodEnd) {
        // Only the flood stops; answering frames continues until a signal or a port failure.
        loop.setFlood(0);
        floodEnd = 0;
      } else {
        timeout = static_cast<int>(std::min<uint64_t>(floodEnd - now, 1000));
      }
    }
    // A true result is treated as the signal descriptor being readable, and every queued signal is
    // then drained.
    if (loop.step(timeout, signals.get())) {
      signalfd_siginfo info{};
      // Each queued SIGUSR1 prints its own report. The first SIGINT or SIGTERM returns at once,
      // even if more signals are still queued.
      while (read(signals.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGUSR1) {
          const std::string report = network.report();
          std::fwrite(report.data(), 1, report.size(), stdout);
          std::fflush(stdout);
        } else {
          // The flood totals go to standard error, and only when a flood was requested, so a
          // report piped from standard output stays clean.
          if (floodRate != 0) {
            const auto& c = loop.counters();
            std::fprintf(stderr,
                         "plcsim: flood: %llu frames sent, %llu refused by the interfaces\n",
                         static_cast<unsigned long long>(c.flood),
                         static_cast<unsigned long long>(c.sendErrors));
          }
          return kExitOk;
        }
      }
    }
    // A change rewrites the report. A failed rewrite here is only printed and the network keeps
    // running, unlike the failure at start.
    if (loop.takeChange() && !reportPath.empty() &&
        !writeReport(reportPath, network.report(), error))
      std::fprintf(stderr, "plcsim: %s\n", error.c_str());
    // A non-empty failure string ends the run with status 1, naming the interface by its index in
    // the --interface list.
    if (!loop.failure().empty()) {
      std::fprintf(stderr, "plcsim: %s: %s\n", interfaces[loop.failedPort()].c_str(),
                   loop.failure().c_str());
      return kExitFailure;
    }
  }
}
