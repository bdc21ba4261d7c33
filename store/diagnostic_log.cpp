#include "store/diagnostic_log.h"

#include <cstdio>
#include <vector>

#include "store/safe_file.h"

namespace lc {
namespace {

constexpr size_t kPieceMax = 199;      // characters one read takes
constexpr size_t kLineStore = 50;      // pieces held from the old file
constexpr size_t kKeepThreshold = 20;  // from this many pieces on, the file is trimmed
constexpr size_t kBlockOffset = 18;
constexpr size_t kBlockBytes = 50;

bool isKeyByte(size_t i) {
  return (i >= 6 && i <= 13) || (i >= 15 && i <= 22);
}

// The old file as pieces, each exactly the bytes it covers (NULs and all),
// so writing the kept pieces back reproduces them.
std::vector<std::string> readPieces() {
  std::vector<std::string> pieces;
  std::FILE* f = std::fopen(kLogFile, "rbe");
  if (f == nullptr) return pieces;
  std::string piece;
  int c;
  while (pieces.size() < kLineStore && (c = std::getc(f)) != EOF) {
    piece.push_back(static_cast<char>(c));
    if (c == '\n' || piece.size() == kPieceMax) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty() && pieces.size() < kLineStore) pieces.push_back(std::move(piece));
  std::fclose(f);
  return pieces;
}

std::string recordLine(int kind, int retry, const uint8_t* frame, size_t length) {
  static constexpr const char* kTags[] = {"**EEPROM**", "** RAM  **", "**SETNEK**"};
  std::string line = kTags[kind];
  if (kind == 2) line += "Retry=" + std::to_string(retry);
  for (size_t i = 0; i < kBlockBytes; ++i) {
    if (isKeyByte(i)) {
      line += " xx";
      continue;
    }
    const size_t at = kBlockOffset + i;
    const unsigned byte = frame != nullptr && at < length ? frame[at] : 0u;
    char hex[4];
    std::snprintf(hex, sizeof hex, " %.2x", byte);
    line += hex;
  }
  line += '\n';
  return line;
}

}  // namespace

std::string formatLogTime(const std::tm& t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Names are fixed English, whatever locale the window set.
  const char* day = t.tm_wday >= 0 && t.tm_wday < 7 ? kDays[t.tm_wday] : "???";
  const char* month = t.tm_mon >= 0 && t.tm_mon < 12 ? kMonths[t.tm_mon] : "???";
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %.2d %.2d:%.2d:%.2d %d", day, month, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec, t.tm_year + 1900);
  return text;
}

void appendLogRecord(int kind, int retry, const uint8_t* frame, size_t length) {
  if (kind < 0 || kind > 2) return;
  const std::vector<std::string> pieces = readPieces();

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);

  const size_t first = pieces.size() < kKeepThreshold ? 0 : 2;
  const size_t end = pieces.size() < kKeepThreshold ? pieces.size() : kKeepThreshold;
  std::string text;
  for (size_t i = first; i < end; ++i) text += pieces[i];
  // A damaged file whose kept part stops inside a line (no newline at its
  // end, or a long line cut by the trimming) still gets the new record on
  // lines of its own.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += formatLogTime(local) + '\n';
  text += recordLine(kind, retry, frame, length);

  std::string error;
  if (!replaceFile(kLogFile, text.data(), text.size(), error))
    std::fprintf(stderr, "linkconf: %s\n", error.c_str());
}

}  // namespace lc
