/*
 * Holds the control tables of the five sheet pages and the scan dialog, each in template order,
 * and binds every table to its template number, caption and size in dialog units.
 */
#include "ui/templates.h"

namespace lc {

namespace {

using K = ControlKind;

// Device page: list 1061 allows one selection at a time, bar 1018 and text 1083 are what the
// window hooks drive, and read-only box 1012 sits beside the "State:" label.
constexpr ControlTemplate kDeviceControls[] = {
    {K::ListView, "1061", nullptr, 59, 87, 169, 58, kSingleSelection},
    {K::PushButton, "1067", "Connect", 181, 157, 50, 14, kStyleNone},
    {K::StaticText, nullptr,
     "The powerline devices connected to your PC are shown below.  You can select a desired "
     "local device from the list when your PC connected more than two devices, and click the "
     "'Connect' button to access your network.",
     27, 51, 241, 28, kStyleNone},
    {K::ProgressBar, "1018", nullptr, 40, 188, 215, 6, kStyleNone},
    {K::StaticText, "1083", "", 40, 177, 182, 8, kStyleNone},
    {K::EditBox, "1012", "", 45, 20, 228, 14, kReadOnly},
    {K::StaticText, nullptr, "State:", 22, 22, 20, 8, kStyleNone},
    {K::PushButton, "1068", "Refresh", 125, 157, 50, 14, kStyleNone},
};

// Network page: its list reuses id 1061 from the Device page but sorts descending, so an id names
// a control only together with its template.
constexpr ControlTemplate kNetworkControls[] = {
    {K::StaticText, nullptr, "The following devices are located on your powerline network.", 80, 10,
     134, 20, kStyleNone},
    {K::ListView, "1061", nullptr, 80, 37, 135, 144, kSortDescending},
    {K::PushButton, "1062", "Scan Powerline Network", 99, 186, 97, 14, kStyleNone},
};

// Security page: box 1028, Set Local 1080 and Restore Default 1062 all lie inside the "Network
// Password" frame, which is listed among them, so template order does not follow nesting.
constexpr ControlTemplate kSecurityControls[] = {
    {K::StaticText, nullptr,
     "Note that you will need to setup each device on your powerline network with the same "
     "Network Password. ",
     63, 47, 169, 18, kStyleNone},
    {K::EditBox, "1028", "", 95, 111, 106, 14, kStyleNone},
    {K::GroupBox, nullptr, "Network Password", 77, 90, 140, 82, kStyleNone},
    {K::StaticText, nullptr,
     "Enter your own private password in the Network Password box below. Press the Set Local "
     "button to set the local device password.",
     63, 17, 169, 27, kStyleNone},
    {K::PushButton, "1062", "Restore Default", 145, 145, 55, 14, kStyleNone},
    {K::PushButton, "1080", "Set Local", 95, 145, 39, 14, kStyleNone},
};

// Advanced page: box 1030 lies in the Network Password frame, box 1013 and Add 1082 in the Device
// Password frame, list 1019 in Remote Passwords with Set All and Remove below it; the page is 290
// by 226, unlike the others.
constexpr ControlTemplate kAdvancedControls[] = {
    {K::PushButton, "1082", "Add", 200, 124, 40, 14, kStyleNone},
    {K::EditBox, "1030", "", 170, 51, 102, 14, kStyleNone},
    {K::EditBox, "1013", "", 170, 103, 102, 14, kStyleNone},
    {K::ListView, "1019", nullptr, 15, 43, 126, 139, kStyleNone},
    {K::GroupBox, nullptr, "Remote Passwords", 7, 27, 143, 164, kStyleNone},
    {K::PushButton, "1080", "Set All", 19, 198, 50, 14, kStyleNone},
    {K::PushButton, "1081", "Remove", 85, 198, 50, 14, kStyleNone},
    {K::GroupBox, nullptr, "Device Password", 161, 88, 126, 58, kStyleNone},
    {K::GroupBox, nullptr, "Network Password", 161, 38, 126, 42, kStyleNone},
};

// About page: static text only, with the version string fixed here.
constexpr ControlTemplate kAboutControls[] = {
    {K::GroupBox, nullptr, "Version", 49, 82, 192, 40, kStyleNone},
    {K::StaticText, nullptr, "Version:", 58, 101, 33, 11, kStyleNone},
    {K::StaticText, nullptr, "v.3.0.9.3", 94, 101, 33, 8, kStyleNone},
    {K::StaticText, nullptr, kRightsNotice, 49, 53, 231, 8, kStyleNone},
    {K::StaticText, nullptr, "Lumora", 49, 66, 165, 8, kStyleNone},
};

// Scan dialog: its bar reuses id 1018 from the Device page and is stepped through the scan dialog
// hook.
constexpr ControlTemplate kScanControls[] = {
    {K::ProgressBar, "1018", nullptr, 16, 47, 157, 11, kStyleNone},
    {K::StaticText, nullptr, "Scanning your powerline network, please wait...", 16, 37, 154, 8,
     kStyleNone},
};

}  // namespace

// Declared in templates.h, which is how kAboutControls above can already point at it.
const char kRightsNotice[] = "Copyright (C) The Lumora developers. All rights reserved.";

// Each template: number, caption, width and height in dialog units, then its control table.
const DialogTemplate kDevicePageTemplate{115, "Device", 295, 220, kDeviceControls};
const DialogTemplate kNetworkPageTemplate{114, "Network", 295, 220, kNetworkControls};
const DialogTemplate kSecurityPageTemplate{109, "Security", 295, 220, kSecurityControls};
const DialogTemplate kAdvancedPageTemplate{113, "Advanced", 290, 226, kAdvancedControls};
const DialogTemplate kAboutPageTemplate{110, "About", 295, 220, kAboutControls};
const DialogTemplate kScanDialogTemplate{154, "Powerline Network Scan", 186, 95, kScanControls};

}  // namespace lc
