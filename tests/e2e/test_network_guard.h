// Programs that send raw frames in the end-to-end and load tests run only
// inside the test network scripts/plc-test-net.sh made: never on the
// machine's own interfaces.
#pragma once

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace lc::test {

// True when this process runs in the namespace a test network script made
// (LINKCONF_TEST_NETNS names it; `ip netns add` mounts it at
// /run/netns/NAME and it is this process's namespace) and that namespace
// holds exactly `interfaces` besides loopback. Otherwise false, and `why`
// says what is missing.
inline bool insideTestNamespace(const std::set<std::string>& interfaces, std::string& why) {
  const char* ns = std::getenv("LINKCONF_TEST_NETNS");
  struct stat self {
  }, made{};
  std::set<std::string> names;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next)
      if ((i->ifa_flags & IFF_LOOPBACK) == 0) names.insert(i->ifa_name);
    freeifaddrs(list);
  }
  if (ns == nullptr || std::string(ns).rfind("linkconf-test-", 0) != 0 ||
      std::strchr(ns, '/') != nullptr) {
    why = "LINKCONF_TEST_NETNS does not name a test namespace";
  } else if (stat("/proc/self/ns/net", &self) != 0 ||
             stat(("/run/netns/" + std::string(ns)).c_str(), &made) != 0 ||
             self.st_ino != made.st_ino || self.st_dev != made.st_dev) {
    why = "this is not the namespace the script made";
  } else if (names != interfaces) {
    why = "the namespace does not hold exactly";
    for (const std::string& name : interfaces) why += " " + name;
  } else {
    return true;
  }
  return false;
}

// The program's side of the network plc-test-net.sh made: a0 and a1, with
// plcsim's report at hand.
inline bool insideTestNetwork(std::string& why) {
  if (!insideTestNamespace({"a0", "a1"}, why)) return false;
  if (std::getenv("PLCSIM_REPORT") != nullptr) return true;
  why = "PLCSIM_REPORT is not set";
  return false;
}

}  // namespace lc::test
