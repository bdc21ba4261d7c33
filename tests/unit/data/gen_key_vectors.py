#!/usr/bin/env python3
"""Expected password keys, computed independently of the program with hashlib.

PBKDF1 with MD5: the digest of password + salt, then 999 more digests of the
digest; the first 8 bytes, each with bit 0 set so the byte has odd parity.
Prints C++ initialisers for keys_test.cpp.
"""
import hashlib

SALT = bytes([0x08, 0x85, 0x6D, 0xAF, 0x7C, 0xF5, 0x81, 0x85])

PASSWORDS = [
    b"abcd",                      # 4 characters
    b"abcdefghijklmnopqrstuvwx",  # 24 characters
    b"my key",                    # a space
    b"del\x7fete",                # 0x7F
    b"TideLamp",                  # the default network password
]


def odd_parity(b):
    ones = bin(b >> 1).count("1")
    return (b & 0xFE) | (0 if ones % 2 else 1)


def derive(password):
    digest = hashlib.md5(password + SALT).digest()
    for _ in range(999):
        digest = hashlib.md5(digest).digest()
    return bytes(odd_parity(b) for b in digest[:8])


def c_string(password):
    return "".join(chr(b) if 0x20 <= b < 0x7F and b not in b'"\\' else "\\x%02x\"\"" % b
                   for b in password)


for password in PASSWORDS:
    key = ", ".join("0x%02x" % b for b in derive(password))
    print('    {"%s", %d, {%s}},' % (c_string(password), len(password), key))
