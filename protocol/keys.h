// Password keys: the rules a typed password must pass, and its turning into
// the 8-byte key the devices hold (network key or device key).
//
// Owns digestBuffer, the one buffer every MD5 digest lands in. deriveKey and
// md5Digest are not reentrant: a caller copies the 8 key bytes before the
// next derivation overwrites them. Calls nothing else of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lc {

inline constexpr size_t kPasswordMin = 4;
inline constexpr size_t kPasswordMax = 24;

// Holds the last digest computed; after deriveKey its first 8 bytes are the
// key.
extern uint8_t digestBuffer[16];

// 1 when the password may be used. `password` is `length` bytes without a
// terminator, or nullptr when no password was given at all (an empty
// password is a password of length 0). On refusal writes one line to
// standard output naming the broken rule; shows nothing on screen.
int validatePassword(const char* password, size_t length);

// MD5 of `length` bytes, left in digestBuffer; returns digestBuffer.
const uint8_t* md5Digest(const uint8_t* data, size_t length);

// The key of a password: PBKDF1 with MD5 over the password followed by the
// devices' salt, 1000 iterations, 8 bytes, each byte then given odd parity
// in bit 0. Returns the first 8 bytes of digestBuffer.
const uint8_t* deriveKey(const char* password, size_t length);

// Eight bytes from the system's cryptographic random source into `key`
// (8 bytes). 1 on success; 0, with `key` zeroed, when the source fails.
int makeRandomKey(uint8_t* key);

}  // namespace lc
