// EmuNetpkt: the packet driver of the emulated powerline network.
//
// It behaves as the real driver does where the program can tell: adapters
// are listed and opened by name, the filter program the program installs is
// run on every frame that reaches an adapter (with the classic BPF
// interpreter), packet filter 0 receives nothing, a posted read is filled by
// the next frame that arrives in the order the reads were posted, and a
// frame that finds no posted read is dropped. Sends complete at once unless
// a test asks otherwise.
//
// Behind each adapter sits an EmuWire (the emulated devices of sim/): it sees
// every frame sent and answers through receive(). Tests without devices use
// receive() and sent() directly.
//
// Faults for the enumeration and the adapters are plain fields of
// EmuAdapter; see its comments.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/bpf.h"
#include "platform/mac.h"
#include "platform/netpkt.h"

namespace lc {

using Frame = std::vector<uint8_t>;

class EmuWire {
 public:
  virtual ~EmuWire() = default;
  // A frame the program sent on emulated adapter `adapter`.
  virtual void onFrameSent(size_t adapter, const uint8_t* frame, size_t length) = 0;
};

enum class SendMode {
  Complete,       // completes at once
  NeverComplete,  // started, never completes
  Refuse,         // W32N_PacketSend refuses
  WaitFails,      // started; waiting on it fails
};

struct EmuAdapter {
  std::string name;
  MacAddress mac{};

  // Faults.
  uint32_t nameSizeResult = 0;    // result of the size query: 0 or 122
  uint32_t nameQueryError = 0;    // non-zero: every name query fails with it
  bool failOpen = false;          // W32N_OpenAdapterA returns -1
  bool failAddressQuery = false;  // the current-address request fails
  bool present = true;            // unplugged: open fails, sends refused, nothing received
  SendMode sendMode = SendMode::Complete;

  // State the program's calls leave behind, for tests to read.
  NetHandle handle = kNoHandle;  // open handle, or kNoHandle
  uint32_t packetFilter = 0;
  std::vector<BpfInstruction> filterProgram;
  std::vector<Frame> sent;  // every frame handed to W32N_PacketSend that it accepted
  uint64_t dropped = 0;     // frames lost for want of a posted read
  uint64_t filtered = 0;    // frames the filter program or the packet filter refused
  // Reads completed since the adapter was created. A test that completes a
  // record by hand, bypassing the driver, counts it here too.
  uint64_t completions = 0;
  size_t opens = 0;
  size_t closes = 0;

  struct Posted {
    uint32_t slot;
    PacketRecord* record;
  };
  std::deque<Posted> posted;  // posted reads, oldest first
};

class EmuNetpkt final : public Netpkt {
 public:
  EmuNetpkt() = default;
  EmuNetpkt(const EmuNetpkt&) = delete;
  EmuNetpkt& operator=(const EmuNetpkt&) = delete;

  size_t addAdapter(std::string name, const MacAddress& mac);
  EmuAdapter& adapter(size_t index) { return adapters_.at(index); }
  size_t adapterCount() const { return adapters_.size(); }
  void setWire(EmuWire* wire) { wire_ = wire; }

  // The enumeration cannot start (enumStart returns -1).
  bool failEnumeration = false;

  // A frame arrives on emulated adapter `index`, now or after `delayMs` of
  // the program's clock. Delayed frames arrive when the program next polls.
  void receive(size_t index, const uint8_t* frame, size_t length, uint32_t delayMs = 0);
  void receive(size_t index, const Frame& frame, uint32_t delayMs = 0) {
    receive(index, frame.data(), frame.size(), delayMs);
  }
  // Delivers every delayed frame that is due.
  void deliverDue();

  // Enumeration entries handed out and not yet released.
  size_t entriesOutstanding() const { return entries_.size(); }
  size_t listsOutstanding() const { return lists_; }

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
  EmuAdapter* byHandle(NetHandle handle);
  void arrive(size_t index, const uint8_t* frame, size_t length);

  struct Delayed {
    uint32_t due;
    uint64_t order;
    size_t index;
    Frame frame;
  };

  std::vector<EmuAdapter> adapters_;
  EmuWire* wire_ = nullptr;
  std::map<NetHandle, size_t> entries_;  // entry handle -> adapter index
  size_t lists_ = 0;
  size_t cursor_ = 0;  // next adapter the enumeration delivers
  NetHandle nextEntry_ = 1000;
  NetHandle nextHandle_ = 5000;
  std::vector<Delayed> delayed_;  // kept sorted by (due, order)
  // One watch per emulated adapter (a deque: records never move). Frames
  // arrive only through receive() and the delayed ones, so the arrival
  // word is 1 while delayed frames wait and 0 otherwise.
  std::deque<CompletionWatch> watches_;
  uint32_t delayedWaiting_ = 0;
  uint32_t* delayedWord_ = &delayedWaiting_;
  uint64_t delayedOrder_ = 0;
};

}  // namespace lc
