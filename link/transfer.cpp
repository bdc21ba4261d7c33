#include "link/transfer.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "platform/clock.h"
#include "protocol/classify.h"

namespace lc {

ReceiveSlot receiveRings[kMaxAdapters][kRingSlots];
SendSlot sendSlots[2];
int32_t sendToggle = 0;
int32_t selfFrameSeen = 0;

namespace {

bool validAdapter(int adapter) {
  return adapter >= 0 && adapter < kMaxAdapters;
}

// The stored frame length, never more than the record can hold.
uint32_t storedLength(const PacketRecord& p) {
  return p.frameLength < kFrameCapacity ? p.frameLength : kFrameCapacity;
}

// Copies a stored frame of `n` bytes into a caller's buffer and zeroes the
// rest of its 1500 bytes. The empty asm hides that `n` is at most 1500:
// knowing the bound, the compiler turns the copy and the fill into string
// instructions, which cost several times what the library's routines do for
// these sizes, and every frame of a drain passes here.
void copyZeroPadded(uint8_t* buffer, const uint8_t* frame, uint32_t n) {
  size_t length = n;
  asm("" : "+r"(length));
  std::memcpy(buffer, frame, length);
  std::memset(buffer + length, 0, kFrameCapacity - length);
}

bool isManagementFrame(const PacketRecord& p) {
  return storedLength(p) >= 14 && p.frameData[12] == 0x88 && p.frameData[13] == 0x7B;
}

}  // namespace

int sendFrame(int adapter, const uint8_t* frame, uint16_t length) {
  if (!validAdapter(adapter) || length > kMaxFrame) return 0;
  SendSlot& slot = sendSlots[sendToggle];
  std::memcpy(slot.frame, frame, length);
  uint16_t wireLength = length;
  if (wireLength < kMinFrame) {
    std::memset(slot.frame + wireLength, 0, kMinFrame - wireLength);
    wireLength = kMinFrame;
  }
  slot.length = wireLength;
  int result = 0;
  if (netpkt().W32N_PacketSend(adapterSlots[adapter].handle, slot.frame, wireLength,
                               &slot.bytesSent, slot.overlapped) != 0) {
    // A send the driver has not finished after 5000 ms counts as sent; only
    // a wait that fails outright does not.
    result = netpkt().waitForSend(slot.overlapped, kSendWaitMs) == WaitResult::Failed ? 0 : 1;
  }
  sendToggle ^= 1;
  return result;
}

namespace {

// What the last full poll of an adapter's ring found. While the driver's
// completion count stays what it was then, no read has completed since, so
// the completed slots are the ones found then minus those taken: the lowest
// of them is found in a few word tests instead of 512 completion polls.
// That keeps a drain of a full ring linear and a poll of a quiet adapter
// cheap, and the rule exact: lowest completed slot first, taken once.
//
// With the driver's watch of the adapter, the count and whether anything
// has arrived are read in place, without a call into the driver: a drain
// of many adapters looks at every lower adapter for each frame it takes,
// and for an emptied one that look is two loads and a compare.
struct RingScan {
  bool valid;
  NetHandle handle;
  uint64_t count;                       // the driver's completion count before that poll
  uint32_t noted;                       // bits set in `completed`
  uint64_t completed[kRingSlots / 64];  // slots found completed and not yet taken
  const CompletionWatch* watch;         // the driver's watch of `handle`, or nullptr
  uint64_t generation;                  // netpktGeneration() when `watch` was asked for
};
RingScan ringScans[kMaxAdapters];

ReceiveSlot* takeSlot(int adapter, uint32_t s) {
  ReceiveSlot& rs = receiveRings[adapter][s];
  rs.packet.status = kStatusPending;  // taken: never taken twice
  rs.packet.adapterIndex = static_cast<uint32_t>(adapter);
  rs.packet.slotIndex = s;
  return &rs;
}

// The watch of the scan's adapter, when it still watches `handle` of the
// current driver.
const CompletionWatch* liveWatch(const RingScan& scan, NetHandle handle, uint64_t generation) {
  const CompletionWatch* w = scan.watch;
  if (w == nullptr || scan.handle != handle || scan.generation != generation || w->handle != handle)
    return nullptr;
  return w;
}

// True when the watch shows nothing arrived that a completion poll would
// take in. The word is shared with whatever fills the ring.
bool nothingArrived(const CompletionWatch& w) {
  return (std::atomic_ref<uint32_t>(**w.arrival).load(std::memory_order_acquire) & w.arrivalMask) ==
         0;
}

// True when the adapter certainly has no completed read to take: nothing
// noted at the last poll, no completion since and nothing arrived.
bool certainlyEmpty(int adapter, uint64_t generation) {
  const RingScan& scan = ringScans[adapter];
  if (!scan.valid || scan.noted != 0) return false;
  const CompletionWatch* w = liveWatch(scan, adapterSlots[adapter].handle, generation);
  return w != nullptr && *w->completions == scan.count && nothingArrived(*w);
}

}  // namespace

void resetRingScans() {
  std::memset(ringScans, 0, sizeof ringScans);
}

ReceiveSlot* takeCompletedSlot(int adapter) {
  if (!validAdapter(adapter)) return nullptr;
  const NetHandle handle = adapterSlots[adapter].handle;
  Netpkt& driver = netpkt();
  RingScan& scan = ringScans[adapter];
  // Nothing arrived: the count the watch shows is the driver's. Otherwise
  // the driver takes in what arrived.
  const uint64_t generation = netpktGeneration();
  const CompletionWatch* watch = liveWatch(scan, handle, generation);
  const uint64_t count = watch != nullptr && nothingArrived(*watch)
                             ? *watch->completions
                             : driver.completionCount(handle);

  if (count != kCompletionsUnknown && scan.valid && scan.handle == handle && scan.count == count) {
    // An adapter with nothing noted costs no more than the count: a drain
    // of many adapters asks every lower one of them for each frame.
    for (uint32_t w = 0; scan.noted != 0 && w < kRingSlots / 64; ++w) {
      while (scan.completed[w] != 0) {
        const auto s = static_cast<uint32_t>(
            w * 64 + static_cast<uint32_t>(std::countr_zero(scan.completed[w])));
        scan.completed[w] &= scan.completed[w] - 1;
        --scan.noted;
        // Reposted without being taken: not completed any more.
        if (receiveRings[adapter][s].packet.status == 0) return takeSlot(adapter, s);
      }
    }
    return nullptr;
  }

  // Poll every slot; the lowest completed one is taken, the others noted.
  scan.valid = count != kCompletionsUnknown;
  scan.handle = handle;
  scan.count = count;
  scan.noted = 0;
  std::memset(scan.completed, 0, sizeof scan.completed);
  ReceiveSlot* taken = nullptr;
  for (uint32_t s = 0; s < kRingSlots; ++s) {
    ReceiveSlot& rs = receiveRings[adapter][s];
    // With nothing arrived the poll would change nothing: every completion
    // the driver has made is in the records already.
    if (watch == nullptr || !nothingArrived(*watch)) driver.pollRead(handle, s, rs.packet);
    if (rs.packet.status != 0) continue;
    if (taken == nullptr) {
      taken = takeSlot(adapter, s);
      if (!scan.valid) break;  // nothing to note: the next call polls again
    } else {
      scan.completed[s / 64] |= uint64_t{1} << (s % 64);
      ++scan.noted;
    }
  }
  // A completion the polls brought in moved the count: the next call polls
  // again rather than trust what was noted.
  if (scan.valid && driver.completionCount(handle) != count) scan.valid = false;
  if (scan.valid && watch == nullptr) {
    scan.watch = driver.completionWatch(handle);
    scan.generation = generation;
  }
  return taken;
}

void repostSlot(ReceiveSlot* slot) {
  const uint32_t adapter = slot->packet.adapterIndex;
  if (adapter >= static_cast<uint32_t>(kMaxAdapters)) return;
  netpkt().W32N_PacketRead(adapterSlots[adapter].handle, slot->packet.slotIndex, slot->packet);
}

ReceiveSlot* fetchFrame(int adapter) {
  ReceiveSlot* slot = takeCompletedSlot(adapter);
  if (slot == nullptr) return nullptr;
  if (isManagementFrame(slot->packet))
    classifyFrame(adapter, slot->packet.frameData, storedLength(slot->packet));
  return slot;
}

int pollFrame(uint8_t* buffer) {
  const uint64_t generation = netpktGeneration();
  for (int a = 0; a < adapterCount; ++a) {
    // Passing over an empty adapter is what fetching from it would do.
    if (certainlyEmpty(a, generation)) {
      selfFrameSeen = 0;
      continue;
    }
    ReceiveSlot* slot = fetchFrame(a);
    selfFrameSeen = 0;
    if (slot == nullptr) continue;
    if (isManagementFrame(slot->packet)) {
      copyZeroPadded(buffer, slot->packet.frameData, storedLength(slot->packet));
    }
    repostSlot(slot);
    return 1;
  }
  return 0;
}

int awaitLocalAnswer(int adapter, uint32_t ms) {
  // Elapsed time by unsigned difference, so a tick count that wraps during
  // the wait does not end it early or make it endless.
  const uint32_t start = getTickCount();
  int seen = 0;
  while (!seen && getTickCount() - start < ms) {
    selfFrameSeen = 0;
    ReceiveSlot* slot = fetchFrame(adapter);
    if (selfFrameSeen) {
      selfFrameSeen = 0;
      seen = 1;
    }
    if (slot != nullptr) repostSlot(slot);
    sleepMs(0);
  }
  return seen;
}

}  // namespace lc
