/*
 * Computes MD5, turns a password plus a fixed salt into an 8-byte device key, checks typed
 * passwords and draws random keys. Md5 gathers input in 64-byte blocks and compresses each as it
 * fills. md5Digest and deriveKey both finish into the shared digestBuffer, so each call overwrites
 * the last result. deriveKey hashes password then salt once, rehashes the 16-byte digest 999 more
 * times through md5Digest, then fixes parity on the first 8 bytes.
 */
#include "protocol/keys.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lc {

uint8_t digestBuffer[16];

namespace {

// MD5 (RFC 1321), fed in pieces so the derivation can hash the password and
// the salt without first joining them in a buffer of its own.
class Md5 {
 public:
  // Bytes gather in block_, and each full 64 is compressed before refilling starts at 0, so input
  // may arrive split in any way.
  void update(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      block_[used_++] = data[i];
      if (used_ == 64) {
        compress();
        used_ = 0;
      }
    }
    bytes_ += n;
  }

  void finish(uint8_t out[16]) {
    // The bit count is taken before padding, because the padding's own update calls also add to
    // bytes_. Example: 3 bytes give 24 bits; the 0x80 leaves 4 held, 52 zeros reach 56, and the 8
    // length bytes fill the block.
    const uint64_t bits = bytes_ * 8;
    const uint8_t pad = 0x80;
    const uint8_t zero = 0;
    update(&pad, 1);
    while (used_ != 56) update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
    update(length, 8);
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(state_[i] >> (8 * b));
  }

 private:
  static uint32_t rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }

  void compress() {
    static constexpr uint32_t kShift[64] = {
        7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
    // floor(abs(sin(i + 1)) * 2^32), the table of RFC 1321.
    static constexpr uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    uint32_t m[16];
    // Reads the block as sixteen little-endian 32-bit words.
    for (int i = 0; i < 16; ++i)
      m[i] = static_cast<uint32_t>(block_[4 * i]) | static_cast<uint32_t>(block_[4 * i + 1]) << 8 |
             static_cast<uint32_t>(block_[4 * i + 2]) << 16 |
             static_cast<uint32_t>(block_[4 * i + 3]) << 24;
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Four rounds of 16 steps, each round with its own mixing function and word order; after each
    // step the registers shift one place.
    for (uint32_t i = 0; i < 64; ++i) {
      uint32_t f;
      uint32_t g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
  }

  uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint8_t block_[64] = {};
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

// The salt the devices' firmware derives its keys with. It is put together
// from single bytes at each derivation rather than kept as one array.
constexpr uint8_t kSalt0 = 0x08;
constexpr uint8_t kSalt1 = 0x85;
constexpr uint8_t kSalt2 = 0x6D;
constexpr uint8_t kSalt3 = 0xAF;
constexpr uint8_t kSalt4 = 0x7C;
constexpr uint8_t kSalt5 = 0xF5;
constexpr uint8_t kSalt6 = 0x81;
constexpr uint8_t kSalt7 = 0x85;

constexpr int kIterations = 1000;

// Bit 0 of each byte makes the count of one bits odd (DES key parity).
uint8_t withOddParity(uint8_t b) {
  // Counts the one bits in bits 1-7 only, then sets bit 0 so the total is odd: 0x00 becomes 0x01,
  // 0x03 becomes 0x02.
  int ones = 0;
  for (int bit = 1; bit < 8; ++bit) ones += (b >> bit) & 1;
  return static_cast<uint8_t>((b & 0xFE) | ((ones & 1) == 0 ? 1 : 0));
}

}  // namespace

int validatePassword(const char* password, size_t length) {
  if (password == nullptr) {
    std::printf("No password was entered...exiting\n");
    return 0;
  }
  if (length < kPasswordMin || length > kPasswordMax) {
    std::printf("Password length illegal, use 4-24 chars\n");
    return 0;
  }
  for (size_t i = 0; i < length; ++i) {
    // Signed reading: control bytes and every byte from 0x80 up fall below
    // 0x20; 0x7F passes.
    if (static_cast<int8_t>(password[i]) < 0x20) {
      std::printf("Illegal character in password, CTRL and ALT characters not allowed.\n");
      return 0;
    }
  }
  return 1;
}

const uint8_t* md5Digest(const uint8_t* data, size_t length) {
  Md5 md5;
  md5.update(data, length);
  md5.finish(digestBuffer);
  return digestBuffer;
}

const uint8_t* deriveKey(const char* password, size_t length) {
  // The salt enters only the first digest; later rounds hash the previous digest alone.
  const uint8_t salt[8] = {kSalt0, kSalt1, kSalt2, kSalt3, kSalt4, kSalt5, kSalt6, kSalt7};
  Md5 first;
  if (password != nullptr) first.update(reinterpret_cast<const uint8_t*>(password), length);
  first.update(salt, sizeof salt);
  first.finish(digestBuffer);
  // One digest above plus 999 here makes 1000; each round hashes a copy of the last digest and
  // leaves the new one in digestBuffer.
  for (int i = 1; i < kIterations; ++i) {
    uint8_t previous[16];
    std::memcpy(previous, digestBuffer, sizeof previous);
    md5Digest(previous, sizeof previous);
  }
  // Only bytes 0-7 become the key; bytes 8-15 stay as the last digest left them.
  for (size_t i = 0; i < 8; ++i) digestBuffer[i] = withOddParity(digestBuffer[i]);
  return digestBuffer;
}

int makeRandomKey(uint8_t* key) {
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop asks again for the rest; an
  // interrupted call is retried, and any other failure zeroes the whole key so no partial key
  // remains.
  while (got < 8) {
    const ssize_t n = getrandom(key + got, 8 - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::memset(key, 0, 8);
      return 0;
    }
    got += static_cast<size_t>(n);
  }
  return 1;
}

}  // namespace lc
