// Takes the single-instance lock as linkconf does. Prints "running" and
// holds the lock until standard input ends when it is the first copy; exits
// 0 at once, printing nothing, when another copy holds it.
#include <cstdio>

#include "platform/single_instance.h"

int main() {
  lc::InstanceGuard guard;
  switch (guard.acquire()) {
    case lc::InstanceGuard::Result::AlreadyRunning:
      return 0;
    case lc::InstanceGuard::Result::Failed:
      std::fprintf(stderr, "%s\n", guard.error().c_str());
      return 1;
    case lc::InstanceGuard::Result::First:
      break;
  }
  std::puts("running");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
