#!/usr/bin/env python3
"""Adds ATSC A/53 closed captions (CEA-608 pairs in picture user data) to an MPEG-2 video
elementary stream, for the Video Decoder's line-21 output tests.

Usage: make_a53_captions.py IN.m2v OUT.m2v --text "HELLO" [--channel 1]

The stream must carry its pictures in display order (no B-pictures). A pop-on caption with the
text is sent from the first picture on, one byte pair per picture, each pair in a user data
block ("GA94", type 3, one cc_data triplet of field 1) placed before the picture's first slice;
pictures after the caption carry null pairs.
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


def user_data(pair):
    # cc_data: process flag set, one triplet: marker bits, valid, type 0 (field 1), the pair.
    return (b'\x00\x00\x01\xB2GA94\x03' + bytes([0x40 | 1, 0xFF, 0xFC, pair[0], pair[1]]) + b'\xFF')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('inp')
    parser.add_argument('out')
    parser.add_argument('--text', required=True)
    parser.add_argument('--channel', type=int, default=1)
    args = parser.parse_args()
    data = open(args.inp, 'rb').read()
    pairs = caption_pairs(args.text, args.channel)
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
            out += user_data(pairs[picture] if picture < len(pairs) else (0x80, 0x80))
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
