// The texts and captions of the window's message boxes.
#pragma once

namespace lc {

struct Message {
  const char* text;
  const char* caption;
};

inline constexpr Message kIncompatibleHardware{
    "Your Powerline hardware is not compatible with the Lumora.\nPlease check your user's manual "
    "for a list of compatable hardware.",
    "Invalid Configuration"};
// The real program could not open any adapter for want of the privilege to
// send raw frames; the driver's explanation of what to do follows the text.
inline constexpr Message kNoAdapterAccess{
    "linkconf may not send and receive raw network frames on this PC, so it cannot look for "
    "powerline devices.",
    "Network Access Needed"};
inline constexpr Message kInvalidNetworkPassword{
    "The Network Password Entered is Invalid.\nPlease Enter a Valid Network Password",
    "Invalid Password Entry"};
inline constexpr Message kInvalidDevicePassword{
    "The Device Password Entered is Invalid.\nPlease Enter a Valid Device Password",
    "Invalid Password Entry"};
inline constexpr Message kDuplicateDevicePassword{
    "The Device Password Entered has already been added.\nPlease Enter Another Device Password",
    "Duplicate Password Entry"};
inline constexpr Message kNoDeviceAnswered{
    "A Device With The Entered Password Was Not Detected. \nPlease Verify The Password and Check "
    "The Connection To Your Device.",
    "No Response From Device"};
// The table holds 32 device passwords; Add refuses a 33rd before it talks
// to any device.
inline constexpr Message kDevicePasswordsFull{
    "All 32 Device Passwords are in use.\nPlease Remove a Device Password before adding "
    "another one.",
    "Device Password List Full"};
inline constexpr Message kNoTemporaryKey{
    "The system could not supply a random key for the device search.\nPlease try again.",
    "Device Search Failed"};
inline constexpr Message kSaveFailed{
    "The settings could not be saved to the file wizard.data.\nThey are kept until the program "
    "ends and are saved again with the next change.",
    "Settings Not Saved"};

}  // namespace lc
