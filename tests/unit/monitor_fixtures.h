// The monitor and the key transactions on the virtual clock, against an
// emulated powerline network: the 100 ms tick and the 10 s time-out run on
// VirtualTimers, the window is a recording fake, plc.log lands in a
// scratch directory, and every frame the program sends is logged with the
// virtual time it went out.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "monitor/monitor.h"
#include "platform/timers.h"
#include "protocol/frames.h"
#include "protocol/transactions.h"
#include "recording_window.h"
#include "sim/emu_wire.h"
#include "sim/network.h"
#include "store/config.h"
#include "store_fixtures.h"

namespace lc::test {

// Passes every sent frame on to the emulated network, noting when it went.
class TimedWire final : public EmuWire {
 public:
  struct Sent {
    uint32_t at;  // ms since the fixture's origin
    size_t adapter;
    Frame frame;
  };
  TimedWire(EmuWire& inner, VirtualClock& clock) : inner_(inner), clock_(clock) {}
  void onFrameSent(size_t adapter, const uint8_t* frame, size_t length) override {
    log.push_back({clock_.peek() - origin, adapter, Frame(frame, frame + length)});
    inner_.onFrameSent(adapter, frame, length);
  }
  std::vector<Sent> log;
  uint32_t origin = 0;

 private:
  EmuWire& inner_;
  VirtualClock& clock_;
};

class MonitorTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    scratch_.emplace();
    resetMonitorState();
    resetTransactionState();
    setTimerService(&timers_);
    setWindowHooks(&window_);
    emulated_ = std::make_unique<sim::EmulatedWire>(network_, driver_);
    timed_ = std::make_unique<TimedWire>(*emulated_, clock_);
    driver_.setWire(timed_.get());
  }
  void TearDown() override {
    timed_.reset();
    emulated_.reset();
    setWindowHooks(nullptr);
    setTimerService(nullptr);
    resetMonitorState();
    resetTransactionState();
    LinkTest::TearDown();
    scratch_.reset();
  }

  // Opens the topology's adapters with what discovery would have learned
  // about their local devices, makes adapter 0 current and sets the time
  // origin of the send log.
  void bringUp(const sim::Topology& topology, int configBlockValid = 1) {
    sim::addAdapters(topology, driver_);
    network_ = sim::Network(topology);
    ASSERT_EQ(openAdapters(), 1);
    for (size_t i = 0; i < topology.adapters.size(); ++i) {
      configRecords[i].hostMac = adapterSlots[i].hostMac;
      if (!topology.adapters[i].localDevice) continue;
      AdapterSlot& slot = adapterSlots[i];
      slot.localDevicePresent = 1;
      slot.localDeviceKind = topology.adapters[i].localDevice->kind;
      slot.localDeviceMac = topology.adapters[i].localDevice->mac;
      slot.configBlockValid = configBlockValid;
    }
    currentAdapter = 0;
    timed_->origin = clock_.peek();
  }
  // The Device page's start: the tick timer, then the first analysis.
  void startMonitor() {
    timers_.startTimer(100, true, monitorTick);
    startAnalysis();
    progressAnimating = 1;
  }
  uint32_t now() { return clock_.peek() - timed_->origin; }
  // Runs the timers until `ms` after the origin.
  void runUntil(uint32_t ms) {
    if (ms > now()) timers_.advance(ms - now());
  }

  const sim::Station& localDevice() { return network_.localDevice(0)->self; }
  sim::Station& station(size_t i) { return network_.stations.at(i); }
  // The mirror as the monitor would have read it from the local device.
  void mirrorLocalEeprom() {
    std::memcpy(lastConfigBlock, localDevice().eeprom.data(), kConfigBlockSize);
  }
  // The frames sent with `type` as their first entry, from `from` on.
  std::vector<TimedWire::Sent> sentOfType(uint8_t type, size_t from = 0) const {
    std::vector<TimedWire::Sent> out;
    for (size_t i = from; i < timed_->log.size(); ++i)
      if (timed_->log[i].frame[15] == type) out.push_back(timed_->log[i]);
    return out;
  }
  std::vector<MacAddress> tableMacs(int adapter = 0) const {
    std::vector<MacAddress> out;
    for (const StationEntry& s : configRecords[adapter].stations)
      if (s.inUse) out.push_back(s.mac);
    return out;
  }

  std::optional<ScratchDirectory> scratch_;
  VirtualTimers timers_{clock_};
  RecordingWindow window_;
  sim::Network network_;
  std::unique_ptr<sim::EmulatedWire> emulated_;
  std::unique_ptr<TimedWire> timed_;
};

}  // namespace lc::test
