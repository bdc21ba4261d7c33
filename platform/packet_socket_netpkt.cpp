#include "platform/packet_socket_netpkt.h"

#include "helper/open_client.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace lc {

namespace {

constexpr uint16_t kManagementEthertype = 0x887B;
constexpr size_t kRingBytes =
    size_t{PacketSocketNetpkt::kRingFrames} * PacketSocketNetpkt::kRingFrameSize;
static_assert(kRingBytes % PacketSocketNetpkt::kRingBlockSize == 0);
static_assert(sizeof(sock_filter) == 8, "the program's instructions are handed over unchanged");

// The host is little-endian (netpkt.h checks it); socket fields are not.
constexpr uint16_t networkOrder(uint16_t v) {
  return static_cast<uint16_t>((v << 8) | (v >> 8));
}

// A socket descriptor, closed when the owner goes.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// A shared mapping of the receive ring, unmapped when the owner goes.
class Mapping {
 public:
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (base_ != nullptr) ::munmap(base_, length_);
  }
  void reset(void* base, size_t length) {
    base_ = base;
    length_ = length;
  }
  uint8_t* bytes() const { return static_cast<uint8_t*>(base_); }

 private:
  void* base_ = nullptr;
  size_t length_ = 0;
};

// A read's slot goes Idle -> Posted (W32N_PacketRead) -> Completed (pollRead
// found a frame and copied it) -> Posted again (W32N_PacketRead hands the
// ring frame back to the kernel).
enum class SlotState : uint8_t { Idle, Posted, Completed };

std::string systemText(int error) {
  char buffer[128];
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

// What the user and the administrator do so that the program can open
// packet sockets: the helper gets CAP_NET_RAW, the user may run it.
std::string permissionAdviceFor(const std::string& helper) {
  return "Raw frames need the CAP_NET_RAW capability, which linkconf gets only through its "
         "helper " +
         helper +
         ". Ask the administrator to enable raw capture (with the linkconf package: sudo mkdir -p "
         "/etc/linkconf && sudo touch /etc/linkconf/enable-raw-capture && sudo dpkg-reconfigure "
         "linkconf; otherwise: sudo setcap cap_net_raw+ep " +
         helper +
         ") and to add you to the group linkconf (sudo adduser $USER linkconf), then log in "
         "again.";
}

}  // namespace

struct PacketSocketNetpkt::Adapter {
  NetHandle handle = kNoHandle;
  std::string name;
  int ifindex = 0;
  Descriptor socket;  // declared before the ring: the ring is unmapped first
  Mapping ring;
  std::vector<sock_filter> program;  // the installed filter program
  bool programSet = false;
  bool receiving = false;    // the packet filter is non-zero
  bool promiscuous = false;  // PACKET_MR_PROMISC membership held
  std::array<SlotState, kRingFrames> state{};
  std::array<PacketRecord*, kRingFrames> record{};  // the record of each posted read
  uint32_t head = 0;                                // the ring frame the kernel fills next
  uint32_t* headStatus = nullptr;                   // tp_status of ring frame `head`
  uint64_t completions = 0;                         // reads completed since the open
  RingStatistics stats;

  uint32_t status(uint32_t slot) const {
    return std::atomic_ref<uint32_t>(frame(slot)->tp_status).load(std::memory_order_acquire);
  }
  // Hands a copied-out ring frame back to the kernel. The release store
  // keeps the copy from being reordered after it.
  void release(uint32_t slot) const {
    std::atomic_ref<uint32_t>(frame(slot)->tp_status)
        .store(TP_STATUS_KERNEL, std::memory_order_release);
  }
  void complete(uint32_t slot);
  // Takes in what the kernel has filled; on a quiet ring that is one look
  // at the frame the kernel fills next, kept inline because every poll of
  // every adapter makes it.
  void advance() {
    if ((status(head) & TP_STATUS_USER) != 0) advanceFilled();
  }
  void advanceFilled();

  tpacket2_hdr* frame(uint32_t slot) const {
    return reinterpret_cast<tpacket2_hdr*>(ring.bytes() + size_t{slot} * kRingFrameSize);
  }
};

// Copies the frame of a posted read's ring frame into its record (at most
// the record's capacity) and completes the read.
void PacketSocketNetpkt::Adapter::complete(uint32_t slot) {
  PacketRecord& r = *record[slot];
  const tpacket2_hdr* h = frame(slot);
  // The kernel's offsets are trusted no further than the ring frame.
  const uint32_t capacity =
      r.capacity != 0 && r.capacity < kFrameCapacity ? r.capacity : kFrameCapacity;
  size_t n = 0;
  if (h->tp_mac < kRingFrameSize)
    n = std::min({h->tp_snaplen, kRingFrameSize - h->tp_mac, capacity});
  // Knowing the bound, the compiler would copy with a string instruction,
  // which costs several times the library's routine for frame sizes; the
  // empty asm hides it. Every received frame passes here.
  asm("" : "+r"(n));
  std::memcpy(r.frameData, reinterpret_cast<const uint8_t*>(h) + h->tp_mac, n);
  r.frameLength = static_cast<uint32_t>(n);
  r.status = 0;
  state[slot] = SlotState::Completed;
  ++completions;
}

// Completes every read whose ring frame the kernel has filled since the
// last look, in the order the kernel fills them: from `head` on, while the
// frame there is the program's. The walk stops at a frame still the
// kernel's (the kernel's own head), at one the program holds from the
// previous lap (the ring is full; the kernel waits there too), and at one
// filled while no read was posted on it (W32N_PacketRead goes on from there).
void PacketSocketNetpkt::Adapter::advanceFilled() {
  for (uint32_t n = 0; n < kRingFrames; ++n) {
    if ((status(head) & TP_STATUS_USER) == 0 || state[head] != SlotState::Posted) return;
    complete(head);
    head = (head + 1) % kRingFrames;
    headStatus = &frame(head)->tp_status;
  }
}

PacketSocketNetpkt::~PacketSocketNetpkt() = default;

void PacketSocketNetpkt::fail(NetError kind, std::string text) {
  lastErrorKind_ = kind;
  lastError_ = std::move(text);
}

void PacketSocketNetpkt::failCall(const std::string& what, int error) {
  const NetError kind = error == EPERM || error == EACCES   ? NetError::PermissionDenied
                        : error == ENODEV || error == ENXIO ? NetError::NoSuchAdapter
                                                            : NetError::System;
  std::string text = what + ": " + systemText(error);
  if (kind == NetError::PermissionDenied) text += ". " + permissionAdviceFor(openHelper_);
  fail(kind, std::move(text));
}

std::string PacketSocketNetpkt::permissionAdvice() const {
  return lc::permissionAdviceFor(openHelper_);
}
namespace {
size_t handleSlot(NetHandle handle) {
  return static_cast<uint32_t>(handle) % 64;
}

// What a watch without an adapter points at: always "ask the driver".
const uint64_t noCompletions = 0;
uint32_t alwaysArrived = ~uint32_t{0};
uint32_t* const alwaysArrivedWord = &alwaysArrived;
constexpr CompletionWatch kNoWatch{kNoHandle, &noCompletions, &alwaysArrivedWord, ~uint32_t{0}};
}  // namespace

PacketSocketNetpkt::PacketSocketNetpkt() : openHelper_(defaultOpenHelperPath()) {
  watches_.fill(kNoWatch);
}
PacketSocketNetpkt::PacketSocketNetpkt(std::string openHelper)
    : openHelper_(std::move(openHelper)) {
  watches_.fill(kNoWatch);
}

PacketSocketNetpkt::Adapter* PacketSocketNetpkt::byHandle(NetHandle handle) {
  Adapter* cached = byHandleSlot_[handleSlot(handle)];
  if (cached != nullptr && cached->handle == handle) return cached;
  auto it = adapters_.find(handle);
  return it == adapters_.end() ? nullptr : it->second.get();
}

const PacketSocketNetpkt::Adapter* PacketSocketNetpkt::byHandle(NetHandle handle) const {
  return const_cast<PacketSocketNetpkt*>(this)->byHandle(handle);
}

int PacketSocketNetpkt::descriptor(NetHandle handle) const {
  const Adapter* a = byHandle(handle);
  return a == nullptr ? -1 : a->socket.get();
}

bool PacketSocketNetpkt::statistics(NetHandle handle, RingStatistics& out) {
  Adapter* a = byHandle(handle);
  if (a == nullptr) return false;
  // Reading the kernel's counters resets them, so they are summed here.
  tpacket_stats st{};
  socklen_t length = sizeof st;
  if (::getsockopt(a->socket.get(), SOL_PACKET, PACKET_STATISTICS, &st, &length) != 0) {
    failCall("reading the ring statistics of " + a->name + " (getsockopt PACKET_STATISTICS)",
             errno);
    return false;
  }
  a->stats.received += st.tp_packets;
  a->stats.dropped += st.tp_drops;
  out = a->stats;
  return true;
}

// --- Enumeration -------------------------------------------------------

NetHandle PacketSocketNetpkt::enumStart() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    failCall("listing the network interfaces (getifaddrs)", errno);
    return kNoHandle;
  }
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, ::freeifaddrs);
  // One AF_PACKET entry per interface; keyed by index for a stable order
  // and so that an interface listed twice is delivered once.
  std::map<int, std::string> byIndex;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
    if ((i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
    if (link->sll_hatype != ARPHRD_ETHER) continue;
    byIndex.emplace(link->sll_ifindex, i->ifa_name);
  }
  Listing listing;
  for (auto& [index, name] : byIndex) listing.names.push_back(std::move(name));
  const NetHandle handle = nextHandle_++;
  listings_.emplace(handle, std::move(listing));
  return handle;
}

NetHandle PacketSocketNetpkt::nextEntry(Listing& listing) {
  if (listing.cursor >= listing.names.size()) return kNoHandle;
  const NetHandle entry = nextHandle_++;
  entries_.emplace(entry, listing.names[listing.cursor++]);
  return entry;
}

NetHandle PacketSocketNetpkt::enumFirst(NetHandle list) {
  auto it = listings_.find(list);
  if (it == listings_.end()) return kNoHandle;
  it->second.cursor = 0;
  return nextEntry(it->second);
}

NetHandle PacketSocketNetpkt::enumNext(NetHandle list) {
  auto it = listings_.find(list);
  return it == listings_.end() ? kNoHandle : nextEntry(it->second);
}

uint32_t PacketSocketNetpkt::enumName(NetHandle entry, char* buffer, int32_t* size) {
  constexpr uint32_t kInvalidParameter = 87;
  auto it = entries_.find(entry);
  if (it == entries_.end() || size == nullptr) return kInvalidParameter;
  const std::string& name = it->second;
  const auto needed = static_cast<int32_t>(name.size() + 1);
  if (buffer == nullptr) {
    *size = needed;  // the size query
    return 0;
  }
  if (*size < needed) {
    *size = needed;
    return kErrorInsufficientBuffer;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = needed;
  return 0;
}

void PacketSocketNetpkt::enumRelease(NetHandle entry) {
  entries_.erase(entry);
}

void PacketSocketNetpkt::enumEnd(NetHandle list) {
  listings_.erase(list);
}

// --- Open and close ----------------------------------------------------

int PacketSocketNetpkt::attachFilter(Adapter& a, bool dropAll) {
  sock_filter dropEverything = BPF_STMT(BPF_RET | BPF_K, 0);
  sock_fprog program{};
  if (dropAll || !a.programSet) {
    if (!dropAll) {
      // No program installed: every frame of the bound ethertype.
      if (::setsockopt(a.socket.get(), SOL_SOCKET, SO_DETACH_FILTER, nullptr, 0) != 0 &&
          errno != ENOENT) {
        failCall("removing the frame filter of " + a.name + " (setsockopt SO_DETACH_FILTER)",
                 errno);
        return 0;
      }
      return 1;
    }
    program.len = 1;
    program.filter = &dropEverything;
  } else {
    program.len = static_cast<unsigned short>(a.program.size());
    program.filter = a.program.data();
  }
  if (::setsockopt(a.socket.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
    failCall("attaching the frame filter to " + a.name + " (setsockopt SO_ATTACH_FILTER)", errno);
    return 0;
  }
  return 1;
}

// Creates the adapter's socket, holding the drop-all filter and bound to
// the interface for the management ethertype: protocol 0 at creation, so
// the socket takes no frame before the filter is in place, and bound to one
// ethertype, so it never sees the host's own outgoing frames. Without
// CAP_NET_RAW the helper does this part, in the same way.
bool PacketSocketNetpkt::openBoundSocket(Adapter& a) {
  const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    if (error == EPERM || error == EACCES) return openThroughHelper(a, error);
    failCall("opening a packet socket for " + a.name + " (socket AF_PACKET)", error);
    return false;
  }
  a.socket.reset(fd);

  // Only Ethernet interfaces carry the management frames.
  ifreq request{};
  std::memcpy(request.ifr_name, a.name.c_str(), a.name.size());
  if (::ioctl(fd, SIOCGIFHWADDR, &request) != 0) {
    failCall("reading the hardware type of " + a.name + " (ioctl SIOCGIFHWADDR)", errno);
    return false;
  }
  if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
    fail(NetError::NotEthernet, a.name + " is not an Ethernet interface");
    return false;
  }
  if (!attachFilter(a, true)) return false;

  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = networkOrder(kManagementEthertype);
  address.sll_ifindex = a.ifindex;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failCall("binding the packet socket to " + a.name + " (bind)", errno);
    return false;
  }
  return true;
}

// Takes the adapter's socket from the helper, after making sure it is what
// was asked for: a raw packet socket bound to this interface for the
// management ethertype.
bool PacketSocketNetpkt::openThroughHelper(Adapter& a, int ownError) {
  using open_helper::OpenStatus;
  const std::string what = "opening a packet socket for " + a.name + ": " + systemText(ownError) +
                           ", and the helper " + openHelper_ + " could not open it either: ";
  HelperRun run = runOpenHelper(openHelper_, {a.name});
  if (run.failure != HelperFailure::None) {
    fail(NetError::PermissionDenied, what + run.why + ". " + permissionAdviceFor(openHelper_));
    return false;
  }
  HelperAnswer& answer = run.answers.front();
  switch (answer.reply.status) {
    case OpenStatus::Opened:
      break;
    case OpenStatus::PermissionDenied:
      fail(NetError::PermissionDenied,
           what + answer.reply.text + ". " + permissionAdviceFor(openHelper_));
      return false;
    case OpenStatus::BadName:
    case OpenStatus::NoSuchInterface:
      fail(NetError::NoSuchAdapter, "opening " + a.name + ": " + answer.reply.text);
      return false;
    case OpenStatus::NotEthernet:
      fail(NetError::NotEthernet, answer.reply.text);
      return false;
    case OpenStatus::SystemError:
      fail(NetError::System, "opening " + a.name + " through the helper: " + answer.reply.text);
      return false;
  }

  const int fd = answer.socket.get();
  const auto option = [fd](int name) {
    int value = -1;
    socklen_t size = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, name, &value, &size) == 0 ? value : -1;
  };
  const bool isPacket = option(SO_DOMAIN) == AF_PACKET && option(SO_TYPE) == SOCK_RAW;
  sockaddr_ll bound{};
  socklen_t length = sizeof bound;
  if (!isPacket || ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      bound.sll_ifindex != a.ifindex || bound.sll_protocol != networkOrder(kManagementEthertype)) {
    fail(NetError::PermissionDenied, what +
                                         "it handed over a socket that is not the one asked for. " +
                                         permissionAdviceFor(openHelper_));
    return false;
  }
  a.socket.reset(answer.socket.release());
  return true;
}

NetHandle PacketSocketNetpkt::W32N_OpenAdapterA(const char* name) {
  if (name == nullptr || *name == '\0' || std::strlen(name) >= IFNAMSIZ) {
    fail(NetError::NoSuchAdapter, "no network interface has that name");
    return kNoHandle;
  }
  auto a = std::make_unique<Adapter>();
  a->name = name;
  const unsigned index = ::if_nametoindex(name);
  if (index == 0) {
    failCall("opening " + a->name + ": no such network interface (if_nametoindex)", errno);
    if (lastErrorKind_ == NetError::System) lastErrorKind_ = NetError::NoSuchAdapter;
    return kNoHandle;
  }
  a->ifindex = static_cast<int>(index);

  if (!openBoundSocket(*a)) return kNoHandle;
  const int fd = a->socket.get();

  const int version = TPACKET_V2;
  if (::setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0) {
    failCall("choosing the ring format for " + a->name + " (setsockopt PACKET_VERSION)", errno);
    return kNoHandle;
  }
  tpacket_req ring{};
  ring.tp_block_size = kRingBlockSize;
  ring.tp_block_nr = static_cast<unsigned>(kRingBytes / kRingBlockSize);
  ring.tp_frame_size = kRingFrameSize;
  ring.tp_frame_nr = kRingFrames;
  if (::setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &ring, sizeof ring) != 0) {
    failCall("setting up the receive ring of " + a->name + " (setsockopt PACKET_RX_RING)", errno);
    return kNoHandle;
  }
  void* base = ::mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    failCall("mapping the receive ring of " + a->name + " (mmap)", errno);
    return kNoHandle;
  }
  a->ring.reset(base, kRingBytes);

  const NetHandle handle = nextHandle_++;
  a->handle = handle;
  a->headStatus = &a->frame(0)->tp_status;
  byHandleSlot_[handleSlot(handle)] = a.get();
  watches_[handleSlot(handle)] =
      CompletionWatch{handle, &a->completions, &a->headStatus, TP_STATUS_USER};
  adapters_.emplace(handle, std::move(a));
  return handle;
}

void PacketSocketNetpkt::W32N_CloseAdapter(NetHandle handle) {
  auto it = adapters_.find(handle);
  if (it == adapters_.end()) return;
  Adapter& a = *it->second;
  for (uint32_t s = 0; s < kRingFrames; ++s)
    if (a.state[s] == SlotState::Posted) a.record[s]->status = kStatusCancelled;
  if (byHandleSlot_[handleSlot(handle)] == &a) {
    byHandleSlot_[handleSlot(handle)] = nullptr;
    watches_[handleSlot(handle)] = kNoWatch;
  }
  // Closing the socket drops the promiscuous membership and unmaps nothing
  // the program still reads: the records hold copies.
  adapters_.erase(it);
}

// --- Requests and the filter -------------------------------------------

uint32_t PacketSocketNetpkt::W32N_MakeNdisRequest(NetHandle handle, NdisRequest& request) {
  constexpr uint32_t kFailed = 31;  // a general failure
  Adapter* a = byHandle(handle);
  if (a == nullptr || request.buffer == nullptr) return kFailed;

  if (request.requestType == kRequestQuery && request.oid == kOidCurrentAddress &&
      request.bufferLength >= 6) {
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, a->name.c_str(), a->name.size());
    if (::ioctl(a->socket.get(), SIOCGIFHWADDR, &ifr) != 0) {
      failCall("reading the address of " + a->name + " (ioctl SIOCGIFHWADDR)", errno);
      return kFailed;
    }
    std::memcpy(request.buffer, ifr.ifr_hwaddr.sa_data, 6);
    request.bytesDone = 6;
    return 0;
  }

  if (request.requestType == kRequestSet && request.oid == kOidPacketFilter &&
      request.bufferLength == 4) {
    uint32_t value = 0;
    std::memcpy(&value, request.buffer, 4);
    const bool wantPromiscuous = (value & kPacketTypePromiscuous) != 0;
    packet_mreq membership{};
    membership.mr_ifindex = a->ifindex;
    membership.mr_type = PACKET_MR_PROMISC;

    if (value == 0 || !wantPromiscuous) {
      if (value == 0) {
        // Nothing at all from now on.
        if (!attachFilter(*a, true)) return kFailed;
        a->receiving = false;
      }
      if (a->promiscuous) {
        if (::setsockopt(a->socket.get(), SOL_PACKET, PACKET_DROP_MEMBERSHIP, &membership,
                         sizeof membership) != 0) {
          failCall("leaving promiscuous mode on " + a->name + " (PACKET_DROP_MEMBERSHIP)", errno);
          return kFailed;
        }
        a->promiscuous = false;
      }
      if (value == 0) return 0;
    } else if (!a->promiscuous) {
      if (::setsockopt(a->socket.get(), SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership,
                       sizeof membership) != 0) {
        failCall("entering promiscuous mode on " + a->name + " (PACKET_ADD_MEMBERSHIP)", errno);
        return kFailed;
      }
      a->promiscuous = true;
    }
    if (!attachFilter(*a, false)) return kFailed;
    a->receiving = true;
    return 0;
  }

  fail(NetError::System, "request not supported on " + a->name);
  return kFailed;
}

int PacketSocketNetpkt::W32N_SetBPFProgram(NetHandle handle, const uint8_t* program,
                                           uint32_t length) {
  Adapter* a = byHandle(handle);
  if (a == nullptr || program == nullptr || length == 0 || length % sizeof(sock_filter) != 0 ||
      length / sizeof(sock_filter) > BPF_MAXINSNS) {
    fail(NetError::System, "the frame filter program is malformed");
    return 0;
  }
  a->program.resize(length / sizeof(sock_filter));
  std::memcpy(a->program.data(), program, length);
  a->programSet = true;
  // While nothing is to be received the drop-all filter stays; the packet
  // filter request attaches the program.
  return a->receiving ? attachFilter(*a, false) : 1;
}

// --- Sending -----------------------------------------------------------

int PacketSocketNetpkt::W32N_PacketSend(NetHandle handle, const uint8_t* frame, uint32_t length,
                                        uint32_t* bytesSent, SendOverlapped& overlapped) {
  Adapter* a = byHandle(handle);
  if (a == nullptr || frame == nullptr || length < 14) {
    fail(NetError::System, "nothing to send, or no open adapter to send it on");
    return 0;
  }
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_protocol = networkOrder(kManagementEthertype);
  to.sll_ifindex = a->ifindex;
  to.sll_halen = 6;
  std::memcpy(to.sll_addr, frame, 6);
  ssize_t sent;
  do {
    sent = ::sendto(a->socket.get(), frame, length, 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    failCall("sending a frame on " + a->name + " (sendto)", errno);
    return 0;
  }
  if (static_cast<size_t>(sent) != length) {
    fail(NetError::System, "sending a frame on " + a->name + ": only part of it was sent");
    return 0;
  }
  // The kernel has taken the frame: the send is complete.
  overlapped.pending = 0;
  if (bytesSent != nullptr) *bytesSent = length;
  return 1;
}

WaitResult PacketSocketNetpkt::waitForSend(SendOverlapped& overlapped, uint32_t) {
  return overlapped.pending == 0 ? WaitResult::Completed : WaitResult::Failed;
}

// --- Receiving ---------------------------------------------------------

int PacketSocketNetpkt::W32N_PacketRead(NetHandle handle, uint32_t slot, PacketRecord& record) {
  Adapter* a = byHandle(handle);
  if (a == nullptr || slot >= kRingFrames) return 0;
  // A completed read's frame was copied out: the ring frame goes back to
  // the kernel. A frame the kernel stored before the read was posted is
  // left in place: it is this read's, and the walk takes it in.
  if (a->state[slot] == SlotState::Completed) a->release(slot);
  a->state[slot] = SlotState::Posted;
  a->record[slot] = &record;
  record.status = kStatusPending;
  a->advance();
  return 1;
}

int PacketSocketNetpkt::W32N_CancelPacketRead(NetHandle handle, uint32_t slot,
                                              PacketRecord& record) {
  Adapter* a = byHandle(handle);
  if (a == nullptr || slot >= kRingFrames) return 0;
  if (a->state[slot] == SlotState::Posted && a->record[slot] == &record)
    record.status = kStatusCancelled;
  if (a->state[slot] == SlotState::Completed) a->release(slot);
  a->state[slot] = SlotState::Idle;
  a->record[slot] = nullptr;
  return 1;
}

void PacketSocketNetpkt::pollRead(NetHandle handle, uint32_t slot, PacketRecord&) {
  // Reads complete in ring order, so the walk brings this record up to
  // date together with every other one the kernel has filled.
  Adapter* a = byHandle(handle);
  if (a != nullptr && slot < kRingFrames) a->advance();
}

uint64_t PacketSocketNetpkt::completionCount(NetHandle handle) {
  Adapter* a = byHandle(handle);
  if (a == nullptr) return kCompletionsUnknown;
  a->advance();
  return a->completions;
}

const CompletionWatch* PacketSocketNetpkt::completionWatch(NetHandle handle) {
  const CompletionWatch& w = watches_[handleSlot(handle)];
  return w.handle == handle && handle != kNoHandle ? &w : nullptr;
}

}  // namespace lc
