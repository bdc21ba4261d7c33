#include "link/transfer.h"

#include <cstring>

#include "platform/clock.h"
#include "protocol/classify.h"

namespace lc {

ReceiveSlot receiveRings[kMaxAdapters][kRingSlots];
SendSlot sendSlots[2];
int32_t sendToggle = 0;
int32_t selfFrameSeen = 0;

namespace {

bool validAdapter(int adapter) { return adapter >= 0 && adapter < kMaxAdapters; }

// The stored frame length, never more than the record can hold.
uint32_t storedLength(const PacketRecord& p) {
  return p.frameLength < kFrameCapacity ? p.frameLength : kFrameCapacity;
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

ReceiveSlot* takeCompletedSlot(int adapter) {
  if (!validAdapter(adapter)) return nullptr;
  const NetHandle handle = adapterSlots[adapter].handle;
  Netpkt& driver = netpkt();
  for (uint32_t s = 0; s < kRingSlots; ++s) {
    ReceiveSlot& rs = receiveRings[adapter][s];
    driver.pollRead(handle, s, rs.packet);
    if (rs.packet.status == 0) {
      rs.packet.status = kStatusPending;  // taken: never taken twice
      rs.packet.adapterIndex = static_cast<uint32_t>(adapter);
      rs.packet.slotIndex = s;
      return &rs;
    }
  }
  return nullptr;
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
  for (int a = 0; a < adapterCount; ++a) {
    ReceiveSlot* slot = fetchFrame(a);
    selfFrameSeen = 0;
    if (slot == nullptr) continue;
    if (isManagementFrame(slot->packet)) {
      const uint32_t n = storedLength(slot->packet);
      std::memcpy(buffer, slot->packet.frameData, n);
      std::memset(buffer + n, 0, kFrameCapacity - n);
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
