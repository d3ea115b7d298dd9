#!/usr/bin/env python3
"""Writes the seed corpus of the XDS fuzz target (run once; the seeds are kept): line-21 field-2
byte pairs with odd parity, as a caption decoder delivers them, after one byte that says when the
decoder is reset (0: never)."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "xds")


def parity(b):
    b &= 0x7F
    return b | 0x80 if bin(b).count("1") % 2 == 0 else b


def packet(class_code, type_code, data):
    data = list(data) + ([0x20] if len(data) % 2 else [])
    total = class_code + type_code + 0x0F + sum(b & 0x7F for b in data)
    pairs = [class_code, type_code] + data + [0x0F, (128 - (total & 0x7F)) & 0x7F]
    return bytes(parity(b) for b in pairs)


def advisory(c1, c2):
    return packet(0x01, 0x05, [0x40 | c1, 0x40 | c2])


def program_id(minute, hour, day, month):
    return packet(0x01, 0x01, [0x40 | minute, 0x40 | hour, 0x40 | day, 0x40 | month])


def name(text):
    return packet(0x01, 0x03, text.encode("ascii"))


def write(file, reset, body):
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, file), "wb") as f:
        f.write(bytes([reset]) + body)


write("mpaa.bin", 0, advisory(0x04, 0x00))
write("us_tv_flags.bin", 0, advisory(0x08 | 0x20, 0x04 | 0x08 | 0x10 | 0x20))
write("canadian.bin", 0, advisory(0x18, 0x03) + advisory(0x38, 0x02))
write("program_change.bin", 0, program_id(10, 20, 3, 4) + advisory(0x08, 0x03) + program_id(11, 20, 3, 4)
      + name("News") + name("Film at eleven"))
interrupted = advisory(0x08, 0x05)
# Start and first data pair, a caption control code, then the continue code and the rest.
write("interrupted.bin", 0, interrupted[:4] + bytes([parity(0x14), parity(0x2C)])
      + bytes([parity(0x02), parity(0x05)]) + interrupted[4:])
write("composite.bin", 0, packet(0x01, 0x0C, [0x41] * 5 + [0x48] + [0x40] * 4 + list(b"Quiz"))
      + packet(0x01, 0x0D, [0x4A, 0x4B, 0x43, 0x44] + [0x40] * 10))
write("reset_between.bin", 3, advisory(0x08, 0x03) + name("Soap"))
write("bad_checksum.bin", 0, advisory(0x04, 0x00)[:-1] + bytes([parity(0x00)]))
