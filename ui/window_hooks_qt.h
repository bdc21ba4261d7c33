// The window hooks on the Qt window: what the monitor writes to the Device
// page's bar 1018 and text 1083, the scan dialog's bar and its end, and the
// Network page's list.
#pragma once

#include "platform/window_hooks.h"

namespace lc {

class QtWindowHooks final : public WindowHooks {
 public:
  bool devicePageExists() override;
  void stepDeviceProgress() override;
  void setDeviceProgress(int position) override;
  void setDeviceBarColour(Colour colour) override;
  void setDeviceText(const char* text) override;
  bool scanDialogOpen() override;
  void stepScanProgress() override;
  void endScanDialog(int result) override;
  void refreshStationList() override;
};

}  // namespace lc
