/*
 * Finds the settings file and reads the default network password from it. settingsPath prefers an
 * absolute XDG_CONFIG_HOME, then an absolute HOME, then the home directory from the password
 * database, and returns an empty path when none is found. defaultNetworkPassword reads the file
 * again on every call, keeps the last line that sets the key, and falls back to the built-in value
 * when the key is absent or its value fails validation.
 */
#include "store/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace lc {
namespace {

constexpr const char* kPasswordKey = "default-network-password";
// A longer line is skipped as a whole, even if it sets the password key.
constexpr size_t kMaxSettingsLine = 4096;  // longer lines are not settings of ours

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool isValidPassword(const std::string& value) {
  if (value.size() < 4 || value.size() > 24) return false;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned cast makes bytes above 0x7F count as large values, so they are rejected rather
    // than passing as negative chars; 0x7F itself is accepted.
    if (byte < 0x20 || byte > 0x7F) return false;
  }
  return true;
}

}  // namespace

std::string settingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Relative values are to be ignored, so a working directory never decides
  // which settings apply.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr) return {};
    base = std::string(home) + "/.config";
  }
  return base + "/linkconf/settings";
}

std::string defaultNetworkPassword() {
  const std::string path = settingsPath();
  std::string value;
  bool found = false;
  if (!path.empty()) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
      if (line.size() > kMaxSettingsLine) continue;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string trimmed = trim(line);
      if (trimmed.empty() || trimmed[0] == '#') continue;
      // The split is done on the untrimmed line, so blanks after '=' stay in the value:
      // "default-network-password = abcd" yields " abcd", five characters and valid.
      const size_t eq = line.find('=');
      if (eq == std::string::npos || trim(line.substr(0, eq)) != kPasswordKey) continue;
      value = line.substr(eq + 1);
      // The loop does not stop here, so a later line for the key overrides this one.
      found = true;
    }
  }
  if (!found) return kBuiltInNetworkPassword;
  // Only the last value is checked, so an invalid last line falls back to the built-in value even
  // if an earlier line was valid.
  if (!isValidPassword(value)) {
    std::fprintf(stderr,
                 "linkconf: %s: %s must be 4 to 24 characters from 0x20 to 0x7F; using the "
                 "built-in default\n",
                 path.c_str(), kPasswordKey);
    return kBuiltInNetworkPassword;
  }
  return value;
}

}  // namespace lc
