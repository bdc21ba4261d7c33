// plcsim's frame loop: the emulated powerline network (sim/network.h) on
// descriptors that carry Ethernet frames, one per host adapter of the
// topology. Every management frame that arrives on port i is handed to the
// Network as sent by the program on adapter i; each reply goes out on its
// port once its delay has passed. One thread, one poll() per step: replies
// that fall due shorten the wait.
//
// A port is any datagram descriptor on which one message is one Ethernet
// frame: plcsim's packet sockets (openPacketPort), or one end of a
// socketpair in tests. Frames the host itself sent out through a packet
// socket (PACKET_OUTGOING) are not the program's and are ignored.
//
// Flood mode sends, on every port whose adapter has a local device, a steady
// stream of valid management frames towards the host (the source address
// of the last frame the host sent there, broadcast until it sent one): a
// mix of ParamReplies from random stations, NetStats replies and
// configuration-block replies (EEPROM or RAM copy) of the local device.
// Ports without a local device stay silent: nothing there could speak.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "sim/network.h"

namespace lc::sim {

// Milliseconds on the monotonic clock.
uint64_t monotonicMs();

// An owned descriptor, closed when the object goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Why a port could not be opened.
enum class PortError { None, NoSuchInterface, NotEthernet, PermissionDenied, System };

// A packet socket on interface `name` for the management ethertype 0x887B
// only, promiscuous (frames for the remote stations' addresses must
// arrive), non-blocking. On failure an empty descriptor, with `kind` and a
// one-line `error` naming the interface.
UniqueFd openPacketPort(const std::string& name, PortError& kind, std::string& error);

class FrameLoop {
 public:
  using Now = std::function<uint64_t()>;

  // `ports[i]` carries adapter i of `network`; neither is owned.
  FrameLoop(Network& network, std::vector<int> ports, Now now = monotonicMs);

  // `rate` frames per second on each port with a local device, from now on
  // (0 stops the flood).
  void setFlood(uint32_t rate, uint64_t seed = std::random_device{}());

  // Waits at most `timeoutMs` (less when something falls due) for frames on
  // the ports and for `wake` (-1: none), handles every frame that arrived
  // and sends every reply and flood frame that is due. True when `wake` is
  // readable; the caller reads it.
  bool step(int timeoutMs, int wake = -1);

  // True once after the devices' keys or blocks changed (Network::report()
  // differs from when it was last taken).
  bool takeChange();

  struct Counters {
    uint64_t received = 0;    // frames handed to the network
    uint64_t sent = 0;        // replies and flood frames sent
    uint64_t flood = 0;       // of which flood frames
    uint64_t sendErrors = 0;  // frames the interface refused (full queue, down)
  };
  const Counters& counters() const { return counters_; }

  // Why the first port that failed for good (its interface was removed)
  // failed, and which port it was; the loop stops using a failed port.
  // Empty while all is well.
  const std::string& failure() const { return failure_; }
  size_t failedPort() const { return failedPort_; }

 private:
  struct Pending {
    uint64_t due;
    uint64_t order;  // replies due at the same moment go in the order made
    size_t port;
    std::vector<uint8_t> frame;
    bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  struct Port {
    int fd;
    bool failed = false;
    MacAddress host = kBroadcastMac;  // where flood frames go
  };

  void receive(size_t port, uint64_t now);
  void fail(size_t port, const std::string& reason);
  void send(size_t port, const std::vector<uint8_t>& frame, bool flood);
  void sendDue(uint64_t now);
  std::vector<uint8_t> floodFrame(size_t port);
  // Milliseconds until the next reply or flood frame is due (-1: none).
  int64_t nextDue(uint64_t now) const;
  uint64_t floodDue(uint64_t now) const;  // flood frames due per port by `now`

  Network& network_;
  std::vector<Port> ports_;
  Now now_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
  uint64_t order_ = 0;
  uint32_t floodRate_ = 0;
  uint64_t floodStart_ = 0;
  uint64_t floodSent_ = 0;  // flood frames sent (or skipped) per port since the start
  bool dirty_ = false;      // a frame that can change keys or blocks was handled
  std::mt19937_64 random_;
  std::string lastReport_;
  Counters counters_;
  std::string failure_;
  size_t failedPort_ = 0;
};

}  // namespace lc::sim
