#!/usr/bin/env python3
"""Writes a transport stream carrying EBU teletext (EN 300 472) for the teletext tests.

Usage: make_teletext.py OUT.ts [--pid 0x102] [--page 0x100 --row "TEXT"]... [--repeat N]

Each --page starts a page (magazine and page number as hex, 0x100 to 0x8FF); the --row options
after it are its rows 1, 2, ... The stream has a PAT, a PMT with a teletext descriptor (English,
initial page of the first --page) and PES packets of data units (id 0x02, 44 bytes each, bits in
transmission order: each byte LSB first), every page sent --repeat times so a decoder sees it
complete, each followed by a time-filling header (page xFF). Header rows carry "CORVEXA" in
their first characters.
"""
import argparse
import struct
import sys

PMT_PID = 0x100


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def section(table_id, extension, body):
    head = struct.pack('>BHHBBB', table_id, 0xB000 | (5 + len(body) + 4), extension, 0xC1, 0, 0)
    data = head + body
    return data + struct.pack('>I', crc32_mpeg(data))


def packets(pid, payload, counter, pointer=False):
    out = []
    if pointer:
        payload = b'\x00' + payload
    first = True
    while payload or first:
        chunk, payload = payload[:184], payload[184:]
        head = bytes([0x47, (0x40 if first else 0) | (pid >> 8), pid & 0xFF])
        if len(chunk) < 184:
            stuff = 184 - len(chunk)
            adaptation = b'\x00' if stuff == 1 else bytes([stuff - 1, 0x00]) + b'\xFF' * (stuff - 2)
            out.append(head + bytes([0x30 | counter[pid]]) + adaptation + chunk)
        else:
            out.append(head + bytes([0x10 | counter[pid]]) + chunk)
        counter[pid] = (counter[pid] + 1) & 0x0F
        first = False
    return out


def hamming84(nibble):
    d = [(nibble >> i) & 1 for i in range(4)]
    p1 = 1 ^ d[0] ^ d[2] ^ d[3]
    p2 = 1 ^ d[0] ^ d[1] ^ d[3]
    p3 = 1 ^ d[0] ^ d[1] ^ d[2]
    p4 = 1 ^ p1 ^ d[0] ^ p2 ^ d[1] ^ p3 ^ d[2] ^ d[3]
    return p1 | d[0] << 1 | p2 << 2 | d[1] << 3 | p3 << 4 | d[2] << 5 | p4 << 6 | d[3] << 7


def odd_parity(ch):
    ch &= 0x7F
    return ch | (0x80 if bin(ch).count('1') % 2 == 0 else 0)


def reverse_bits(b):
    return int('{:08b}'.format(b)[::-1], 2)


def text_bytes(text, length):
    text = text.ljust(length)[:length]
    return bytes(odd_parity(ord(c)) for c in text)


def data_unit(magazine, row, data, line):
    address = bytes([hamming84((magazine & 7) | ((row & 1) << 3)), hamming84(row >> 1)])
    block = bytes(reverse_bits(b) for b in address + data)
    return bytes([0x02, 0x2C, 0xC0 | line, 0xE4]) + block


def header(page):
    magazine = page >> 8
    units, tens = page & 0x0F, (page >> 4) & 0x0F
    # Page number, subcode 0000 with C4 (erase page) set, C5-C14 clear (English).
    control = [hamming84(units), hamming84(tens), hamming84(0), hamming84(0x8), hamming84(0), hamming84(0),
               hamming84(0), hamming84(0)]
    return magazine, bytes(control) + text_bytes('CORVEXA %03X' % page, 32)


def pes(payload, pts):
    pts_bytes = bytes([0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF, 0x01 | ((pts >> 14) & 0xFE),
                       (pts >> 7) & 0xFF, 0x01 | ((pts << 1) & 0xFE)])
    # PES header padded to 36 bytes of header data, as EN 300 472 asks.
    header_data = pts_bytes + b'\xFF' * (0x24 - len(pts_bytes))
    head = b'\x84\x80' + bytes([0x24]) + header_data  # data aligned, PTS only
    return b'\x00\x00\x01\xBD' + struct.pack('>H', len(head) + len(payload)) + head + payload


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('out')
    parser.add_argument('--pid', default='0x102')
    parser.add_argument('--repeat', type=int, default=3)
    args, rest = parser.parse_known_args()
    pages = []
    i = 0
    while i < len(rest):
        if rest[i] == '--page':
            pages.append((int(rest[i + 1], 16), []))
        elif rest[i] == '--row' and pages:
            pages[-1][1].append(rest[i + 1])
        else:
            parser.error('unexpected ' + rest[i])
        i += 2
    if not pages:
        parser.error('no --page')
    pid = int(args.pid, 0)
    counter = {0: 0, PMT_PID: 0, pid: 0}
    pat = section(0x00, 1, struct.pack('>HH', 1, 0xE000 | PMT_PID))
    first = pages[0][0]
    descriptor = bytes([0x56, 5]) + b'eng' + bytes([(0x01 << 3) | ((first >> 8) & 7), first & 0xFF])
    stream = struct.pack('>BHH', 0x06, 0xE000 | pid, 0xF000 | len(descriptor)) + descriptor
    pmt = section(0x02, 1, struct.pack('>HH', 0xE000 | pid, 0xF000) + stream)
    out = []
    pts = 90000
    for _ in range(args.repeat):
        for page, rows in pages:
            units = []
            magazine, head = header(page)
            units.append(data_unit(magazine, 0, head, 7))
            for number, text in enumerate(rows, start=1):
                units.append(data_unit(magazine, number, text_bytes(text, 40), 7 + number))
            # A time-filling header (page xFF of the magazine) closes the page, as broadcasters
            # send between pages; a decoder then holds the page complete.
            _, filler = header((magazine << 8) | 0xFF)
            units.append(data_unit(magazine, 0, filler, 8 + len(rows)))
            out += packets(0, pat, counter, pointer=True)
            out += packets(PMT_PID, pmt, counter, pointer=True)
            # Stuffing units fill the PES to a whole number of transport packets, as EN 300 472 asks.
            while (45 + 1 + 46 * len(units)) % 184:
                units.append(bytes([0xFF, 0x2C]) + b'\xFF' * 44)
            out += packets(pid, pes(b'\x10' + b''.join(units), pts), counter)
            pts += 90000 // 25
    with open(args.out, 'wb') as f:
        f.write(b''.join(out))
    return 0


if __name__ == '__main__':
    sys.exit(main())
