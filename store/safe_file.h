// Replacing a file so that a reader only ever sees the old content or the
// new content, never a half-written file: wizard.data (the per-adapter
// records, with passwords in the clear) and plc.log go through here.
//
// The new content goes to a temporary file beside the target (same
// directory, so the rename stays within one file system), created with mode
// 0600; it is written fully, flushed to disk, renamed over the target, and
// the directory is flushed so the rename itself survives a power cut. Any
// failure removes the temporary file and leaves the target as it was.
//
// Owns: the fault seam below. Calls: POSIX file calls only.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace lc {

// Faults injected by tests, in the manner of a device that fails on
// purpose: the program never sets them. Tests run as root in CI, where a
// read-only directory stops nothing, so failures are made here instead.
struct FileFaults {
  size_t writeLimit = SIZE_MAX;  // bytes accepted in all; later writes fail
  int writeError = ENOSPC;       // errno of those failing writes
  int createError = 0;           // non-zero: creating the temporary file fails
  int syncError = 0;             // non-zero: flushing the temporary file fails
  int renameError = 0;           // non-zero: the rename fails
  // Runs after the temporary file is complete and flushed, before the
  // rename: the moment a crash would leave both files behind.
  std::function<void(const std::string& temporaryPath)> beforeRename;
};
FileFaults& fileFaults();
void resetFileFaults();

// Replaces `path` with `size` bytes of `data`. The new file is readable
// and writable by its owner only. Returns true when the new content is in
// place; otherwise false with `error` set to a sentence naming the path and
// the system's reason, and the old file untouched.
bool replaceFile(const std::string& path, const void* data, size_t size, std::string& error);

// `path` made absolute against the working directory, for messages.
std::string absolutePath(const std::string& path);

}  // namespace lc
