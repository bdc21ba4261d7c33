// The cost of draining the receive rings: pollFrame until nothing waits,
// over bursts of 512 queued frames on each of 1 and 16 emulated adapters.
//
// The reference, measured in the same run, is the same drain through a
// driver that keeps no completion count, so that every take polls the
// ring slot by slot from slot 0. The figures printed last are ratios:
// reference time / time, per adapter count (how many times faster).
//
//   cmake --preset release && cmake --build --preset release --target drain_bench
//   build/release/bench/drain_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link/adapters.h"
#include "link/transfer.h"
#include "platform/clock.h"
#include "platform/emu_netpkt.h"
#include "platform/forwarding_netpkt.h"

namespace lc {
namespace {

// The emulated driver without its completion count.
class SlotBySlot final : public ForwardingNetpkt {
 public:
  using ForwardingNetpkt::ForwardingNetpkt;
  uint64_t completionCount(NetHandle) override { return kCompletionsUnknown; }
};

void drain(benchmark::State& state, bool slotBySlot) {
  const int adapters = static_cast<int>(state.range(0));
  VirtualClock clock;
  EmuNetpkt emu;
  SlotBySlot plain(emu);
  resetLinkState();
  setClock(&clock);
  setNetpkt(slotBySlot ? static_cast<Netpkt*>(&plain) : &emu);
  for (int i = 0; i < adapters; ++i)
    emu.addAdapter("eth" + std::to_string(i), {0x02, 0, 0, 0, 0, static_cast<uint8_t>(i)});
  openAdapters();
  std::vector<uint8_t> frame(60, 0);
  frame[0] = 0x02;
  frame[12] = 0x88;
  frame[13] = 0x7B;
  uint8_t buffer[kFrameCapacity];
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int a = 0; a < adapters; ++a)
      for (int f = 0; f < kRingSlots; ++f) emu.receive(static_cast<size_t>(a), frame);
    state.ResumeTiming();
    while (pollFrame(buffer)) ++frames;
  }
  state.SetItemsProcessed(frames);
  closeAdapters();
  setNetpkt(nullptr);
  setClock(nullptr);
  resetLinkState();
}

void BM_Drain(benchmark::State& state) {
  drain(state, false);
}
void BM_DrainSlotBySlot(benchmark::State& state) {
  drain(state, true);
}
BENCHMARK(BM_Drain)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrainSlotBySlot)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps each run's time per iteration.
class Collector final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace lc

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  lc::Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  for (const char* n : {"1", "16"}) {
    const auto fast = collector.times.find(std::string("BM_Drain/") + n);
    const auto ref = collector.times.find(std::string("BM_DrainSlotBySlot/") + n);
    if (fast != collector.times.end() && ref != collector.times.end() && fast->second > 0)
      std::printf("drain of 512 frames on %s adapter(s): %.1fx faster than slot-by-slot polling\n",
                  n, ref->second / fast->second);
  }
  benchmark::Shutdown();
  return 0;
}
