// The Device page (template 115): brings the program to life when it is
// created (start-up, monitor timer, first analysis), lists the local
// powerline devices behind the PC's adapters, lets the user pick the one to
// work with (currentAdapter) and shows the link quality.
#pragma once

#include <cstdint>

#include "link/adapters.h"
#include "ui/window.h"

class QLabel;
class QLineEdit;

namespace lc {

// Row k of the device list shows adapter rowAdapter[k].
extern int32_t rowAdapter[kMaxAdapters];
// Names of the device kinds 0-4.
extern const char* const deviceKindName[5];

inline constexpr char kAnalyzingText[] = "Analyzing your powerline network, please wait....";
inline constexpr char kScanningAdaptersText[] =
    "Scanning for powerline network adapters, please wait....";

class DevicePage final : public Page {
 public:
  explicit DevicePage(QWidget* parent);
  ~DevicePage() override;

  void initDialog() override;
  void connectDevice();   // button 1067
  void refreshDevices();  // button 1068

  ListView* deviceList() const { return list_; }
  ProgressBar* bar() const { return bar_; }
  QLabel* statusText() const { return text_; }
  QLineEdit* stateField() const { return state_; }

 private:
  void resetProgress();
  void startUpFailure();

  ListView* list_;
  ProgressBar* bar_;
  QLabel* text_;
  QLineEdit* state_;
};

// Rebuilds the device list and the state field; nothing while the page
// does not exist.
void fillDeviceList();
// The first adapter with a local device, or 0.
int firstAdapterWithDevice();

}  // namespace lc
