// A window stand-in that records what the core wrote to it.
#pragma once

#include <string>
#include <vector>

#include "platform/window_hooks.h"

namespace lc::test {

// Implements WindowHooks by recording instead of drawing. Each step, set, end or refresh hook
// bumps a counter or stores its argument, and also appends a short name to calls so tests can
// check the order across different hooks. The two queries return devicePage and scanOpen as the
// tests set them, and they are not recorded in calls. endScanDialog clears scanOpen, so a later
// scanDialogOpen reports the dialog closed.
class RecordingWindow : public WindowHooks {
 public:
  bool devicePage = true;
  bool scanOpen = false;
  int deviceSteps = 0;
  int scanSteps = 0;
  std::vector<int> positions;
  std::vector<Colour> colours;
  std::vector<std::string> texts;
  std::vector<int> scanEnds;
  int listRefreshes = 0;
  std::vector<std::string> calls;  // every call, in order

  bool devicePageExists() override { return devicePage; }
  void stepDeviceProgress() override {
    ++deviceSteps;
    calls.push_back("stepDevice");
  }
  void setDeviceProgress(int position) override {
    positions.push_back(position);
    calls.push_back("position");
  }
  void setDeviceBarColour(Colour colour) override {
    colours.push_back(colour);
    calls.push_back("colour");
  }
  void setDeviceText(const char* text) override {
    texts.emplace_back(text);
    calls.push_back("text");
  }
  bool scanDialogOpen() override { return scanOpen; }
  void stepScanProgress() override {
    ++scanSteps;
    calls.push_back("stepScan");
  }
  void endScanDialog(int result) override {
    scanEnds.push_back(result);
    scanOpen = false;
    calls.push_back("endScan");
  }
  void refreshStationList() override {
    ++listRefreshes;
    calls.push_back("refreshList");
  }
};

}  // namespace lc::test
