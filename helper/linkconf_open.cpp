// linkconf-open: opens packet sockets for the window, which holds no
// privilege of its own.
//
// Installed with the file capability CAP_NET_RAW and nothing else, runnable
// by the members of the group linkconf. Started by the window with one end
// of a SOCK_SEQPACKET socket pair as standard input (helper/open_protocol.h
// has the messages); it reads interface names, answers each with a packet
// socket bound to that interface or with the reason it could not, and
// exits. It accepts only names of existing Ethernet interfaces, runs no
// other program, opens no file and keeps no capability but CAP_NET_RAW.
// Everything after the open (receive ring, filter program, promiscuous
// membership, sending and reading) is done by the window on the socket.
#include <arpa/inet.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "helper/open_protocol.h"

// The sanitizer builds run the helper with a file capability, which makes
// the process non-dumpable: the leak checker cannot inspect it then.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
#endif

namespace {

using lc::open_helper::OpenStatus;
using lc::open_helper::Reply;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Keeps CAP_NET_RAW (when the process has it) and gives up every other
// capability, so that a helper started by root or with extra file
// capabilities holds no more than it needs; no program it could start
// would gain any either.
bool keepOnlyNetRaw() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t word = CAP_TO_INDEX(CAP_NET_RAW);
  const uint32_t bit = CAP_TO_MASK(CAP_NET_RAW);
  for (uint32_t i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
    const uint32_t keep = i == word ? bit : 0;
    data[i].effective &= keep;
    data[i].permitted &= keep;
    data[i].inheritable = 0;
  }
  if (::syscall(SYS_capset, &header, data) != 0) return false;
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

std::string systemText(int error) {
  char buffer[128];
  return ::strerror_r(error, buffer, sizeof buffer);
}

Reply failure(OpenStatus status, int error, std::string text) {
  return Reply{status, static_cast<uint32_t>(error), std::move(text)};
}

Reply callFailed(const std::string& what, int error) {
  const OpenStatus status = error == EPERM || error == EACCES   ? OpenStatus::PermissionDenied
                            : error == ENODEV || error == ENXIO ? OpenStatus::NoSuchInterface
                                                                : OpenStatus::SystemError;
  return failure(status, error, what + ": " + systemText(error));
}

// Opens the packet socket for `name` the way the window's own open does:
// protocol 0, so the socket takes no frame before it is bound; the drop-all
// filter before the bind, so none is waiting when the window gets it.
Reply openInterface(const std::string& name, int& out) {
  if (!lc::open_helper::validInterfaceName(name))
    return failure(OpenStatus::BadName, EINVAL, "that is not a network interface name");
  const unsigned index = ::if_nametoindex(name.c_str());
  if (index == 0)
    return failure(OpenStatus::NoSuchInterface, errno, "no network interface is called " + name);

  Descriptor socket(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return callFailed("opening a packet socket for " + name, errno);

  ifreq request{};
  std::memcpy(request.ifr_name, name.data(), name.size());
  if (::ioctl(socket.get(), SIOCGIFHWADDR, &request) != 0)
    return callFailed("reading the hardware type of " + name, errno);
  if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
    return failure(OpenStatus::NotEthernet, 0, name + " is not an Ethernet interface");
  if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0)
    return callFailed("reading the flags of " + name, errno);
  if ((request.ifr_flags & IFF_LOOPBACK) != 0)
    return failure(OpenStatus::NotEthernet, 0, name + " is a loopback interface");

  sock_filter dropEverything = BPF_STMT(BPF_RET | BPF_K, 0);
  sock_fprog program{1, &dropEverything};
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
    return callFailed("attaching the drop-all filter for " + name, errno);

  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(lc::open_helper::kManagementEthertype);
  address.sll_ifindex = static_cast<int>(index);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return callFailed("binding the packet socket to " + name, errno);

  // The index was looked up by name; the interface may have been renamed
  // since, and then the socket would not be the one asked for.
  char now[IF_NAMESIZE] = {};
  if (::if_indextoname(index, now) == nullptr || name != now)
    return failure(OpenStatus::NoSuchInterface, ENODEV, name + " was renamed or removed");

  out = socket.release();
  return Reply{OpenStatus::Opened, 0, {}};
}

bool sendReply(int channel, const Reply& reply, int fd) {
  uint8_t bytes[lc::open_helper::kMaxReplySize];
  iovec data{bytes, lc::open_helper::encodeReply(reply, bytes)};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t sent;
  do {
    sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(data.iov_len);
}

bool isRequestChannel(int fd) {
  int type = 0, domain = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return false;
  length = sizeof domain;
  if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
  return type == SOCK_SEQPACKET && domain == AF_UNIX;
}

}  // namespace

int main(int argc, char**) {
  if (!keepOnlyNetRaw()) {
    std::fputs("linkconf-open: cannot give up capabilities\n", stderr);
    return 1;
  }
  // Only the request channel and the standard streams stay open.
  ::close_range(3, ~0U, 0);
  constexpr int channel = 0;
  if (argc != 1 || !isRequestChannel(channel)) {
    std::fputs(
        "linkconf-open: opens packet sockets for linkconf; it is started by linkconf, not "
        "by hand\n",
        stderr);
    return 2;
  }

  for (size_t n = 0; n < lc::open_helper::kMaxRequests; ++n) {
    pollfd p{channel, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, lc::open_helper::kIdleTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 3;  // the window has gone quiet

    char name[lc::open_helper::kMaxNameLength + 1];
    ssize_t length;
    do {
      length = ::recv(channel, name, sizeof name, MSG_TRUNC);
    } while (length < 0 && errno == EINTR);
    if (length == 0) return 0;  // the window has asked for everything
    if (length < 0) return 1;

    int fd = -1;
    const Reply reply = static_cast<size_t>(length) < sizeof name
                            ? openInterface(std::string(name, static_cast<size_t>(length)), fd)
                            : failure(OpenStatus::BadName, EINVAL, "the name is too long");
    Descriptor opened(fd);
    if (!sendReply(channel, reply, opened.get())) return 1;
  }
  return 0;
}
