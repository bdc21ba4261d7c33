// Frame transmit and receive: the two alternating send slots and the 512
// posted reads (the receive ring) of every open adapter.
//
// Sending is synchronous for the caller; receiving is polled. A completed
// read is taken exactly once, lowest slot first, classified (every received
// management frame updates what the adapter table knows of the local
// device) and posted again.
//
// Owns: receiveRings, sendSlots, sendToggle, selfFrameSeen. Calls: Netpkt,
// classifyFrame (protocol/classify.h).
#pragma once

#include <cstdint>

#include "link/adapters.h"
#include "platform/netpkt.h"

namespace lc {

inline constexpr int kRingSlots = 512;
inline constexpr uint32_t kMinFrame = 60;
inline constexpr uint32_t kMaxFrame = 1514;
inline constexpr uint32_t kSendWaitMs = 5000;
inline constexpr uint16_t kManagementEthertype = 0x887B;

struct ReceiveSlot {
  uint32_t bytesTransferred;
  PacketRecord packet;
};

struct SendSlot {
  uint16_t length;
  uint32_t bytesSent;
  SendOverlapped overlapped;
  uint8_t frame[1520];
};

extern ReceiveSlot receiveRings[kMaxAdapters][kRingSlots];
extern SendSlot sendSlots[2];
extern int32_t sendToggle;
extern int32_t selfFrameSeen;

// 1 sent (also when the driver did not finish within 5000 ms), 0 not sent.
// Frames under 60 bytes are padded with zeros to 60; over 1514 are refused.
int sendFrame(int adapter, const uint8_t* frame, uint16_t length);
// The lowest-numbered completed read of the adapter, now owned by the
// program, or nullptr.
ReceiveSlot* takeCompletedSlot(int adapter);
void repostSlot(ReceiveSlot* slot);
// takeCompletedSlot, then classification of a management frame. The
// caller must repost the slot.
ReceiveSlot* fetchFrame(int adapter);
// Takes one frame from the first adapter that has one. A management frame
// is copied into `buffer` (at least 1500 bytes) and the rest of the 1500
// bytes is zeroed, so a short frame never shows bytes of an earlier one.
// 1 when a frame was taken, 0 when none was waiting.
int pollFrame(uint8_t* buffer);
// 1 when a self-addressed frame arrives on the adapter within `ms`.
int awaitLocalAnswer(int adapter, uint32_t ms);
// Forgets what takeCompletedSlot noted about the rings (with resetLinkState).
void resetRingScans();

}  // namespace lc
