// Only one copy of linkconf runs at a time per user. The first copy holds an
// exclusive lock on a file in the user's runtime directory; a copy that
// finds the lock held ends at once. The kernel drops the lock when the
// holder ends by any means (also a crash or kill -9), so a later copy always
// starts, and no stale file or reused process id can block it.
#pragma once

#include <string>

namespace lc {

class InstanceGuard {
 public:
  enum class Result { First, AlreadyRunning, Failed };

  InstanceGuard() = default;
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Takes the lock (without waiting). Failed: the lock file could not be
  // made safely; error() says why.
  Result acquire();
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// The lock file: linkconf.lock in $XDG_RUNTIME_DIR, or, when that is unset
// or not an absolute path, in /tmp/linkconf-<uid>, a directory of the user's
// own with mode 0700. Empty (and `error` set) when no safe place exists.
std::string instanceLockPath(std::string& error);

}  // namespace lc
