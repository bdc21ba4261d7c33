// PacketSocketNetpkt: the packet driver on Linux packet sockets.
//
//   enumeration   the Ethernet interfaces (getifaddrs AF_PACKET entries of
//                 hardware type ARPHRD_ETHER), loopback left out, each once,
//                 in interface-index order; needs no privilege
//   open          an AF_PACKET raw socket with a receive ring, bound to the
//                 interface for ethertype 0x887B. Creating the socket needs
//                 CAP_NET_RAW; a program without it asks the helper
//                 linkconf-open (helper/open_client.h), which holds that
//                 capability, to create and bind the socket, and does all
//                 the rest itself
//   address       SIOCGIFHWADDR
//   filter        the classic BPF program attached with SO_ATTACH_FILTER,
//                 its bytes unchanged (struct sock_filter is code, jt, jf, k:
//                 the same 8-byte layout)
//   packet filter 0x20: promiscuous membership (PACKET_MR_PROMISC; the kernel
//                 undoes it when the socket closes, also after a crash).
//                 0: membership dropped and a drop-all filter attached in
//                 place of the program, so nothing at all is received.
//                 Any other non-zero value receives without promiscuity.
//   reads         the 512 posted reads are the 512 frames of a TPACKET_V2
//                 receive ring: ring frame i is ReceiveSlot i
//   send          sendto() on the socket, synchronous: complete on return
//
// Receive ring: 256 blocks of 4096 bytes, two 2048-byte frames per block,
// so ring frame i starts at byte i * 2048 of the mapping. Each frame starts
// with a struct tpacket2_hdr; the Ethernet frame lies tp_mac bytes into it,
// tp_snaplen bytes long. The kernel owns a frame while its tp_status is
// TP_STATUS_KERNEL and hands it over by setting TP_STATUS_USER; it fills
// frames in ring order and drops a frame when the one at its head is still
// held by the program. A read is posted by handing the frame back
// (TP_STATUS_KERNEL). The completion poll walks the ring in the kernel's
// order from where the kernel filled last, copying every newly filled frame
// into its slot's PacketRecord (at most 1500 bytes) and completing the read
// (status 0); the completion count is the number of reads so completed. The
// ring frame stays with the program until the read is posted again, so a
// slot is never completed twice.
//
// Nothing reaches the ring before the program asks for it: the socket is
// created with protocol 0 (no frames at all), the drop-all filter is
// attached before it is bound to 0x887B, and only the packet filter request
// puts the program's filter in its place.
//
// Sockets bound to one ethertype do not see the host's own outgoing frames,
// so a frame the program sends is never received back on its own socket.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/netpkt.h"

namespace lc {

// Why the last failing call failed; PermissionDenied tells the window to
// explain CAP_NET_RAW.
enum class NetError {
  None,
  PermissionDenied,  // the program lacks CAP_NET_RAW
  NoSuchAdapter,     // the interface is gone
  NotEthernet,       // the interface is not an Ethernet interface
  System,            // any other failing system call
};

class PacketSocketNetpkt final : public Netpkt {
 public:
  static constexpr uint32_t kRingFrames = 512;
  static constexpr uint32_t kRingFrameSize = 2048;
  static constexpr uint32_t kRingBlockSize = 4096;

  // The helper is the one this program was built to run
  // (defaultOpenHelperPath()), or the one at `openHelper`.
  PacketSocketNetpkt();
  explicit PacketSocketNetpkt(std::string openHelper);
  ~PacketSocketNetpkt() override;
  PacketSocketNetpkt(const PacketSocketNetpkt&) = delete;
  PacketSocketNetpkt& operator=(const PacketSocketNetpkt&) = delete;

  // The failure of the last call that failed, kept until the next failure.
  // The text names the interface, the system call and the system's reason.
  NetError lastErrorKind() const { return lastErrorKind_; }
  const std::string& lastError() const { return lastError_; }

  const std::string& openHelper() const { return openHelper_; }
  // What the user must do to give linkconf raw frames, as a permission
  // failure explains it.
  std::string permissionAdvice() const;

  // The socket behind an open adapter, or -1 (diagnostics and tests).
  int descriptor(NetHandle adapter) const;

  // Frames the kernel offered the adapter's ring since it was opened, and
  // how many of them it dropped because the ring was full.
  struct RingStatistics {
    uint64_t received = 0;  // dropped ones included
    uint64_t dropped = 0;
  };
  bool statistics(NetHandle adapter, RingStatistics& out);

  NetHandle enumStart() override;
  NetHandle enumFirst(NetHandle list) override;
  NetHandle enumNext(NetHandle list) override;
  uint32_t enumName(NetHandle entry, char* buffer, int32_t* size) override;
  void enumRelease(NetHandle entry) override;
  void enumEnd(NetHandle list) override;
  NetHandle W32N_OpenAdapterA(const char* name) override;
  void W32N_CloseAdapter(NetHandle adapter) override;
  uint32_t W32N_MakeNdisRequest(NetHandle adapter, NdisRequest& request) override;
  int W32N_SetBPFProgram(NetHandle adapter, const uint8_t* program, uint32_t length) override;
  int W32N_PacketSend(NetHandle adapter, const uint8_t* frame, uint32_t length, uint32_t* bytesSent,
                      SendOverlapped& overlapped) override;
  WaitResult waitForSend(SendOverlapped& overlapped, uint32_t ms) override;
  int W32N_PacketRead(NetHandle adapter, uint32_t slot, PacketRecord& record) override;
  int W32N_CancelPacketRead(NetHandle adapter, uint32_t slot, PacketRecord& record) override;
  void pollRead(NetHandle adapter, uint32_t slot, PacketRecord& record) override;
  uint64_t completionCount(NetHandle adapter) override;
  const CompletionWatch* completionWatch(NetHandle adapter) override;

 private:
  struct Adapter;
  struct Listing {
    std::vector<std::string> names;  // in interface-index order
    size_t cursor = 0;
  };

  Adapter* byHandle(NetHandle handle);
  const Adapter* byHandle(NetHandle handle) const;
  void fail(NetError kind, std::string text);
  void failCall(const std::string& what, int error);  // from errno
  NetHandle nextEntry(Listing& listing);
  int attachFilter(Adapter& a, bool dropAll);
  bool openBoundSocket(Adapter& a);
  bool openThroughHelper(Adapter& a, int ownError);

  std::map<NetHandle, Listing> listings_;
  std::map<NetHandle, std::string> entries_;  // entry handle -> interface name
  std::map<NetHandle, std::unique_ptr<Adapter>> adapters_;
  std::string openHelper_;
  // The open adapters by handle modulo 64, so that the per-frame calls
  // find theirs without a walk of the map (checked against the handle;
  // a clash falls back to the map).
  std::array<Adapter*, 64> byHandleSlot_{};
  // The watch of the adapter in byHandleSlot_ at the same place: its
  // completion count and the status word of the ring frame the kernel fills
  // next. Records live as long as the driver; a closed or displaced
  // adapter's record names another handle or none.
  std::array<CompletionWatch, 64> watches_{};
  NetHandle nextHandle_ = 1;
  NetError lastErrorKind_ = NetError::None;
  std::string lastError_;
};

}  // namespace lc
