#!/usr/bin/env python3
"""Writes a transport stream carrying DVB subtitles (EN 300 743) for the subtitle tests.

Usage: make_dvb_subtitles.py OUT.ts [--pid 0x101] [--page COMPOSITION,ANCILLARY]
       [--show START,END,X,Y,W,H,COLOUR]...

Each --show puts one box (W x H pixels at X,Y on the 720x576 display, filled with COLOUR as
"Y,Cr,Cb,T" CLUT values written hex like 0xEB8080 with T=0) on the screen from START to END
seconds; an empty display set clears it. The stream has a PAT, a PMT with a subtitling
descriptor (English, type 0x10, the given page ids) and the subtitle PES packets with their
PTS (starting 1 s into the 90 kHz clock). Pixels are 8-bit codes, run-length coded.
"""
import argparse
import struct
import sys

PMT_PID = 0x100
PTS_ORIGIN = 90000  # 1 s


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def section(table_id, extension, body):
    length = 5 + len(body) + 4
    head = struct.pack('>BHHBBB', table_id, 0xB000 | length, extension, 0xC1, 0, 0)
    data = head + body
    return data + struct.pack('>I', crc32_mpeg(data))


def packets(pid, payload, counter, unit_start=True, pointer=False):
    out = []
    if pointer:
        payload = b'\x00' + payload
    first = True
    while payload or first:
        chunk = payload[:184]
        payload = payload[184:]
        flags = 0x40 if (first and unit_start) else 0
        head = bytes([0x47, flags | (pid >> 8), pid & 0xFF])
        if len(chunk) < 184:
            # Adaptation field of stuffing fills the packet.
            stuff = 184 - len(chunk)
            if stuff == 1:
                adaptation = b'\x00'
            else:
                adaptation = bytes([stuff - 1, 0x00]) + b'\xFF' * (stuff - 2)
            out.append(head + bytes([0x30 | counter[pid]]) + adaptation + chunk)
        else:
            out.append(head + bytes([0x10 | counter[pid]]) + chunk)
        counter[pid] = (counter[pid] + 1) & 0x0F
        first = False
    return out


def segment(kind, page, body):
    return struct.pack('>BBHH', 0x0F, kind, page, len(body)) + body


def pixel_rows(width, height):
    """8-bit pixel-code strings: each row one run of code 1, then end of string and end of line."""
    rows = []
    for _ in range(height):
        row = b''
        left = width
        while left > 0:
            run = min(left, 127)
            row += bytes([0x00, 0x80 | run, 0x01]) if run > 2 else b'\x01' * run
            left -= run
        rows.append(b'\x12' + row + b'\x00\x00' + b'\xF0')
    return rows


def display_set(page, version, box):
    """One display set: the box shown in region 1, or a page with no regions (cleared)."""
    data = b''
    if box is None:
        data += segment(0x10, page, struct.pack('>BB', 30, (version << 4) | 0x04))
    else:
        x, y, w, h, colour = box
        data += segment(0x10, page, struct.pack('>BBBBHH', 30, (version << 4) | 0x04, 1, 0, x, y))
        # The region is one pixel wider than the box, filled with code 0 (transparent): a
        # reader that stops at the region's width then still finds each line's end code.
        region = struct.pack('>BBHHBBBB', 1, (version << 4) | 0x08, w + 1, h, (3 << 5) | (3 << 2), 1, 0, 0)
        region += struct.pack('>HHH', 1, 0x0000, 0x0000)
        data += segment(0x11, page, region)
        yy, cr, cb = (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF
        clut = struct.pack('>BB', 1, version << 4)
        clut += struct.pack('>BBBBBB', 0, 0x21, 0, 0, 0, 0xFF)        # code 0: transparent
        clut += struct.pack('>BBBBBB', 1, 0x21, yy, cr, cb, 0x00)     # code 1: the box, opaque
        data += segment(0x12, page, clut)
        rows = pixel_rows(w, h)
        top = b''.join(rows[0::2])
        bottom = b''.join(rows[1::2])
        obj = struct.pack('>HBHH', 1, (version << 4), len(top), len(bottom)) + top + bottom
        data += segment(0x13, page, obj)
    data += segment(0x80, page, b'')
    return b'\x20\x00' + data + b'\xFF'


def pes(payload, pts):
    pts_bytes = bytes([0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF, 0x01 | ((pts >> 14) & 0xFE),
                       (pts >> 7) & 0xFF, 0x01 | ((pts << 1) & 0xFE)])
    header = b'\x80\x80\x05' + pts_bytes
    return b'\x00\x00\x01\xBD' + struct.pack('>H', len(header) + len(payload)) + header + payload


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('out')
    parser.add_argument('--pid', default='0x101')
    parser.add_argument('--page', default='1,1')
    parser.add_argument('--show', action='append', default=[])
    args = parser.parse_args()
    pid = int(args.pid, 0)
    composition, ancillary = (int(v, 0) for v in args.page.split(','))
    counter = {0: 0, PMT_PID: 0, pid: 0}
    pat = section(0x00, 1, struct.pack('>HH', 1, 0xE000 | PMT_PID))
    descriptor = bytes([0x59, 8]) + b'eng' + struct.pack('>BHH', 0x10, composition, ancillary)
    stream = struct.pack('>BHH', 0x06, 0xE000 | pid, 0xF000 | len(descriptor)) + descriptor
    pmt = section(0x02, 1, struct.pack('>HH', 0xE000 | pid, 0xF000) + stream)
    events = []
    for version, show in enumerate(args.show):
        start, end, x, y, w, h, colour = show.split(',')
        box = (int(x), int(y), int(w), int(h), int(colour, 0))
        events.append((float(start), box))
        events.append((float(end), None))
    events.sort(key=lambda e: e[0])
    out = []
    for version, (when, box) in enumerate(events):
        out += packets(0, pat, counter, pointer=True)
        out += packets(PMT_PID, pmt, counter, pointer=True)
        pts = PTS_ORIGIN + int(round(when * 90000))
        out += packets(pid, pes(display_set(composition, version & 0x0F, box), pts), counter)
    with open(args.out, 'wb') as f:
        f.write(b''.join(out))
    return 0


if __name__ == '__main__':
    sys.exit(main())
