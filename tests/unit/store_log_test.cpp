// plc.log: the record lines, the masked key bytes, and the trimming rule on
// files the program wrote and on files edited or damaged by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "store/diagnostic_log.h"
#include "store_fixtures.h"

namespace lc::test {
namespace {

// A ConfigBlockMsg reply whose block bytes are 0x00..0x31, as received.
std::vector<uint8_t> replyFrame() {
  // Block byte i sits at frame offset 18 + i, so the 50 block bytes fill offsets 18 to 67; the
  // header bytes at 15 to 17 are set to what the log code reads as a config block reply.
  std::vector<uint8_t> f(70, 0);
  f[15] = 0x19;
  f[16] = 0x33;
  f[17] = 1;
  for (size_t i = 0; i < 50; ++i) f[18 + i] = static_cast<uint8_t>(i);
  return f;
}

// Splits text into lines that keep their newline, so a missing final newline shows up as a last
// piece without one: "a\nb" gives {"a\n", "b"}, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

std::string numbered(int from, int to) {
  std::string s;
  for (int k = from; k <= to; ++k) s += "line " + std::to_string(k) + "\n";
  return s;
}

// regex_match needs the whole line to fit, including the trailing newline, so a time line with
// extra text or no newline fails.
bool isTimeLine(const std::string& line) {
  static const std::regex layout(
      "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
  return std::regex_match(line, layout);
}

using LogTest = StoreTest;

// On a new log a record is a time line and then a tagged line: 10 characters of tag plus 3 per
// block byte ("xx" for bytes 6-13 and 15-22, lowercase hex otherwise) plus the newline, 161
// characters.
TEST_F(LogTest, FirstRecordIsTwoLines) {
  const std::vector<uint8_t> frame = replyFrame();
  appendLogRecord(0, 0, frame.data(), frame.size());
  const std::vector<std::string> l = lines(readText("plc.log"));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_TRUE(isTimeLine(l[0])) << l[0];
  EXPECT_EQ(l[1],
            "**EEPROM** 00 01 02 03 04 05 xx xx xx xx xx xx xx xx 0e xx xx xx xx xx xx xx xx 17 "
            "18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f 30 31\n");
}

// Lengths follow from 3 characters per byte: 10 + 150 + 1 = 161 for the 10-character tags, 17 +
// 150 + 1 = 168 for "**SETNEK**Retry=n".
TEST_F(LogTest, TagsAttemptsAndMaskedKeys) {
  struct Case {
    int kind, retry;
    const char* prefix;
    size_t length;  // with the newline
  } cases[] = {
      {0, 0, "**EEPROM**", 161},
      {1, 0, "** RAM  **", 161},
      {2, 0, "**SETNEK**Retry=0", 168},
      {2, 2, "**SETNEK**Retry=2", 168},
  };
  // Key values that would be easy to miss: zero, all ones, a line end,
  // and the value of their unmasked neighbours.
  const uint8_t keyValues[] = {0x00, 0xFF, 0x0A, 0x05};
  for (const Case& c : cases)
    for (uint8_t key : keyValues) {
      std::filesystem::remove("plc.log");
      std::vector<uint8_t> frame = replyFrame();
      // Offsets 18 + 6 to 18 + 22, skipping 18 + 14, are exactly the masked positions, so the key
      // value must never show through.
      for (size_t i = 6; i <= 22; ++i)
        if (i != 14) frame[18 + i] = key;
      appendLogRecord(c.kind, c.retry, frame.data(), frame.size());
      const std::string line = lines(readText("plc.log")).at(1);
      ASSERT_EQ(line.size(), c.length) << c.prefix;
      ASSERT_EQ(line.rfind(c.prefix, 0), 0u) << line;
      const std::string bytes = line.substr(std::strlen(c.prefix));
      for (size_t i = 0; i < 50; ++i) {
        char expect[4];
        // "%.2x" gives two lowercase digits; the buffer of 4 holds the blank, the two digits and
        // the terminator.
        std::snprintf(expect, sizeof expect, " %.2x", static_cast<unsigned>(frame[18 + i]));
        const bool isKey = (i >= 6 && i <= 13) || (i >= 15 && i <= 22);
        EXPECT_EQ(bytes.substr(3 * i, 3), isKey ? " xx" : expect) << c.prefix << " byte " << i;
      }
    }
}

TEST_F(LogTest, ShortFrameReadsAsZeroPadded) {
  // A 20-byte frame reaches only offsets 18 and 19; every block byte past it must print as 00.
  const std::vector<uint8_t> frame(20, 0x77);  // block bytes 0 and 1 only
  appendLogRecord(1, 0, frame.data(), frame.size());
  const std::string line = lines(readText("plc.log")).at(1);
  // 22 characters are the 10-character tag and the first four bytes at 3 characters each.
  EXPECT_EQ(line.substr(0, 22), "** RAM  ** 77 77 00 00");
}

TEST_F(LogTest, OldLinesKeptOrTrimmed) {
  const std::string a450(450, 'a'), a300(300, 'b');
  struct Case {
    const char* name;
    const char* old;  // nullptr: no file
    std::string oldText;
    std::string kept;
  } cases[] = {
      {"no file", nullptr, "", ""},
      {"ten records", "", numbered(1, 20), numbered(3, 20)},
      {"hand-edited to 30 lines", "", numbered(1, 30), numbered(3, 20)},
      {"19 lines stay whole", "", numbered(1, 19), numbered(1, 19)},
      {"more lines than the store holds", "", numbered(1, 60), numbered(3, 20)},
      // 450 characters are pieces of 199, 199 and 52 + newline: 21 pieces.
      {"long line, only its end survives", "", a450 + "\n" + numbered(1, 18),
       std::string(52, 'a') + "\n" + numbered(1, 17)},
      // The twentieth piece is the first 199 characters of the long line.
      {"long line cut by the trimming", "", numbered(1, 19) + a300 + "\n",
       numbered(3, 19) + std::string(199, 'b') + "\n"},
      // 199 characters and their newline are two pieces: 20 in all, trimmed.
      {"line of 199 characters", "", std::string(199, 'c') + "\n" + numbered(1, 18),
       numbered(1, 18)},
      {"no newline at the end, binary bytes", "", std::string("ab\0\xff\x01z", 6),
       std::string("ab\0\xff\x01z\n", 7)},
  };
  const std::vector<uint8_t> frame = replyFrame();
  for (const Case& c : cases) {
    std::filesystem::remove("plc.log");
    // An empty oldText still creates the file, unlike the "no file" case.
    if (c.old != nullptr) writeText("plc.log", c.oldText);
    appendLogRecord(2, 1, frame.data(), frame.size());
    const std::string text = readText("plc.log");
    ASSERT_GE(text.size(), c.kept.size()) << c.name;
    EXPECT_EQ(text.substr(0, c.kept.size()), c.kept) << c.name;
    // Whatever follows the kept text must be exactly the new two-line record.
    const std::vector<std::string> added = lines(text.substr(c.kept.size()));
    ASSERT_EQ(added.size(), 2u) << c.name;
    EXPECT_TRUE(isTimeLine(added[0])) << c.name << ": " << added[0];
    EXPECT_EQ(added[1].rfind("**SETNEK**Retry=1 00", 0), 0u) << c.name;
  }
}

TEST_F(LogTest, NineteenLinesGrowToTwentyOneThenTrimToTwenty) {
  writeText("plc.log", numbered(1, 19));
  const std::vector<uint8_t> frame = replyFrame();
  appendLogRecord(0, 0, frame.data(), frame.size());
  EXPECT_EQ(lines(readText("plc.log")).size(), 21u);
  appendLogRecord(0, 0, frame.data(), frame.size());
  const std::vector<std::string> l = lines(readText("plc.log"));
  ASSERT_EQ(l.size(), 20u);
  EXPECT_EQ(l[0], "line 3\n");
}

TEST_F(LogTest, ElevenRecordsKeepTheNewestTen) {
  const std::vector<uint8_t> frame = replyFrame();
  for (int k = 0; k < 14; ++k) {
    appendLogRecord(2, k, frame.data(), frame.size());
    const std::vector<std::string> l = lines(readText("plc.log"));
    // Each record adds 2 lines; from the eleventh record the old 20 lines drop to 18 before the 2
    // are added, so the count holds at 20.
    ASSERT_EQ(l.size(), static_cast<size_t>(std::min(2 * (k + 1), 20))) << "record " << k;
    // Records oldest first, the new one last.
    const int oldest = std::max(0, k - 9);
    for (size_t r = 0; r < l.size() / 2; ++r) {
      EXPECT_TRUE(isTimeLine(l[2 * r])) << l[2 * r];
      const std::string tag =
          "**SETNEK**Retry=" + std::to_string(oldest + static_cast<int>(r)) + " ";
      EXPECT_EQ(l[2 * r + 1].rfind(tag, 0), 0u) << "record " << k << ": " << l[2 * r + 1];
    }
  }
}

TEST_F(LogTest, FailedWriteKeepsTheOldLog) {
  writeText("plc.log", numbered(1, 4));
  // The fault makes the rewrite fail; the old text must come back byte for byte, and
  // workingEntries shows that no other file was left next to it.
  fileFaults().writeLimit = 100;
  const std::vector<uint8_t> frame = replyFrame();
  appendLogRecord(0, 0, frame.data(), frame.size());
  EXPECT_EQ(readText("plc.log"), numbered(1, 4));
  EXPECT_EQ(workingEntries(), std::vector<std::string>{"plc.log"});
}

TEST_F(LogTest, TimeLineLayout) {
  struct Case {
    int sec, min, hour, mday, mon, year, wday;
    const char* text;
  } cases[] = {
      {9, 5, 7, 1, 8, 124, 0, "Sun Sep 01 07:05:09 2024"},
      {59, 59, 23, 31, 11, 99, 5, "Fri Dec 31 23:59:59 1999"},
  };
  for (const Case& c : cases) {
    // tm_mon counts from 0 (8 is September), tm_year from 1900 (124 is 2024) and tm_wday from
    // Sunday as 0; the day is printed with a leading zero and no newline is added.
    std::tm t{};
    t.tm_sec = c.sec, t.tm_min = c.min, t.tm_hour = c.hour, t.tm_mday = c.mday;
    t.tm_mon = c.mon, t.tm_year = c.year, t.tm_wday = c.wday;
    EXPECT_EQ(formatLogTime(t), c.text);
  }
}

}  // namespace
}  // namespace lc::test
