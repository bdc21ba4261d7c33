/*
 * Keeps the program-wide packet driver. It is a pointer that starts at a driver listing no
 * adapters, plus a generation counter that every setNetpkt raises so that saved watches can be
 * tied to the driver that gave them.
 */
#include "platform/netpkt.h"

namespace lc {

namespace {

// The driver of a program that was handed none: it lists no adapters.
class NoNetpkt final : public Netpkt {
 public:
  NetHandle enumStart() override { return kNoHandle; }
  NetHandle enumFirst(NetHandle) override { return kNoHandle; }
  NetHandle enumNext(NetHandle) override { return kNoHandle; }
  // Returning 1, neither 0 nor kErrorInsufficientBuffer, makes every name query a failure.
  uint32_t enumName(NetHandle, char*, int32_t*) override { return 1; }
  void enumRelease(NetHandle) override {}
  void enumEnd(NetHandle) override {}
  NetHandle W32N_OpenAdapterA(const char*) override { return kNoHandle; }
  void W32N_CloseAdapter(NetHandle) override {}
  uint32_t W32N_MakeNdisRequest(NetHandle, NdisRequest&) override { return 1; }
  int W32N_SetBPFProgram(NetHandle, const uint8_t*, uint32_t) override { return 0; }
  int W32N_PacketSend(NetHandle, const uint8_t*, uint32_t, uint32_t*, SendOverlapped&) override {
    return 0;
  }
  // A send is never started here, so waiting on one reports a failure rather than a timeout.
  WaitResult waitForSend(SendOverlapped&, uint32_t) override { return WaitResult::Failed; }
  int W32N_PacketRead(NetHandle, uint32_t, PacketRecord&) override { return 0; }
  int W32N_CancelPacketRead(NetHandle, uint32_t, PacketRecord&) override { return 0; }
  void pollRead(NetHandle, uint32_t, PacketRecord&) override {}
};

NoNetpkt noNetpkt;
Netpkt* current = &noNetpkt;
uint64_t generation = 0;

}  // namespace

Netpkt& netpkt() {
  return *current;
}
void setNetpkt(Netpkt* driver) {
  // A null driver restores the no-adapter driver, and the generation counter rises even when the
  // same driver is set again.
  current = driver ? driver : &noNetpkt;
  ++generation;
}
uint64_t netpktGeneration() {
  return generation;
}

}  // namespace lc
