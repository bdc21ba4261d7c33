#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lc {

namespace {

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A directory that only this user can use: created with mode 0700 when
// missing; refused when it is a link, belongs to someone else or is open to
// others.
bool privateDirectory(const std::string& dir, std::string& error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = systemError("cannot create " + dir);
    return false;
  }
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) {
    error = systemError("cannot examine " + dir);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
    error = dir + " is not a private directory of this user";
    return false;
  }
  return true;
}

}  // namespace

std::string instanceLockPath(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/linkconf.lock";
  const std::string dir = "/tmp/linkconf-" + std::to_string(getuid());
  if (!privateDirectory(dir, error)) return {};
  return dir + "/linkconf.lock";
}

InstanceGuard::~InstanceGuard() {
  if (fd_ >= 0) close(fd_);
}

InstanceGuard::Result InstanceGuard::acquire() {
  const std::string path = instanceLockPath(error_);
  if (path.empty()) return Result::Failed;
  // Close-on-exec, so that no program started from here holds the lock on.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = systemError("cannot open " + path);
    return Result::Failed;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Result::First;
  if (errno == EWOULDBLOCK) return Result::AlreadyRunning;
  error_ = systemError("cannot lock " + path);
  return Result::Failed;
}

}  // namespace lc
