#include "helper/open_client.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace lc {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

using Clock = std::chrono::steady_clock;

std::string systemText(int error) {
  char buffer[128];
  return ::strerror_r(error, buffer, sizeof buffer);
}

int remainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// A started helper process, reaped when its owner goes: given until the
// deadline to end by itself, killed after that.
class Child {
 public:
  Child(pid_t pid, Clock::time_point deadline) : pid_(pid), deadline_(deadline) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { reap(); }

  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  // How the helper ended, in words ("exited with status 3", "was killed by
  // signal 9"); waits for the end.
  std::string reap() {
    if (pid_ <= 0) return ended_;
    // A pidfd turns the wait for the end into a poll with a time limit.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      if (::poll(&p, 1, remainingMs(deadline_)) <= 0) kill();
      ::close(pidfd);
    } else {
      kill();
    }
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    pid_ = -1;
    if (got < 0)
      ended_ = "ended";  // reaped elsewhere (SIGCHLD ignored)
    else if (WIFSIGNALED(status))
      ended_ = "was killed by signal " + std::to_string(WTERMSIG(status));
    else
      ended_ = "exited with status " + std::to_string(WEXITSTATUS(status));
    return ended_;
  }

 private:
  pid_t pid_;
  Clock::time_point deadline_;
  std::string ended_;
};

HelperRun failed(HelperFailure failure, std::string why, int error = 0) {
  HelperRun run;
  run.failure = failure;
  run.error = error;
  run.why = std::move(why);
  return run;
}

// Starts `path` with `channel` as its standard input, its signals at their
// defaults and unblocked, no arguments and no environment.
int spawn(const std::string& path, int channel, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_adddup2(&actions, channel, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  char* envp[] = {nullptr};
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Reads one reply; the descriptors that came with it are owned by `fds`
// whatever the outcome. Returns false with `why` set when there is none.
bool readReply(int channel, Clock::time_point deadline, open_helper::Reply& reply,
               std::vector<OwnedFd>& fds, HelperFailure& failure, std::string& why) {
  pollfd p{channel, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, remainingMs(deadline));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    failure = HelperFailure::TimedOut;
    why = "it did not answer in time";
    return false;
  }
  uint8_t bytes[open_helper::kMaxReplySize + 1];
  iovec data{bytes, sizeof bytes};
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // A helper that ended with requests still unread leaves a reset behind,
  // reported once ahead of the answers it sent before; those still count.
  ssize_t length;
  do {
    length = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  } while (length < 0 && (errno == EINTR || errno == ECONNRESET));
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      fds.emplace_back(fd);
    }
  }
  if (length <= 0) {
    failure = HelperFailure::Ended;
    why = length == 0 ? "it ended before answering"
                      : "reading its answer failed: " + systemText(errno);
    return false;
  }
  const bool decoded = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                       open_helper::decodeReply(bytes, static_cast<size_t>(length), reply);
  // An opened socket comes alone; a refusal comes with none.
  if (!decoded || fds.size() != (reply.status == open_helper::OpenStatus::Opened ? 1u : 0u)) {
    failure = HelperFailure::Garbage;
    why = "its answer made no sense";
    return false;
  }
  return true;
}

}  // namespace

HelperRun runOpenHelper(const std::string& path, const std::vector<std::string>& names,
                        int timeoutMs) {
  if (names.size() > open_helper::kMaxRequests)
    return failed(HelperFailure::BadRequest, "too many interfaces at once");
  for (const std::string& name : names)
    if (!open_helper::validInterfaceName(name))
      return failed(HelperFailure::BadRequest, "\"" + name + "\" is not a network interface name");

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return failed(HelperFailure::NotStarted, "no socket pair: " + systemText(errno), errno);
  OwnedFd mine(pair[0]);
  OwnedFd theirs(pair[1]);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pid_t pid = -1;
  const int error = spawn(path, theirs.get(), pid);
  if (error == ENOENT || error == ENOTDIR)
    return failed(HelperFailure::Missing, "it is not installed", error);
  if (error == EACCES || error == EPERM)
    return failed(HelperFailure::NotPermitted,
                  "this user may not run it (" + systemText(error) + ")", error);
  if (error != 0)
    return failed(HelperFailure::NotStarted, "it could not be started: " + systemText(error),
                  error);
  Child child(pid, deadline);
  theirs = OwnedFd();

  // A helper that has already gone makes these sends fail; the read below
  // says so.
  for (const std::string& name : names) ::send(mine.get(), name.data(), name.size(), MSG_NOSIGNAL);
  ::shutdown(mine.get(), SHUT_WR);

  HelperRun run;
  for (size_t i = 0; i < names.size(); ++i) {
    HelperAnswer answer;
    std::vector<OwnedFd> fds;
    if (!readReply(mine.get(), deadline, answer.reply, fds, run.failure, run.why)) {
      run.answers.clear();
      if (run.failure == HelperFailure::TimedOut) child.kill();
      mine = OwnedFd();
      const std::string ended = child.reap();
      if (run.failure == HelperFailure::Ended) run.why = "it " + ended + " before answering";
      return run;
    }
    if (!fds.empty()) answer.socket = std::move(fds.front());
    run.answers.push_back(std::move(answer));
  }
  return run;
}

std::string defaultOpenHelperPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string buildTree = LINKCONF_BUILD_TREE "/";
  if (!error && self.string().rfind(buildTree, 0) == 0) return LINKCONF_OPEN_BUILD_PATH;
  return LINKCONF_OPEN_INSTALLED_PATH;
}

}  // namespace lc
