// The window's side of the raw-capture helper linkconf-open: runs it, hands
// it interface names and takes back the packet sockets it opened (the
// messages are in helper/open_protocol.h).
//
// The helper is started from a fixed absolute path, with no shell, no
// arguments and an empty environment. Every way it can let the window down
// is a defined result: not installed, not permitted to run, ended or killed
// before it answered, silent past the time limit, or answering something
// that is not a reply.
#pragma once

#include <string>
#include <vector>

#include "helper/open_protocol.h"

namespace lc {

// A descriptor closed when its owner goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

enum class HelperFailure {
  None,
  BadRequest,    // a name the helper would refuse to read; it was not run
  Missing,       // nothing at the helper's path
  NotPermitted,  // the helper may not be run by this user
  NotStarted,    // starting it failed otherwise
  Ended,         // it exited or was killed before answering every name
  Garbage,       // it sent something that is not a reply
  TimedOut,      // it did not answer in time (it was killed)
};

struct HelperAnswer {
  open_helper::Reply reply;
  OwnedFd socket;  // the opened socket when reply.status is Opened
};

struct HelperRun {
  HelperFailure failure = HelperFailure::None;
  int error = 0;    // the system's error number behind Missing, NotPermitted, NotStarted
  std::string why;  // the failure in words
  std::vector<HelperAnswer> answers;  // one per name, in order, unless the run failed
};

// Runs the helper at `path` for `names` (at most kMaxRequests) and waits at
// most `timeoutMs` for its answers and its end.
HelperRun runOpenHelper(const std::string& path, const std::vector<std::string>& names,
                        int timeoutMs = 5000);

// The helper this program runs: the one installed beside the program's
// other files, or, for a program running from the build tree, the one
// built there. Both paths are fixed when the program is built.
std::string defaultOpenHelperPath();

}  // namespace lc
