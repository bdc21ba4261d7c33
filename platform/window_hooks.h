// The few places where the core writes to the window: the Device page's
// progress bar 1018 and text 1083, the scan dialog's bar and its end, and
// the Network page's station list. The Qt window implements them; tests
// install a recording fake. Without a window every hook does nothing and
// the pages count as not existing.
#pragma once

#include <cstdint>

namespace lc {

// A bar colour: red | green << 8 | blue << 16, or kClrDefault for the
// style's own colour.
using Colour = uint32_t;
inline constexpr Colour kClrDefault = 0xFF000000u;
constexpr Colour rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Colour>(r) | static_cast<Colour>(g) << 8 | static_cast<Colour>(b) << 16;
}

class WindowHooks {
 public:
  virtual ~WindowHooks() = default;
  // Device page (devicePage non-null once it exists).
  virtual bool devicePageExists() { return false; }
  virtual void stepDeviceProgress() {}  // one step of bar 1018
  virtual void setDeviceProgress(int position) { (void)position; }
  virtual void setDeviceBarColour(Colour colour) { (void)colour; }
  virtual void setDeviceText(const char* text) { (void)text; }  // static 1083
  // Scan dialog (scanDialog non-null while it is open).
  virtual bool scanDialogOpen() { return false; }
  virtual void stepScanProgress() {}  // one step of the dialog's bar 1018
  virtual void endScanDialog(int result) { (void)result; }
  // Network page: rebuilds its list from the current station table; does
  // nothing while the page does not exist.
  virtual void refreshStationList() {}
};

// The program-wide hooks; a do-nothing set until the window installs its own.
WindowHooks& windowHooks();
void setWindowHooks(WindowHooks* hooks);

}  // namespace lc
