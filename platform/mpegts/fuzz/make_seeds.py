#!/usr/bin/env python3
"""Writes the seed corpora of the transport-stream fuzz targets (run once; the seeds are kept).

The stream is a real one: ffmpeg muxes half a second of test picture and tone (MPEG-2 video,
MP2 audio, PAT/PMT/SDT). Each target gets the form its input takes: whole packets, 192- and
204-byte units, a leading byte that picks the chunk size, a cut mid-packet.
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def real_stream():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "seed.ts")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "0.6",
                        "-c:v", "mpeg2video", "-b:v", "50k", "-c:a", "mp2", "-b:a", "32k",
                        "-metadata", "service_name=Fuzz", "-f", "mpegts", path], check=True)
        with open(path, "rb") as f:
            return f.read()


def packets(ts):
    return [ts[i:i + 188] for i in range(0, len(ts) - 187, 188)]


def pid_of(packet):
    return ((packet[1] & 0x1F) << 8) | packet[2]


def write(folder, name, data):
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def main():
    ts = real_stream()
    all_packets = packets(ts)
    psi = b"".join(p for p in all_packets if pid_of(p) in (0x0000, 0x0011, 0x1000))
    video = b"".join(p for p in all_packets if pid_of(p) == 0x100)[:188 * 12]
    audio = b"".join(p for p in all_packets if pid_of(p) == 0x101)[:188 * 8]
    head = b"".join(all_packets[:24])
    m2ts = b"".join(b"\x00\x00\x00\x00" + p for p in all_packets[:16])
    fec = b"".join(p + b"\xff" * 16 for p in all_packets[:16])

    mpegts = "platform/mpegts/fuzz/corpus"
    write(mpegts + "/sections", "psi.ts", psi)
    write(mpegts + "/sections", "head.ts", head)
    write(mpegts + "/pes", "video.ts", video)
    write(mpegts + "/pes", "audio.ts", audio)
    write(mpegts + "/pes", "head.ts", head)

    # The first byte picks the chunk size the demultiplexer is fed with.
    demux = "platform/dshow/stock/fuzz/corpus/demux"
    write(demux, "whole.ts", b"\x00" + head)
    write(demux, "bytewise.ts", b"\x01" + psi[:188 * 6])
    write(demux, "odd_chunks.ts", b"\x61" + video[:188 * 6] + audio[:188 * 3])

    files = "filters/filesource/fuzz/corpus/packet_sync"
    write(files, "ts188.ts", b"\x00" + head)
    write(files, "m2ts192.ts", b"\x07" + m2ts)
    write(files, "fec204.ts", b"\x2d" + fec)
    write(files, "junk_then_ts.ts", b"\x13" + bytes(range(61)) + head[:188 * 8])
    write(files, "one_packet.ts", b"\x00" + all_packets[0])
    write(files, "cut_short.ts", b"\x05" + head[:188 * 5 + 77])

    shift = "filters/timeshift/fuzz/corpus/splitter"
    write(shift, "ts188.ts", b"\x00\x00" + head)
    write(shift, "fec204.ts", b"\x03\x10" + fec)
    write(shift, "small_samples.ts", b"\x40\x05" + head[:188 * 8])
    write(shift, "resync.ts", b"\x11\x30" + head[:188 * 4 + 90] + head[188 * 10:188 * 16])

    collector = "outside/psiparser/fuzz/corpus/section_collector"
    write(collector, "psi.ts", b"\x00" + psi)
    write(collector, "head_bytewise.ts", b"\x01" + head[:188 * 8])
    write(collector, "mixed.ts", b"\x33" + head)


if __name__ == "__main__":
    sys.exit(main())
