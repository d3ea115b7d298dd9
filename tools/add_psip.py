#!/usr/bin/env python3
"""Gives an ffmpeg-made transport stream the ATSC PSIP a receiver waits for before it calls its
program list complete: an MGT and a terrestrial VCT (channel MAJOR.1, .2, ... per program of the
PAT, in its order), in the null packets at standard repetition. Without them a scan tune waits
out its whole parse time.

Usage: add_psip.py IN.ts OUT.ts [--tsid N] [--major N]
"""
import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import atsc_psip  # noqa: E402
from make_sample_muxes import first_section, insert_si  # noqa: E402


def programs(data):
    """The PAT's program numbers (network PID entry left out)."""
    pat = first_section(data, 0x0000)
    length = ((pat[1] & 0x0F) << 8) | pat[2]
    entries = pat[8:3 + length - 4]
    numbers = [int.from_bytes(entries[i:i + 2], 'big') for i in range(0, len(entries), 4)]
    return [n for n in numbers if n]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('inp')
    parser.add_argument('out')
    parser.add_argument('--tsid', type=int, default=1)
    parser.add_argument('--major', type=int, default=30)
    args = parser.parse_args()
    data = pathlib.Path(args.inp).read_bytes()
    services = [{'short': 'CH%d' % (i + 1), 'major': args.major, 'minor': i + 1, 'sid': sid, 'source': i + 1}
                for i, sid in enumerate(programs(data))]
    vct = atsc_psip.vct(args.tsid, services, False)
    mgt = atsc_psip.mgt([(0x0000, 0x1FFB, vct)])
    insert_si(args.inp, args.out, [(0x1FFB, 0.15, [mgt]), (0x1FFB, 0.4, [vct])])


if __name__ == '__main__':
    main()
