// plc.log: a short log, for people, of device configuration blocks that
// look wrong (blank blocks, and read-backs after a key was written that do
// not match). The program reads it back only to trim it.
//
// Format: text, every line ending in '\n'; one record = two lines:
//   1. the local time in the classic asctime layout, 24 characters:
//      "Www Mmm dd hh:mm:ss yyyy" (English names, day with a leading zero);
//   2. a 10-character tag, for kind 2 "Retry=" and the attempt number, then
//      the 50 ConfigBlock bytes each as " %.2x"; the sixteen key bytes (block
//      bytes 6-13 and 15-22) are written as " xx" and never in the clear.
//      Kind 0 "**EEPROM**" and 1 "** RAM  **" (blank block from block
//      source 1 or 2) give 160 characters; kind 2 "**SETNEK**" (read-back
//      mismatch) 167 with a one-digit attempt.
// Trimming: the old file is read in pieces of at most 199 characters (a
// longer line gives several pieces, each counting as a line), at most 50
// pieces. With fewer than 20 pieces all are kept; otherwise only the third
// to twentieth. The kept pieces, unchanged, then the new record are written
// over the file, so a file the program alone wrote holds at most ten
// records, the newest last.
//
// Owns: plc.log. Calls: the safe file replacement (store/safe_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace lc {

inline constexpr const char* kLogFile = "plc.log";  // in the working directory
inline constexpr size_t kLogFrameBytes = 68;        // a ConfigBlockMsg reply up to its block's end

// Adds one record of `kind` (0, 1 or 2; other values write nothing) for the
// ConfigBlockMsg reply `frame`, whose block is frame bytes 18 to 67; a
// shorter frame reads as zero-padded. `retry` is written for kind 2 only.
// Failures to write go to standard error; the caller is never told.
void appendLogRecord(int kind, int retry, const uint8_t* frame, size_t length = kLogFrameBytes);

// The time-stamp line's text for `t`, without the newline.
std::string formatLogTime(const std::tm& t);

}  // namespace lc
