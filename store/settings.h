// The user's settings of linkconf: a small text file of key=value lines,
// read each time a setting is needed so that an edit takes effect at the
// next use without a restart.
//
//   $XDG_CONFIG_HOME/linkconf/settings   (when XDG_CONFIG_HOME is an absolute path)
//   $HOME/.config/linkconf/settings      (otherwise)
//
// Lines are `key=value`; the key may be surrounded by blanks, the value is
// taken exactly as written up to the end of the line (a trailing carriage
// return is dropped). Blank lines and lines starting with '#' are comments;
// unknown keys are ignored; the last line for a key wins. A missing file
// means every setting has its built-in value.
//
// Keys:
//   default-network-password   the network password given to new records
//                              and restored by Restore Default; 4 to 24
//                              characters from 0x20 to 0x7F. Built-in value
//                              "TideLamp".
#pragma once

#include <string>

namespace lc {

inline constexpr const char* kBuiltInNetworkPassword = "TideLamp";

// Where the settings file is looked for (it need not exist).
std::string settingsPath();

// The default network password: the setting's value, or "TideLamp" when it
// is not set. A value that is not a valid password is ignored with a line
// on standard error.
std::string defaultNetworkPassword();

}  // namespace lc
