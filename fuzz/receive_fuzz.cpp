// The receive path from a raw frame: the input becomes up to four frames
// arriving on two emulated adapters, which one monitor tick drains through
// pollFrame/fetchFrame/classifyFrame and hands to the station table, the
// rates and the configuration-block handler (which may write plc.log).
//
// Input layout:
//   byte 0    bit 0: configBlockValid, bit 1: localDevicePresent of the
//             current adapter; bit 2: currentAdapter (0 or 1); bit 3:
//             progressAnimating; bit 4: three stations already known
//   byte 1    secondCount at the tick (taken modulo 61), so the schedule's
//             steps run too
//   then per frame (at most four): 1 byte adapter (bit 0), 2 bytes length
//   (little-endian, cut to what the input has left), the frame bytes.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "link/adapters.h"
#include "link/transfer.h"
#include "monitor/monitor.h"
#include "platform/clock.h"
#include "platform/emu_netpkt.h"
#include "platform/timers.h"
#include "protocol/transactions.h"
#include "store/config.h"

namespace lc::fuzz {
namespace {

constexpr int kAdapters = 2;
constexpr int kMaxFrames = 4;

struct Setup {
  VirtualClock clock;
  VirtualTimers timerService{clock};
  EmuNetpkt driver;

  Setup() {
    enterScratchDirectory();
    setClock(&clock);
    setTimerService(&timerService);
    setNetpkt(&driver);
    resetLinkState();
    for (int i = 0; i < kAdapters; ++i)
      driver.addAdapter("eth" + std::to_string(i),
                        {0x02, 0, 0, 0, 0, static_cast<uint8_t>(0x0A + i)});
    if (openAdapters() != 1 || adapterCount != kAdapters) fail("adapters did not open");
  }
};

// What the previous input learned is forgotten; the open adapters and their
// posted reads stay, as they do between two ticks of the program.
void resetProgramState(uint8_t flags, uint8_t second) {
  for (int i = 0; i < kMaxAdapters; ++i) {
    AdapterSlot& slot = adapterSlots[i];
    slot.missCount = 0;
    slot.localDevicePresent = 0;
    slot.localDeviceKind = 0;
    slot.configBlockValid = 0;
    slot.localDeviceMac = {};
    std::memset(slot.configBlock, 0, sizeof slot.configBlock);
  }
  resetConfigState();
  resetTransactionState();
  currentAdapter = flags & 0x04 ? 1 : 0;
  AdapterSlot& current = adapterSlots[currentAdapter];
  current.configBlockValid = flags & 0x01;
  current.localDevicePresent = flags & 0x02 ? 1 : 0;
  current.localDeviceKind = current.localDevicePresent;
  current.localDeviceMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  if (flags & 0x10) {
    for (uint8_t s = 0; s < 3; ++s) {
      StationEntry& e = configRecords[currentAdapter].stations[s * 2];  // with a gap
      e.inUse = 1;
      e.mac = {0x02, 0, 0, 0, 0, static_cast<uint8_t>(0x21 + s)};
    }
  }
  busy = 0;
  tickCount = 0;
  secondCount = second % 61;
  progressAnimating = flags & 0x08 ? 1 : 0;
  if (analysisTimer != kNoTimer) timers().killTimer(analysisTimer);
  analysisTimer = kNoTimer;
}

}  // namespace
}  // namespace lc::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lc;
  using namespace lc::fuzz;
  static Setup setup;

  Input in(data, size);
  const uint8_t flags = in.byte();
  resetProgramState(flags, in.byte());
  for (int i = 0; i < kAdapters; ++i) setup.driver.adapter(static_cast<size_t>(i)).sent.clear();

  int frames = 0;
  while (frames < kMaxFrames && in.left() > 0) {
    const size_t adapter = in.byte() & 1;
    size_t length = 0;
    const uint8_t* frame = in.take(in.u16le(), length);
    setup.driver.receive(adapter, frame, length);
    ++frames;
  }

  monitorTick();

  // The drain took every frame that arrived, and the tick counted itself.
  uint8_t rest[kFrameCapacity];
  check(pollFrame(rest) == 0, "a frame was left in the rings after the tick");
  check(selfFrameSeen == 0, "selfFrameSeen left set after the drain");
  check(busy == 0, "busy left set by the tick");
  check(secondCount >= 0 && secondCount <= 60, "secondCount out of its range");
  check(tickCount >= 0 && tickCount <= 9, "tickCount out of its range");
  int inUse = 0;
  for (const StationEntry& e : configRecords[currentAdapter].stations) inUse += e.inUse != 0;
  check(inUse <= frames + 3, "more stations than frames could have added");
  check(strayEntries() == 0, "a temporary file was left behind");
  return 0;
}
