// appendLogRecord over an arbitrary existing plc.log: the new file must be
// the old file's kept pieces, unchanged, then the two new lines, and never
// longer than the trimming rule allows.
//
// Input layout: byte 0 the kind (modulo 3), byte 1 the attempt number
// (modulo 3), then up to 68 bytes of the ConfigBlockMsg reply (a shorter
// reply reads as zero-padded), then the old plc.log.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "store/diagnostic_log.h"

namespace lc::fuzz {
namespace {

constexpr size_t kPieceMax = 199;
constexpr size_t kLineStore = 50;
constexpr size_t kTrimFrom = 20;

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The old file as the log reads it: newline-ended lines, cut into pieces of
// at most 199 characters, at most 50 pieces.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (out.size() == kLineStore) break;
    piece += c;
    if (c == '\n' || piece.size() == kPieceMax) {
      out.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty() && out.size() < kLineStore) out.push_back(piece);
  return out;
}

bool isTimeLine(const std::string& s) {
  // "Www Mmm dd hh:mm:ss yyyy"
  if (s.size() != 24) return false;
  for (size_t i : {3u, 7u, 10u, 19u})
    if (s[i] != ' ') return false;
  return s[13] == ':' && s[16] == ':' && std::isdigit(static_cast<unsigned char>(s[20]));
}

std::string expectedRecordLine(int kind, int retry, const uint8_t* reply, size_t length) {
  static const char* const kTags[] = {"**EEPROM**", "** RAM  **", "**SETNEK**"};
  std::string line = kTags[kind];
  if (kind == 2) line += "Retry=" + std::to_string(retry);
  for (size_t i = 0; i < 50; ++i) {
    const bool key = (i >= 6 && i <= 13) || (i >= 15 && i <= 22);
    char hex[8];
    std::snprintf(hex, sizeof hex, " %.2x", 18 + i < length ? reply[18 + i] : 0u);
    line += key ? " xx" : hex;
  }
  return line;
}

}  // namespace
}  // namespace lc::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lc;
  using namespace lc::fuzz;
  static const bool entered = (enterScratchDirectory(), true);
  (void)entered;

  Input in(data, size);
  const int kind = in.byte() % 3;
  const int retry = in.byte() % 3;
  size_t replyLength = 0;
  const uint8_t* reply = in.take(kLogFrameBytes, replyLength);
  size_t oldLength = 0;
  const uint8_t* old = in.take(in.left(), oldLength);
  const std::string before(reinterpret_cast<const char*>(old), oldLength);
  {
    std::ofstream out(kLogFile, std::ios::binary | std::ios::trunc);
    out.write(before.data(), static_cast<std::streamsize>(before.size()));
  }

  appendLogRecord(kind, retry, reply, replyLength);

  const std::string after = readAll(kLogFile);
  const std::vector<std::string> old_pieces = pieces(before);
  const size_t first = old_pieces.size() < kTrimFrom ? 0 : 2;
  const size_t end = old_pieces.size() < kTrimFrom ? old_pieces.size() : kTrimFrom;
  std::string kept;
  for (size_t i = first; i < end; ++i) kept += old_pieces[i];
  check(end - first <= kTrimFrom - 1, "more old lines kept than the trimming allows");

  // Kept pieces first, byte for byte.
  check(after.compare(0, kept.size(), kept) == 0, "kept old lines changed or missing");
  std::string tail = after.substr(std::min(kept.size(), after.size()));
  // A kept part that stops inside a line is ended before the new record.
  if (!kept.empty() && kept.back() != '\n') {
    check(!tail.empty() && tail[0] == '\n', "new record does not start on its own line");
    tail.erase(0, 1);
  }
  // Then exactly two lines: the time stamp and the record.
  const size_t firstEnd = tail.find('\n');
  check(firstEnd != std::string::npos, "time-stamp line missing");
  check(isTimeLine(tail.substr(0, firstEnd)), "time-stamp line malformed");
  const std::string record = tail.substr(firstEnd + 1);
  check(record == expectedRecordLine(kind, retry, reply, replyLength) + "\n",
        "record line differs");

  struct stat st;
  check(::stat(kLogFile, &st) == 0 && (st.st_mode & 0777) == 0600, "plc.log is not mode 0600");
  check(strayEntries() == 0, "a temporary file was left behind");
  return 0;
}
