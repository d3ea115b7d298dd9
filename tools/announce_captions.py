#!/usr/bin/env python3
"""Adds an ATSC caption_service_descriptor (A/65, tag 0x86) to every PMT of a transport stream,
for the caption tests: the program then announces its caption services.

Usage: announce_captions.py IN.ts OUT.ts [--digital N]... [--line21 FIELD]...

Each --digital announces CEA-708 service N (1 to 63), each --line21 the line-21 captions of
field 1 or 2, in the order given, language "eng". The PMTs must fit one packet with the
descriptor added (as ffmpeg's do).
"""
import argparse
import struct
import sys


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def descriptor(services):
    body = bytes([0xE0 | len(services)])
    for digital, number in services:
        flags = 0xC0 | number if digital else 0x7E | (number - 1)  # digital: the service; else the field bit
        body += b'eng' + bytes([flags, 0x3F, 0xFF])
    return bytes([0x86, len(body)]) + body


def pmt_pids(packets):
    """PMT PIDs named by the first PAT."""
    for p in packets:
        pid = ((p[1] & 0x1F) << 8) | p[2]
        if pid == 0 and p[1] & 0x40:
            at = 5 + p[4]
            length = ((p[at + 1] & 0x0F) << 8) | p[at + 2]
            entries = p[at + 8:at + 3 + length - 4]
            return {((entries[i + 2] & 0x1F) << 8) | entries[i + 3] for i in range(0, len(entries), 4)
                    if (entries[i] << 8 | entries[i + 1]) != 0}
    return set()


def patched(packet, extra):
    at = 5 + packet[4]  # pointer field
    if packet[at] != 0x02:
        return packet
    length = ((packet[at + 1] & 0x0F) << 8) | packet[at + 2]
    section = bytearray(packet[at:at + 3 + length - 4])
    info_length = ((section[10] & 0x0F) << 8) | section[11]
    section[12 + info_length:12 + info_length] = extra
    info_length += len(extra)
    section[10:12] = struct.pack('>H', 0xF000 | info_length)
    section[1:3] = struct.pack('>H', 0xB000 | (len(section) - 3 + 4))
    section += struct.pack('>I', crc32_mpeg(section))
    if at + len(section) > 188:
        raise SystemExit('the PMT does not fit one packet with the descriptor')
    return bytes(packet[:at]) + bytes(section) + b'\xFF' * (188 - at - len(section))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('inp')
    parser.add_argument('out')
    parser.add_argument('--digital', type=int, action='append', default=[])
    parser.add_argument('--line21', type=int, action='append', default=[])
    args = parser.parse_args()
    data = open(args.inp, 'rb').read()
    packets = [data[i:i + 188] for i in range(0, len(data) - 187, 188)]
    services = [(True, n) for n in args.digital] + [(False, f) for f in args.line21]
    extra = descriptor(services)
    pmts = pmt_pids(packets)
    out = bytearray()
    for p in packets:
        pid = ((p[1] & 0x1F) << 8) | p[2]
        out += patched(p, extra) if pid in pmts and p[1] & 0x40 else p
    open(args.out, 'wb').write(bytes(out))
    return 0


if __name__ == '__main__':
    sys.exit(main())
