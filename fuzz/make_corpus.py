#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz harnesses into corpus/<harness>/.

Each seed is a small, well-formed example in the harness's input layout (see
the comment at the top of each *_fuzz.cpp); the fuzzer mutates from there.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = bytes([0x02, 0, 0, 0, 0, 0x0A])
DEVICE = bytes([0x00, 0x11, 0x22, 0x33, 0x44, 0x55])
BROADCAST = b"\xff" * 6
STATION = bytes([0x02, 0, 0, 0, 0, 0x21])


def frame(dst, src, body, length=60):
    f = dst + src + b"\x88\x7b" + body
    return f + bytes(max(0, length - len(f)))


def block(mac, fill=0x5A):
    return mac + bytes(range(1, 9)) + b"\x01" + bytes(range(9, 17)) + b"\x00\x00\x00" + bytes([fill]) * 24


NETSTATS_REPLY = frame(HOST, DEVICE, b"\x01\x1a\xbb\x01" + bytes(6)
                       + STATION + b"\x00\x01" + bytes(4)
                       + bytes([0x03, 0, 0, 0, 0, 0x22]) + b"\x80\x00" + bytes(4), 204)
CONFIG_REPLY = frame(HOST, DEVICE, b"\x01\x19\x33\x01" + block(DEVICE), 68)
BLANK_RAM_REPLY = frame(HOST, DEVICE, b"\x01\x19\x33\x02" + bytes(50), 68)
PARAM_REPLY = frame(HOST, STATION, b"\x01\x08\x00")
SELF_ADDRESSED = frame(DEVICE, DEVICE, b"\x01\x1e\x01\x00")
SHORT = frame(HOST, DEVICE, b"", 14)[:16]


def receive(flags, second, *frames):
    out = bytes([flags, second])
    for adapter, f in frames:
        out += bytes([adapter]) + struct.pack("<H", len(f)) + f
    return out


def config(filler_length, filler, rest):
    return struct.pack("<I", filler_length)[:3] + bytes([filler]) + rest


def record_bytes():
    rec = bytearray(6832)
    rec[4:10] = bytes([0x02, 0x0A, 0, 0x0D, 0x0A, 0x0A])  # hostMac with line feeds
    rec[10:19] = b"Pass\nw0rd"
    rec[40:44] = struct.pack("<i", 1)
    rec[48:54] = DEVICE
    rec[80:84] = struct.pack("<i", 1)
    rec[84:90] = bytes([0x0A] * 6)
    rec[120:128] = struct.pack("<d", 12.5)
    return bytes(rec).replace(b"\n", b"\r\n")


def log_record(i, kind=0):
    tag = ["**EEPROM**", "** RAM  **", "**SETNEK**Retry=1"][kind]
    hexes = "".join(" xx" if 6 <= b <= 13 or 15 <= b <= 22 else " %.2x" % ((b * 7 + i) & 0xFF)
                    for b in range(50))
    return "Mon Jan %.2d 10:00:%.2d 2024\n%s%s\n" % (i + 1, i, tag, hexes)


def log(kind, retry, old):
    return bytes([kind, retry]) + CONFIG_REPLY + old.encode()


SEEDS = {
    "receive": {
        "netstats-reply": receive(0x12, 30, (0, NETSTATS_REPLY)),
        "config-block-reply": receive(0x03, 30, (0, CONFIG_REPLY)),
        "blank-ram-block": receive(0x02, 30, (1, BLANK_RAM_REPLY)),
        "param-then-netstats": receive(0x02, 21, (0, PARAM_REPLY), (1, NETSTATS_REPLY)),
        "self-addressed": receive(0x00, 15, (0, SELF_ADDRESSED)),
        "short-frame": receive(0x06, 60, (1, SHORT)),
    },
    "config": {
        "record-with-line-feeds": config(0, 0, record_bytes()),
        "cr-at-image-end": config(109312 - 2, 0x00, b"\r\n\r\r\nextra"),
        "empty": b"",
        "lone-cr": b"\r",
    },
    "log": {
        "fresh": log(0, 0, ""),
        "three-records": log(2, 1, "".join(log_record(i) for i in range(3))),
        "ten-records": log(1, 0, "".join(log_record(i, i % 3) for i in range(10))),
        "long-line-no-newline": log(0, 2, log_record(0) + "x" * 450),
    },
}

for harness, seeds in SEEDS.items():
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
