/*
 * Turns topology text into a Topology, one entry at a time. addFile reads the whole file and hands
 * it to addText, which names each line "PATH:N" and calls addLine until one fails. addLine splits
 * the line into words, checks the MAC address and the option names, converts the values, and
 * appends a local-device adapter or a remote station to topology_. used_ remembers every accepted
 * address with the place it came from, across files and command-line entries, so a repeated
 * address is refused with a pointer to its first use. Every refusal goes through fail, which
 * records the message in error_.
 */
#include "sim/topology_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include "protocol/keys.h"

namespace lc::sim {

namespace {

// Splits a line into words: whitespace separates them outside double
// quotes; inside quotes \" and \\ stand for " and \. A '#' at the start of a
// word ends the line. False with `error` set on an unterminated quote.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A backslash is special only before '"' or another backslash; any other backslash is kept,
      // so "a\b" gives a\b.
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else if (c == '"') {
        // Closing a quote does not end the word: device-password="Two Words" gives the single word
        // device-password=Two Words.
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\r') {
      // inWord rather than a non-empty word decides the push, so a quoted "" yields an empty word.
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    error = "unterminated quote";
    return false;
  }
  if (inWord) words.push_back(word);
  return true;
}

// Exactly 17 characters: byte i is the two hex digits at i*3, preceded by ':' at i*3-1 from the
// second byte on. Upper and lower case are both accepted; '-' separators are refused.
std::optional<MacAddress> parseMac(const std::string& text) {
  if (text.size() != 17) return std::nullopt;
  MacAddress mac{};
  for (size_t i = 0; i < 6; ++i) {
    const size_t at = i * 3;
    if (i > 0 && text[at - 1] != ':') return std::nullopt;
    unsigned value = 0;
    for (size_t d = at; d < at + 2; ++d) {
      const char c = text[d];
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
      else
        return std::nullopt;
      value = value * 16 + digit;
    }
    mac[i] = static_cast<uint8_t>(value);
  }
  return mac;
}

std::optional<unsigned long> parseNumber(const std::string& text, unsigned long max) {
  // At most ten digits, leading zeros included: "0000000005" passes, "00000000005" is refused.
  // Signs and spaces fail the digit test.
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// The program's own rule for passwords, without its line on standard output.
bool acceptablePassword(const std::string& p) {
  if (p.size() < kPasswordMin || p.size() > kPasswordMax) return false;
  for (char c : p)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7F) return false;
  return true;
}

// The options of one entry, as written.
struct Options {
  // The text after the first '=' of each word, keyed by the text before it.
  std::map<std::string, std::string> values;  // name=value
  std::set<std::string> flags;                // name alone
};

}  // namespace

// Returns false so callers can `return fail(...)`; only the latest message is kept.
bool TopologyParser::fail(const std::string& where, const std::string& reason) {
  error_ = where + ": " + reason;
  return false;
}

bool TopologyParser::addLine(const std::string& line, const std::string& where) {
  std::vector<std::string> words;
  std::string reason;
  if (!splitWords(line, words, reason)) return fail(where, reason);
  // A blank or comment-only line yields no words and is accepted without adding anything.
  if (words.empty()) return true;
  const std::string& entry = words[0];
  if (entry != "adapter" && entry != "station")
    return fail(where, "unknown entry '" + entry + "' (want 'adapter' or 'station')");
  const bool isAdapter = entry == "adapter";
  if (words.size() < 2)
    return fail(
        where, isAdapter ? "adapter needs a MAC address or 'none'" : "station needs a MAC address");

  // An adapter with a value-initialised SimAdapter and no MAC check keeps the following adapter
  // lines on their interface positions.
  if (isAdapter && words[1] == "none") {
    if (words.size() > 2) return fail(where, "an adapter with 'none' behind it takes no options");
    topology_.adapters.push_back({});
    return true;
  }
  const std::optional<MacAddress> mac = parseMac(words[1]);
  if (!mac) return fail(where, "'" + words[1] + "' is not a MAC address (want xx:xx:xx:xx:xx:xx)");
  // The low bit of the first byte marks a group address (Ethernet rule), e.g. ff:ff:ff:ff:ff:ff or
  // 01:00:5e:00:00:01.
  if (((*mac)[0] & 0x01) != 0) return fail(where, words[1] + " is a group address");
  if (*mac == MacAddress{}) return fail(where, "00:00:00:00:00:00 is not a device address");
  if (const auto seen = used_.find(*mac); seen != used_.end())
    return fail(where, words[1] + " is already used at " + seen->second);

  // name=value options and bare flags, each name once, only the entry's own.
  static const std::set<std::string> adapterValues = {
      "device-password", "network-password", "kind",        "latency",
      "drop-every",      "drop-next",        "unplug-after"};
  static const std::set<std::string> adapterFlags = {"presence-only", "no-eeprom-reads",
                                                     "blank-blocks", "unplugged"};
  static const std::set<std::string> stationValues = {
      "device-password", "network-password", "rate", "latency", "drop-next", "unplug-after"};
  static const std::set<std::string> stationFlags = {"unplugged"};
  const auto& valueNames = isAdapter ? adapterValues : stationValues;
  const auto& flagNames = isAdapter ? adapterFlags : stationFlags;
  Options options;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    const size_t eq = w.find('=');
    // A word with '=' is matched against the value names and one without against the flag names,
    // so "rate" alone or "unplugged=1" is unknown. The value keeps any further '=':
    // "device-password=a=b" stores "a=b".
    const std::string name = w.substr(0, eq);
    const bool known =
        eq == std::string::npos ? flagNames.count(name) != 0 : valueNames.count(name) != 0;
    if (!known) return fail(where, "unknown option '" + w + "' for " + entry);
    if (options.values.count(name) != 0 || options.flags.count(name) != 0)
      return fail(where, "option '" + name + "' given twice");
    if (eq == std::string::npos)
      options.flags.insert(name);
    else
      options.values[name] = w.substr(eq + 1);
  }

  // Both helpers return true and leave the default when the option is absent; on a bad value they
  // record the message through fail and return false.
  const auto password = [&](const std::string& name, std::string& out) {
    const auto it = options.values.find(name);
    if (it == options.values.end()) return true;
    if (!acceptablePassword(it->second)) {
      fail(where, name + " must be 4 to 24 characters from 0x20 to 0x7F");
      return false;
    }
    out = it->second;
    return true;
  };
  // `auto& out` lets one helper fill fields of different integer types, with the cast converting
  // to out's own type. Each call site passes the bound for its field, e.g. 127 for kind.
  const auto number = [&](const std::string& name, unsigned long max, auto& out) {
    const auto it = options.values.find(name);
    if (it == options.values.end()) return true;
    const std::optional<unsigned long> n = parseNumber(it->second, max);
    if (!n) {
      fail(where, name + " must be a whole number from 0 to " + std::to_string(max));
      return false;
    }
    out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
    return true;
  };

  // Checked here because the password helper treats an absent option as fine.
  if (options.values.count("device-password") == 0)
    return fail(where, entry + " needs device-password=...");
  std::string devicePassword;
  std::string networkPassword = kDefaultNetworkPassword;
  if (!password("device-password", devicePassword) ||
      !password("network-password", networkPassword))
    return false;
  Station station = makeStation(*mac, devicePassword, networkPassword);
  station.plugged = options.flags.count("unplugged") == 0;
  // Parsed for both kinds of entry, since a local device and a station can both be unplugged after
  // N frames.
  if (!number("unplug-after", std::numeric_limits<uint32_t>::max(), station.unplugAfter))
    return false;
  constexpr unsigned long kMaxLatency = 60000;

  if (isAdapter) {
    SimAdapter adapter;
    LocalDeviceFaults& f = adapter.faults;
    // For an adapter, kind goes on the local device while latency and the drop counts go into the
    // adapter's faults; a station keeps latency and drop-next on the station itself.
    if (!number("kind", 127, station.kind) || !number("latency", kMaxLatency, f.latencyMs) ||
        !number("drop-every", std::numeric_limits<uint32_t>::max(), f.dropEvery) ||
        !number("drop-next", std::numeric_limits<uint32_t>::max(), f.dropNext))
      return false;
    f.presenceOnly = options.flags.count("presence-only") != 0;
    f.noEepromReads = options.flags.count("no-eeprom-reads") != 0;
    f.blankBlocks = options.flags.count("blank-blocks") != 0;
    adapter.localDevice = std::move(station);
    topology_.adapters.push_back(std::move(adapter));
  } else {
    if (!number("rate", 0xFFFF, station.rateValue) ||
        !number("latency", kMaxLatency, station.latencyMs) ||
        !number("drop-next", std::numeric_limits<uint32_t>::max(), station.dropNext))
      return false;
    topology_.stations.push_back(std::move(station));
  }
  // The address is recorded only after the entry is appended, so a refused line leaves used_
  // unchanged and its address can still be used later.
  used_[*mac] = where;
  return true;
}

// Lines are numbered from 1. getline removes '\n' but keeps '\r', which splitWords treats as
// whitespace, so CRLF files parse. Lines before a bad one stay added.
bool TopologyParser::addText(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (!addLine(line, name + ":" + std::to_string(n))) return false;
  return true;
}

bool TopologyParser::addFile(const std::string& path) {
  std::error_code ec;
  // A directory gets its own message rather than depending on how the open or the read treats it;
  // if the check itself fails, ec is ignored and the open below reports the problem.
  if (std::filesystem::is_directory(path, ec)) return fail(path, "is a directory");
  std::ifstream in(path, std::ios::binary);
  // errno from the failed open gives the reason, e.g. a missing file or denied permission.
  if (!in) return fail(path, std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail(path, "cannot be read");
  return addText(text.str(), path);
}

}  // namespace lc::sim
