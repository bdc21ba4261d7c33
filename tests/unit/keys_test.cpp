// Password rules, MD5 and the password-to-key derivation.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "protocol/keys.h"

namespace lc::test {
namespace {

// Tests MD5, password checking and key derivation against fixed expected values. md5Digest checks
// the RFC 1321 suite and lengths around the padding boundary. validatePassword checks its printed
// message and return value for each rule, with the length rule checked before the character rule.
// deriveKey is checked against precomputed keys and against a recomputation from md5Digest.
// md5Digest and deriveKey both return a pointer into the shared digestBuffer, so each result is
// read or copied before the next call overwrites it. hex turns bytes into lowercase hex so results
// compare as strings.
std::string hex(const uint8_t* bytes, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    // A buffer size of 3 holds two hex digits plus the terminating NUL, and %02x keeps the leading
    // zero, so 0x0a becomes "0a" rather than "a".
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

TEST(Md5Test, Rfc1321TestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : suite) {
    // strlen gives the empty input a length of 0, so the first vector hashes zero bytes.
    const uint8_t* d = md5Digest(reinterpret_cast<const uint8_t*>(c.input), std::strlen(c.input));
    // The result is expected to be the shared digestBuffer itself rather than a fresh buffer, so
    // the next call replaces it.
    EXPECT_EQ(d, digestBuffer);
    EXPECT_EQ(hex(d, 16), c.digest) << '"' << c.input << '"';
  }
}

TEST(Md5Test, LengthsAroundTheBlockPadding) {
  // 55 bytes fit the length in the last block, 56 and 64 need one more.
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {64, "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& c : cases) {
    const std::string input(c.length, 'a');
    // The return value is ignored and the digest is read straight from digestBuffer, which relies
    // on every result landing there.
    md5Digest(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    EXPECT_EQ(hex(digestBuffer, 16), c.digest) << c.length << " bytes";
  }
}

TEST(PasswordRulesTest, EachRuleAndItsMessage) {
  const char* const kLength = "Password length illegal, use 4-24 chars\n";
  const char* const kCharacter =
      "Illegal character in password, CTRL and ALT characters not allowed.\n";
  // The split literals such as "del\x7f" "ete" keep a hex escape from swallowing the following hex
  // letters, because \x takes every hex digit that follows. The table shows that nullptr and ""
  // give different messages, that space and 0x7F pass, and that tab, 0x01, 0x80 and above are
  // refused.
  const struct {
    const char* name;
    const char* password;  // nullptr: no password at all
    size_t length;
    int result;
    const char* output;
  } cases[] = {
      {"none at all", nullptr, 0, 0, "No password was entered...exiting\n"},
      {"empty", "", 0, 0, kLength},
      {"3 bytes", "abc", 3, 0, kLength},
      {"4 bytes", "abcd", 4, 1, ""},
      {"24 bytes", "abcdefghijklmnopqrstuvwx", 24, 1, ""},
      {"25 bytes", "abcdefghijklmnopqrstuvwxy", 25, 0, kLength},
      {"length before character", "a\x01", 2, 0, kLength},
      {"space", "my key", 6, 1, ""},
      {"0x7F",
       "del\x7f"
       "ete",
       7, 1, ""},
      {"tab", "tab\tbed", 7, 0, kCharacter},
      {"0x01",
       "\x01"
       "abcd",
       5, 0, kCharacter},
      {"0x80", "abc\x80", 4, 0, kCharacter},
      {"accented letter",
       "caf\xe9"
       "s",
       5, 0, kCharacter},
      {"0xFF last of 24", "abcdefghijklmnopqrstuvw\xff", 24, 0, kCharacter},
  };
  for (const auto& c : cases) {
    // Stdout is captured before the call so the printed message is compared exactly; an expected
    // "" means an accepted password prints nothing.
    testing::internal::CaptureStdout();
    const int result = validatePassword(c.password, c.length);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

// Expected keys from tests/unit/data/gen_key_vectors.py (hashlib).
TEST(DeriveKeyTest, MatchesAnIndependentComputation) {
  const struct {
    const char* password;
    size_t length;
    uint8_t key[8];
  } vectors[] = {
      {"abcd", 4, {0x9b, 0xb6, 0x45, 0x2f, 0xdf, 0xa2, 0x10, 0xc8}},
      {"abcdefghijklmnopqrstuvwx", 24, {0x8f, 0xb3, 0xbf, 0x20, 0x5d, 0x15, 0xdc, 0x15}},
      {"my key", 6, {0x54, 0x1c, 0xdc, 0xe9, 0xbf, 0xec, 0x2f, 0xf2}},
      {"del\x7f"
       "ete",
       7,
       {0xef, 0xc2, 0x04, 0x54, 0x52, 0x83, 0x34, 0x04}},
      {"TideLamp", 8, {0xab, 0x08, 0x92, 0x31, 0x68, 0x75, 0x23, 0xa7}},
  };
  for (const auto& v : vectors) {
    const uint8_t* key = deriveKey(v.password, v.length);
    EXPECT_EQ(key, digestBuffer);
    EXPECT_EQ(hex(key, 8), hex(v.key, 8)) << v.password;
    // Each key byte must have an odd number of set bits, so popcount % 2 is 1 for all 8 bytes.
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(std::popcount(key[i]) % 2, 1) << v.password << " byte " << i;
  }
}

TEST(DeriveKeyTest, KeyIsTheThousandthDigestUpToParityBits) {
  const char password[] = "Garden shed";
  const uint8_t salt[8] = {0x08, 0x85, 0x6D, 0xAF, 0x7C, 0xF5, 0x81, 0x85};
  // sizeof password - 1 drops the NUL, so the 11 characters of "Garden shed" plus the 8 salt bytes
  // make a 19-byte input.
  uint8_t input[sizeof password - 1 + 8];
  std::memcpy(input, password, sizeof password - 1);
  std::memcpy(input + sizeof password - 1, salt, 8);
  uint8_t digest[16];
  // The digest is copied out of the shared buffer so the next md5Digest call hashes a stable local
  // copy.
  std::memcpy(digest, md5Digest(input, sizeof input), 16);
  // The first hash plus 999 rehashes makes 1000 digests in all.
  for (int i = 1; i < 1000; ++i) std::memcpy(digest, md5Digest(digest, 16), 16);

  uint8_t key[8];
  std::memcpy(key, deriveKey(password, sizeof password - 1), 8);
  // Masking with 0xFE ignores the low bit of each byte, which deriveKey may change to set the
  // parity.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(key[i] & 0xFE, digest[i] & 0xFE) << "byte " << i;

  // The same password always gives the same key.
  EXPECT_EQ(std::memcmp(deriveKey(password, sizeof password - 1), key, 8), 0);
}

TEST(RandomKeyTest, TwoCallsInTheSameSecondDiffer) {
  // The temporary key comes from the system's random source, so two keys
  // made back to back differ (a time-seeded generator gave equal keys).
  uint8_t a[8];
  uint8_t b[8];
  // makeRandomKey reports success as 1, and both keys must be made before they are compared.
  ASSERT_EQ(makeRandomKey(a), 1);
  ASSERT_EQ(makeRandomKey(b), 1);
  EXPECT_NE(std::memcmp(a, b, 8), 0);
}

}  // namespace
}  // namespace lc::test
