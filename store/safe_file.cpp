#include "store/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace lc {
namespace {

FileFaults faults;
size_t bytesWritten = 0;  // counted against faults.writeLimit

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now and returns close's result, so a failed close is not missed.
  int reset() {
    int result = 0;
    if (fd_ >= 0) result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string reason(const std::string& path, const char* step, int err) {
  return "Could not save " + absolutePath(path) + " (" + step + "): " + std::strerror(err) + ".";
}

// write() that goes on after short writes and interruptions, and fails
// where the fault seam says so.
bool writeAll(int fd, const uint8_t* data, size_t size, int& err) {
  while (size > 0) {
    size_t chunk = size;
    if (faults.writeLimit != SIZE_MAX) {
      const size_t room = faults.writeLimit > bytesWritten ? faults.writeLimit - bytesWritten : 0;
      if (room == 0) {
        err = faults.writeError;
        return false;
      }
      chunk = std::min(chunk, room);
    }
    const ssize_t n = ::write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    bytesWritten += static_cast<size_t>(n);
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileFaults& fileFaults() {
  return faults;
}

void resetFileFaults() {
  faults = FileFaults{};
  bytesWritten = 0;
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  return std::string(cwd.data()) + "/" + path;
}

bool replaceFile(const std::string& path, const void* data, size_t size, std::string& error) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp creates the file with mode 0600 whatever the umask.
  UniqueFd fd(faults.createError != 0 ? -1 : ::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    error = reason(path, "creating a temporary file",
                   faults.createError != 0 ? faults.createError : errno);
    return false;
  }
  auto fail = [&](const char* step, int err) {
    fd.reset();
    ::unlink(temporary.c_str());
    error = reason(path, step, err);
    return false;
  };

  int err = 0;
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return fail("setting its permissions", errno);
  if (!writeAll(fd.get(), static_cast<const uint8_t*>(data), size, err))
    return fail("writing", err);
  if (faults.syncError != 0) return fail("flushing to disk", faults.syncError);
  if (::fsync(fd.get()) != 0) return fail("flushing to disk", errno);
  if (fd.reset() != 0) return fail("closing", errno);

  if (faults.beforeRename) faults.beforeRename(temporary);
  if (faults.renameError != 0) return fail("replacing the old file", faults.renameError);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("replacing the old file", errno);

  // The new content is in place; flushing the directory makes the rename
  // durable. A file system that cannot flush a directory still has the
  // file, so this step's failure is not a failed save.
  UniqueFd dir(::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  error.clear();
  return true;
}

}  // namespace lc
