// A packet driver that hands every call to another one, for tests and
// benchmarks that change or watch one part of a driver and keep the rest as
// it is.
#pragma once

#include "platform/netpkt.h"

namespace lc {

// Each override calls the same method on inner_ with the same arguments and returns its result, so
// a subclass overrides only the calls it changes or watches. completionWatch is not forwarded, so
// this driver reports the base's nullptr, and the program asks completionCount on every look,
// which is forwarded.
class ForwardingNetpkt : public Netpkt {
 public:
  // inner_ is a reference and is not owned, so the inner driver must outlive this one.
  explicit ForwardingNetpkt(Netpkt& inner) : inner_(inner) {}
  NetHandle enumStart() override { return inner_.enumStart(); }
  NetHandle enumFirst(NetHandle l) override { return inner_.enumFirst(l); }
  NetHandle enumNext(NetHandle l) override { return inner_.enumNext(l); }
  uint32_t enumName(NetHandle e, char* b, int32_t* s) override { return inner_.enumName(e, b, s); }
  void enumRelease(NetHandle e) override { inner_.enumRelease(e); }
  void enumEnd(NetHandle l) override { inner_.enumEnd(l); }
  NetHandle W32N_OpenAdapterA(const char* n) override { return inner_.W32N_OpenAdapterA(n); }
  void W32N_CloseAdapter(NetHandle a) override { inner_.W32N_CloseAdapter(a); }
  uint32_t W32N_MakeNdisRequest(NetHandle a, NdisRequest& r) override {
    return inner_.W32N_MakeNdisRequest(a, r);
  }
  int W32N_SetBPFProgram(NetHandle a, const uint8_t* p, uint32_t n) override {
    return inner_.W32N_SetBPFProgram(a, p, n);
  }
  int W32N_PacketSend(NetHandle a, const uint8_t* f, uint32_t n, uint32_t* s,
                      SendOverlapped& o) override {
    return inner_.W32N_PacketSend(a, f, n, s, o);
  }
  WaitResult waitForSend(SendOverlapped& o, uint32_t ms) override {
    return inner_.waitForSend(o, ms);
  }
  int W32N_PacketRead(NetHandle a, uint32_t s, PacketRecord& r) override {
    return inner_.W32N_PacketRead(a, s, r);
  }
  int W32N_CancelPacketRead(NetHandle a, uint32_t s, PacketRecord& r) override {
    return inner_.W32N_CancelPacketRead(a, s, r);
  }
  void pollRead(NetHandle a, uint32_t s, PacketRecord& r) override { inner_.pollRead(a, s, r); }
  uint64_t completionCount(NetHandle a) override { return inner_.completionCount(a); }

 protected:
  // Protected so that a subclass can reach the inner driver directly from the calls it overrides.
  Netpkt& inner_;
};

}  // namespace lc
