#include "sim/frame_loop.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "protocol/frames.h"

namespace lc::sim {

namespace {

constexpr uint16_t kManagementType = 0x887B;
constexpr size_t kMinFrame = 60;       // shorter frames go out zero-padded
constexpr size_t kFrameBuffer = 2048;  // larger than any Ethernet frame without FCS
// Frames taken from one port per step, so that a port flooded by the host
// cannot hold back the replies due on the others.
constexpr int kFramesPerStep = 256;

uint16_t networkOrder(uint16_t v) {
  return static_cast<uint16_t>((v << 8) | (v >> 8));
}

// The interface is gone for good (removed, or its namespace went away).
bool interfaceGone(int error) {
  return error == ENXIO || error == ENODEV;
}

}  // namespace

uint64_t monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

UniqueFd openPacketPort(const std::string& name, PortError& kind, std::string& error) {
  const auto fail = [&](PortError k, const std::string& text) {
    kind = k;
    error = text;
    return UniqueFd();
  };
  const auto failCall = [&](const char* call) {
    const int e = errno;
    if (e == EPERM || e == EACCES)
      return fail(PortError::PermissionDenied,
                  name + ": opening a packet socket needs CAP_NET_RAW (run plcsim as root)");
    return fail(PortError::System, name + ": " + call + ": " + std::strerror(e));
  };
  if (name.empty() || name.size() >= IFNAMSIZ)
    return fail(PortError::NoSuchInterface, "no such interface: '" + name + "'");
  const unsigned index = if_nametoindex(name.c_str());
  if (index == 0) return fail(PortError::NoSuchInterface, "no such interface: " + name);

  // Created for no ethertype at all, so nothing arrives before the bind
  // below narrows it to this interface and the management ethertype.
  UniqueFd fd(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return failCall("socket");

  ifreq request{};
  std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
  if (ioctl(fd.get(), SIOCGIFHWADDR, &request) != 0) return failCall("SIOCGIFHWADDR");
  if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
    return fail(PortError::NotEthernet, name + " is not an Ethernet interface");

  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = networkOrder(kManagementType);
  address.sll_ifindex = static_cast<int>(index);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return failCall("bind");
  // The kernel drops this membership when the socket closes, also after a
  // crash, so the interface never stays promiscuous behind plcsim's back.
  packet_mreq membership{};
  membership.mr_ifindex = static_cast<int>(index);
  membership.mr_type = PACKET_MR_PROMISC;
  if (setsockopt(fd.get(), SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
    return failCall("PACKET_ADD_MEMBERSHIP");
  kind = PortError::None;
  return fd;
}

FrameLoop::FrameLoop(Network& network, std::vector<int> ports, Now now)
    : network_(network), now_(std::move(now)), lastReport_(network.report()) {
  for (int fd : ports) ports_.push_back({fd});
}

void FrameLoop::setFlood(uint32_t rate, uint64_t seed) {
  floodRate_ = rate;
  floodStart_ = now_();
  floodSent_ = 0;
  random_.seed(seed);
}

bool FrameLoop::step(int timeoutMs, int wake) {
  const int64_t due = nextDue(now_());
  if (due >= 0 && due < timeoutMs) timeoutMs = static_cast<int>(due);

  std::vector<pollfd> fds;
  std::vector<size_t> which;
  for (size_t i = 0; i < ports_.size(); ++i) {
    if (ports_[i].failed) continue;
    fds.push_back({ports_[i].fd, POLLIN, 0});
    which.push_back(i);
  }
  if (wake >= 0) fds.push_back({wake, POLLIN, 0});
  if (poll(fds.data(), fds.size(), std::max(timeoutMs, 0)) < 0) {
    for (pollfd& p : fds) p.revents = 0;  // EINTR: nothing arrived
  }

  for (size_t k = 0; k < which.size(); ++k) {
    const short events = fds[k].revents;
    if ((events & (POLLIN | POLLERR)) != 0) receive(which[k], now_());
    if ((events & (POLLHUP | POLLNVAL)) != 0 && (events & POLLIN) == 0) {
      fail(which[k], "closed");
    }
  }
  sendDue(now_());
  return wake >= 0 && (fds.back().revents & POLLIN) != 0;
}

void FrameLoop::receive(size_t port, uint64_t now) {
  Port& p = ports_[port];
  uint8_t buffer[kFrameBuffer];
  for (int n = 0; n < kFramesPerStep; ++n) {
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = recvfrom(p.fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
      const int e = errno;
      if (interfaceGone(e)) fail(port, std::strerror(e));
      // EAGAIN: drained; ENETDOWN: the interface is down for now and the
      // kernel reports it once; anything else is tried again next step.
      return;
    }
    if (got == 0) {  // a packet socket has no empty frames: the peer of a socketpair left
      fail(port, "closed");
      return;
    }
    // A packet socket names the direction; a socketpair leaves it out.
    const bool outgoing = fromLength >= offsetof(sockaddr_ll, sll_pkttype) + 1 &&
                          from.sll_family == AF_PACKET && from.sll_pkttype == PACKET_OUTGOING;
    const FrameReader frame(buffer, static_cast<size_t>(got));
    if (outgoing || !frame.managementEthertype()) continue;

    const MacAddress source = frame.mac(6);
    if ((source[0] & 0x01) == 0 && network_.device(source) == nullptr) p.host = source;
    if (frame.type() == kTypeSetKey || frame.type() == kTypeLocalOptions) dirty_ = true;
    ++counters_.received;
    for (Reply& r : network_.handle(port, buffer, static_cast<size_t>(got)))
      pending_.push({now + r.delayMs, order_++, r.adapter, std::move(r.frame)});
  }
}

void FrameLoop::send(size_t port, const std::vector<uint8_t>& frame, bool flood) {
  Port& p = ports_[port];
  if (p.failed) return;
  std::vector<uint8_t> padded;
  const std::vector<uint8_t>* out = &frame;
  if (frame.size() < kMinFrame) {
    padded = frame;
    padded.resize(kMinFrame, 0);
    out = &padded;
  }
  const ssize_t n = ::send(p.fd, out->data(), out->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n == static_cast<ssize_t>(out->size())) {
    ++counters_.sent;
    if (flood) ++counters_.flood;
    return;
  }
  ++counters_.sendErrors;
  if (n < 0 && interfaceGone(errno)) fail(port, std::strerror(errno));
}

void FrameLoop::sendDue(uint64_t now) {
  while (!pending_.empty() && pending_.top().due <= now) {
    Pending next = pending_.top();
    pending_.pop();
    if (next.port < ports_.size()) send(next.port, next.frame, false);
  }
  if (floodRate_ == 0) return;
  const uint64_t due = floodDue(now);
  if (due <= floodSent_) return;
  // A loop that fell behind (a slow machine, a full queue) keeps the rate
  // rather than catching up in one burst: what is more than a tenth of a
  // second late is skipped.
  const uint64_t burst = std::min<uint64_t>(due - floodSent_, floodRate_ / 10 + 16);
  floodSent_ = due;
  for (uint64_t n = 0; n < burst; ++n)
    for (size_t i = 0; i < ports_.size(); ++i)
      if (network_.localDevice(i) != nullptr) send(i, floodFrame(i), true);
}

uint64_t FrameLoop::floodDue(uint64_t now) const {
  return (now - floodStart_) * floodRate_ / 1000;
}

int64_t FrameLoop::nextDue(uint64_t now) const {
  int64_t wait = -1;
  const auto consider = [&](uint64_t at) {
    const int64_t in = at > now ? static_cast<int64_t>(at - now) : 0;
    if (wait < 0 || in < wait) wait = in;
  };
  if (!pending_.empty()) consider(pending_.top().due);
  if (floodRate_ != 0)
    consider(floodStart_ + ((floodSent_ + 1) * 1000 + floodRate_ - 1) / floodRate_);
  return wait;
}

std::vector<uint8_t> FrameLoop::floodFrame(size_t port) {
  const LocalDevice& local = *network_.localDevice(port);
  const MacAddress& to = ports_[port].host;
  switch (random_() % 3) {
    case 0: {
      const auto& stations = network_.stations;
      const MacAddress& from =
          stations.empty() ? local.self.mac : stations[random_() % stations.size()].mac;
      return paramReplyFrame(from, to);
    }
    case 1:
      return network_.netStatsReply(local, to);
    default:
      return configBlockReply(local, random_() % 2 == 0 ? kSourceEeprom : kSourceRam, to);
  }
}

void FrameLoop::fail(size_t port, const std::string& reason) {
  ports_[port].failed = true;
  if (failure_.empty()) {
    failure_ = reason;
    failedPort_ = port;
  }
}

bool FrameLoop::takeChange() {
  if (!dirty_) return false;
  dirty_ = false;
  std::string report = network_.report();
  if (report == lastReport_) return false;
  lastReport_ = std::move(report);
  return true;
}

}  // namespace lc::sim
