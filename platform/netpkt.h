// Netpkt: the packet-driver interface through which the program reaches the
// network adapters. It holds exactly what the packet link relies on:
//
//   enumeration    enumStart, enumFirst, enumNext, enumName, enumRelease,
//                  enumEnd (handles; -1 = none)
//   adapters       W32N_OpenAdapterA, W32N_CloseAdapter
//   requests       W32N_MakeNdisRequest: current address, packet filter
//   filter         W32N_SetBPFProgram: classic BPF instructions, 8 bytes each
//   send           W32N_PacketSend, then waitForSend on the send's record
//   receive        W32N_PacketRead (post a read into a ring slot),
//                  W32N_CancelPacketRead, pollRead (the completion poll)
//
// Two backends implement it: the Linux packet socket (PacketSocketNetpkt) and
// the in-process emulated powerline network (EmuNetpkt). The program is
// handed one of them by main(); nothing else chooses.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace lc {

static_assert(std::endian::native == std::endian::little, "the driver records are little-endian");

using NetHandle = int32_t;
inline constexpr NetHandle kNoHandle = -1;

// Result of the entry-name query when the buffer is too small.
inline constexpr uint32_t kErrorInsufficientBuffer = 122;

// Object identifiers of the two requests the program makes.
inline constexpr uint32_t kOidCurrentAddress = 0x01010102;  // OID_802_3_CURRENT_ADDRESS
inline constexpr uint32_t kOidPacketFilter = 0x0001010E;    // OID_GEN_CURRENT_PACKET_FILTER
inline constexpr uint32_t kRequestQuery = 0;
inline constexpr uint32_t kRequestSet = 1;
inline constexpr uint32_t kPacketTypePromiscuous = 0x20;

// The request record. The driver's own leading bytes are not the program's
// business; it sets only the fields below.
struct NdisRequest {
  uint8_t driverPrivate[20];
  uint32_t requestType;  // kRequestQuery or kRequestSet
  uint32_t oid;
  void* buffer;  // 6-byte address result, or the 32-bit filter value
  uint32_t bufferLength;
  uint32_t bytesDone;    // 0
  uint32_t bytesNeeded;  // 6 for the address query, 0 for the filter
};

// Status of a posted read: the system's pending status while the read is
// outstanding; 0 once a frame has been stored.
inline constexpr uint32_t kStatusPending = 0x103;
inline constexpr uint32_t kStatusCancelled = 0xC0000120;
inline constexpr uint32_t kFrameCapacity = 1500;

// The receive record of one posted read. Its layout is the driver's.
struct PacketRecord {
  uint32_t adapterIndex;  // written by the program when it takes the read
  uint32_t slotIndex;     // likewise: 0-511
  uint8_t driverPrivate0[16];
  uint32_t status;  // 0 = frame stored; non-zero while outstanding
  uint8_t driverPrivate1[16];
  uint32_t frameLength;  // frame bytes stored in frameData
  uint8_t driverPrivate2[4];
  uint32_t capacity;  // size of frameData, 1500
  uint8_t frameData[kFrameCapacity];
  uint8_t reserved[16];
};
static_assert(offsetof(PacketRecord, status) == 24);
static_assert(offsetof(PacketRecord, frameLength) == 44);
static_assert(offsetof(PacketRecord, capacity) == 52);
static_assert(offsetof(PacketRecord, frameData) == 56);

// What a send's completion is polled and waited on.
struct SendOverlapped {
  uint32_t pending;  // non-zero while the driver still owns the send
};

enum class WaitResult { Completed, TimedOut, Failed };

inline constexpr uint64_t kCompletionsUnknown = ~uint64_t{0};

// What the program looks at, without calling the driver, to tell that an
// open adapter has nothing new: while `*completions` is the value it read
// before and `**arrival & arrivalMask` is zero, no read of the adapter has
// completed since and nothing has arrived that a completion poll would take
// in. Anything else means only "ask the driver". The record belongs to the
// driver and stays valid as long as the driver does; once the adapter is
// closed, `handle` is kNoHandle and the record must not be trusted.
struct CompletionWatch {
  NetHandle handle;             // the adapter watched, or kNoHandle
  const uint64_t* completions;  // the count completionCount reports, before taking anything in
  uint32_t* const* arrival;     // the word where the next arrival shows
  uint32_t arrivalMask;
};

class Netpkt {
 public:
  virtual ~Netpkt() = default;

  virtual NetHandle enumStart() = 0;
  virtual NetHandle enumFirst(NetHandle list) = 0;
  virtual NetHandle enumNext(NetHandle list) = 0;
  // 0: the name (NUL-terminated) is in `buffer` and its size, terminator
  // included, in *size. kErrorInsufficientBuffer: *size holds the size
  // needed. Called with a null buffer and *size 0, it reports the size with
  // result 0 or kErrorInsufficientBuffer. Anything else: failure.
  virtual uint32_t enumName(NetHandle entry, char* buffer, int32_t* size) = 0;
  virtual void enumRelease(NetHandle entry) = 0;
  virtual void enumEnd(NetHandle list) = 0;

  virtual NetHandle W32N_OpenAdapterA(const char* name) = 0;
  virtual void W32N_CloseAdapter(NetHandle adapter) = 0;
  // 0 = success; the request has completed when the call returns.
  virtual uint32_t W32N_MakeNdisRequest(NetHandle adapter, NdisRequest& request) = 0;
  virtual int W32N_SetBPFProgram(NetHandle adapter, const uint8_t* program, uint32_t length) = 0;

  // Non-zero: the send was started; `overlapped.pending` stays set until it
  // completes.
  virtual int W32N_PacketSend(NetHandle adapter, const uint8_t* frame, uint32_t length,
                              uint32_t* bytesSent, SendOverlapped& overlapped) = 0;
  // Waits at most `ms` milliseconds for a started send to complete.
  virtual WaitResult waitForSend(SendOverlapped& overlapped, uint32_t ms) = 0;

  // Posts a read into `record`, the record of ring slot `slot` (0-511) of
  // the adapter. The driver sets `record.status` non-zero at once and to 0
  // when it has stored a frame.
  virtual int W32N_PacketRead(NetHandle adapter, uint32_t slot, PacketRecord& record) = 0;
  virtual int W32N_CancelPacketRead(NetHandle adapter, uint32_t slot, PacketRecord& record) = 0;
  // The completion poll of one posted read, without waiting: brings
  // `record` up to date if the driver has completed it.
  virtual void pollRead(NetHandle adapter, uint32_t slot, PacketRecord& record) = 0;

  // How many reads of the adapter the driver has completed since it was
  // opened, after taking in whatever has arrived; a count that only grows.
  // While it stays the same no further read has completed, so the program
  // can find its completed slots without polling all 512.
  // kCompletionsUnknown: the driver keeps no such count; poll every slot.
  virtual uint64_t completionCount(NetHandle adapter) {
    (void)adapter;
    return kCompletionsUnknown;
  }
  // The adapter's watch, or nullptr when the driver keeps none: then the
  // program asks completionCount every time.
  virtual const CompletionWatch* completionWatch(NetHandle adapter) {
    (void)adapter;
    return nullptr;
  }
};

// The program-wide driver, handed in by main() or a test.
Netpkt& netpkt();
void setNetpkt(Netpkt* driver);
// Changes with every setNetpkt, so that what the program kept of one
// driver (its watches) is never used with another at the same address.
uint64_t netpktGeneration();

}  // namespace lc
