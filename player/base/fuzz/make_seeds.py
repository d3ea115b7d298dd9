#!/usr/bin/env python3
"""Writes the seed corpus of the registry fuzz target (run once; the seeds are kept). A seed is
the row of the settings table (its index in vyl_configure_settings.h), the stored type, then the
stored bytes: for each kind of row one value as the store writes it and one of a wrong type or
size, as a damaged or hand-edited store holds."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(os.path.dirname(HERE), "vyl_configure_settings.h")
OUT = os.path.join(HERE, "corpus", "registry")

# Type selector byte of the fuzz target (its second input byte, low four bits).
NONE, SZ, EXPAND_SZ, BINARY, DWORD, MULTI_SZ, QWORD = 0, 1, 2, 3, 4, 7, 11


def rows():
    text = open(TABLE).read()
    return re.findall(r"^\s*X\((\w+), u\"[^\"]*\", (\w+), (\w+),", text, re.M)


def utf16(text, terminated=True):
    return (text + ("\0" if terminated else "")).encode("utf-16-le")


def first(kind_prefix, table):
    return next(i for i, (_, _, kind) in enumerate(table) if kind.startswith(kind_prefix))


def main():
    table = rows()
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "number": (first("NUMBER", table), DWORD, struct.pack("<I", 1234)),
        "number_as_qword": (first("NUMBER", table), QWORD, struct.pack("<Q", 1 << 40)),
        "number_short": (first("NUMBER", table), DWORD, b"\x01\x02"),
        "flag": (first("FLAG", table), BINARY, b"\x01"),
        "flag_as_dword": (first("FLAG", table), DWORD, struct.pack("<I", 2)),
        "byte": (first("BYTE", table), BINARY, b"\x7f"),
        "text": (first("TEXT", table), SZ, utf16("C:\\Corvexa\\Video")),
        "text_unterminated": (first("TEXT", table), SZ, utf16("abc", False)),
        "text_odd_size": (first("TEXT", table), SZ, utf16("abc")[:-1]),
        "text_expand": (first("TEXT", table), EXPAND_SZ, utf16("%HOME%/Videos/%NOSUCH%")),
        "text_multi": (first("TEXT", table), MULTI_SZ, utf16("one") + utf16("two") + b"\0\0"),
        "dwblock": (first("DWBLOCK", table), BINARY, struct.pack("<I", 77)),
        "dw3": (first("DW3", table), BINARY, struct.pack("<3I", 1, 2, 3)),
        "dw5_short": (first("DW5", table), BINARY, struct.pack("<4I", 1, 2, 3, 4)),
        "dw7": (first("DW7", table), BINARY, struct.pack("<7I", *range(7))),
        "none_empty": (0, NONE, b""),
        "large_binary": (first("DW3", table), BINARY, bytes(range(256)) * 8),
    }
    for name, (row, kind, data) in seeds.items():
        with open(os.path.join(OUT, name + ".bin"), "wb") as f:
            f.write(bytes([row, kind]) + data)


if __name__ == "__main__":
    main()
