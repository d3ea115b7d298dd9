#!/usr/bin/env python3
"""Adds ATSC A/53 closed captions (CEA-608 pairs in picture user data) to an MPEG-2 video
elementary stream, for the Video Decoder's line-21 output tests.

Usage: make_a53_captions.py IN.m2v OUT.m2v --text "HELLO" [--channel 1]
                            [--dtvcc-service N --dtvcc-text "HELLO"] [--every N]

The stream must carry its pictures in display order (no B-pictures). A pop-on caption with the
text is sent from the first picture on, one byte pair per picture, each pair in a user data
block ("GA94", type 3, one cc_data triplet of field 1) placed before the picture's first slice;
pictures after the caption carry null pairs. With --dtvcc-text the same pictures also carry a
CEA-708 caption for that digital service: one DTVCC packet (a window defined, cleared and shown,
the text, end of text) in service blocks of at most 31 bytes, sent as cc_data pairs (type 3 for the
packet's first pair, type 2 after it), up to 30 of them per picture. --every N sends the whole
caption again every N pictures (a viewer tuning in later sees it too).
"""
import argparse
import sys


def parity(c):
    c &= 0x7F
    return c | (0x80 if bin(c).count('1') % 2 == 0 else 0)


def caption_pairs(text, channel):
    first = 0x14 if channel == 1 else 0x1C
    row1 = 0x11 if channel == 1 else 0x19
    pairs = []
    for code in (0x20, 0x2E):  # resume caption loading, erase the hidden memory
        pairs += [(first, code)] * 2
    pairs += [(row1, 0x40)] * 2  # row 1, white
    for i in range(0, len(text), 2):
        pairs.append((ord(text[i]), ord(text[i + 1]) if i + 1 < len(text) else 0))
    pairs += [(first, 0x2F)] * 2  # end of caption: shown
    return [(parity(a), parity(b)) for a, b in pairs]


def dtvcc_pairs(service, text):
    """The DTVCC packet of one caption for `service` as cc_data byte pairs."""
    define_window = bytes([0x98, 0x38, 0x00, 0x00, 0x0E, 0x1F, 0x00])  # window 0, visible, 15 rows x 32
    data = define_window + bytes([0x88, 0x01, 0x90, 0x05, 0x00]) + text.encode('latin-1') + b'\x03'
    blocks = b''
    for at in range(0, len(data), 31):
        chunk = data[at:at + 31]
        header = bytes([(service << 5) | len(chunk)]) if service < 7 else bytes([0xE0 | len(chunk), service])
        blocks += header + chunk
    packet = bytearray([0]) + blocks
    if len(packet) % 2:
        packet += b'\x00'  # a null block pads to whole pairs
    if len(packet) > 128:
        raise SystemExit('caption text too long for one DTVCC packet')
    packet[0] = (len(packet) // 2) & 0x3F  # sequence 0, size in pairs (64 pairs are code 0)
    return [(packet[i], packet[i + 1]) for i in range(0, len(packet), 2)]


def user_data(pair, digital=()):
    # cc_data: process flag, count; field-1 triplet (type 0), then DTVCC triplets (3 starts a
    # packet, 2 continues it).
    triplets = bytes([0xFC, pair[0], pair[1]])
    for kind, (a, b) in digital:
        triplets += bytes([0xF8 | 0x04 | kind, a, b])
    count = 1 + len(digital)
    return b'\x00\x00\x01\xB2GA94\x03' + bytes([0x40 | count, 0xFF]) + triplets + b'\xFF'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('inp')
    parser.add_argument('out')
    parser.add_argument('--text', required=True)
    parser.add_argument('--channel', type=int, default=1)
    parser.add_argument('--dtvcc-service', type=int, default=1)
    parser.add_argument('--dtvcc-text')
    parser.add_argument('--every', type=int, default=0)
    args = parser.parse_args()
    data = open(args.inp, 'rb').read()
    pairs = caption_pairs(args.text, args.channel)
    digital = []
    if args.dtvcc_text:
        packet = dtvcc_pairs(args.dtvcc_service, args.dtvcc_text)
        digital = [(3 if i == 0 else 2, p) for i, p in enumerate(packet)]
    out = bytearray()
    picture = -1
    at = 0
    pending = False
    while True:
        start = data.find(b'\x00\x00\x01', at)
        if start < 0 or start + 3 >= len(data):
            out += data[at:]
            break
        code = data[start + 3]
        if pending and 0x01 <= code <= 0xAF:  # the first slice of the picture
            out += data[at:start]
            at = picture % args.every if args.every > 0 else picture
            out += user_data(pairs[at] if at < len(pairs) else (0x80, 0x80), digital[30 * at:30 * at + 30])
            at = start
            pending = False
        if code == 0x00:  # a picture starts
            picture += 1
            pending = True
        out += data[at:start + 4]
        at = start + 4
    open(args.out, 'wb').write(bytes(out))
    return 0


if __name__ == '__main__':
    sys.exit(main())
