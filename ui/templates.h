// The dialog templates of the window: the five pages of the sheet and the
// scan dialog, with their controls in template order. Positions and sizes
// are dialog units (ui/dialog_units.h).
#pragma once

#include "ui/controls.h"

namespace lc {

extern const DialogTemplate kDevicePageTemplate;    // 115
extern const DialogTemplate kNetworkPageTemplate;   // 114
extern const DialogTemplate kSecurityPageTemplate;  // 109
extern const DialogTemplate kAdvancedPageTemplate;  // 113
extern const DialogTemplate kAboutPageTemplate;     // 110
extern const DialogTemplate kScanDialogTemplate;    // 154

// The notice of rights on the About page.
extern const char kRightsNotice[];

}  // namespace lc
