// What the window and the raw-capture helper linkconf-open say to each other.
//
// The window creates a pair of connected AF_UNIX SOCK_SEQPACKET sockets and
// starts the helper with one end as its standard input; nothing else is
// handed over (no arguments, an empty environment).
//
// Request: one message per interface, holding the interface name's bytes
// without a terminator (1 to kMaxNameLength bytes). After the last name the
// window shuts down its sending side. At most kMaxRequests names per run.
//
// Reply: one message per request, in request order:
//   bytes 0-3   kReplyMagic "LCO1"
//   byte  4     OpenStatus
//   bytes 5-8   the system's error number, little-endian (0 when none)
//   bytes 9-    a text for the user, UTF-8, no terminator, at most
//               kMaxReplyText bytes
// A reply with status Opened carries exactly one descriptor (SCM_RIGHTS): a
// raw AF_PACKET socket created with protocol 0, holding a filter that drops
// every frame, bound to the interface for ethertype 0x887B. Any other reply
// carries none.
//
// The helper answers every request it reads, then exits when the window's
// side is shut down, after kMaxRequests requests, or when no request comes
// for kIdleTimeoutMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lc::open_helper {

inline constexpr size_t kMaxNameLength = 15;  // IFNAMSIZ less the terminator
inline constexpr size_t kMaxRequests = 16;    // as many as there are adapter slots
inline constexpr size_t kHeaderSize = 9;
inline constexpr size_t kMaxReplyText = 240;
inline constexpr size_t kMaxReplySize = kHeaderSize + kMaxReplyText;
inline constexpr char kReplyMagic[4] = {'L', 'C', 'O', '1'};
inline constexpr int kIdleTimeoutMs = 10000;
inline constexpr uint16_t kManagementEthertype = 0x887B;

enum class OpenStatus : uint8_t {
  Opened = 0,
  BadName = 1,           // not a possible interface name
  NoSuchInterface = 2,   // no interface has that name
  NotEthernet = 3,       // loopback, or not an Ethernet interface
  PermissionDenied = 4,  // the helper lacks CAP_NET_RAW
  SystemError = 5,       // any other failing system call
};
inline constexpr uint8_t kLastStatus = 5;

// A name the kernel could hold and that cannot be mistaken for a path:
// printable ASCII without '/', ':' or spaces, not "." or "..".
inline bool validInterfaceName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
  for (char c : name)
    if (c <= ' ' || c > '~' || c == '/' || c == ':') return false;
  return true;
}

struct Reply {
  OpenStatus status = OpenStatus::SystemError;
  uint32_t error = 0;
  std::string text;
};

// Writes `reply` into `out` (kMaxReplySize bytes) and returns its length;
// a longer text is cut.
inline size_t encodeReply(const Reply& reply, uint8_t* out) {
  std::memcpy(out, kReplyMagic, 4);
  out[4] = static_cast<uint8_t>(reply.status);
  for (int i = 0; i < 4; ++i) out[5 + i] = static_cast<uint8_t>(reply.error >> (8 * i));
  const size_t n = reply.text.size() < kMaxReplyText ? reply.text.size() : kMaxReplyText;
  std::memcpy(out + kHeaderSize, reply.text.data(), n);
  return kHeaderSize + n;
}

// Reads a reply; false when the bytes are not one.
inline bool decodeReply(const uint8_t* bytes, size_t length, Reply& out) {
  if (length < kHeaderSize || length > kMaxReplySize || std::memcmp(bytes, kReplyMagic, 4) != 0 ||
      bytes[4] > kLastStatus)
    return false;
  out.status = static_cast<OpenStatus>(bytes[4]);
  out.error = 0;
  for (int i = 0; i < 4; ++i) out.error |= uint32_t{bytes[5 + i]} << (8 * i);
  out.text.assign(reinterpret_cast<const char*>(bytes + kHeaderSize), length - kHeaderSize);
  return true;
}

}  // namespace lc::open_helper
