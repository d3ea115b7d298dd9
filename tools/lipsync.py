#!/usr/bin/env python3
"""Lip sync of the player program: how late its sound comes against its picture, measured on the
sample sound multiplex's sync service (a white flash and a 1 kHz beep together at the start of
each second) on live TV of the virtual DVB-T stick. Run under tools/with-xvfb:

  tools/with-xvfb -s "-screen 0 1280x720x24" tools/lipsync.py PLAYER SHELLCTL APP_FOLDER SAMPLES [SECONDS]
  tools/with-xvfb -s "-screen 0 1280x720x24" tools/lipsync.py --tsplay TSPLAY SAMPLES

The picture is read back from the window by ffmpeg's x11grab at 50 frames a second, each frame
stamped with the wall clock; the sound from SDL's disk driver, whose file grows by a device
buffer as the device would start to play it: the file's size is polled against the same clock,
so a byte's offset maps to the moment it is heard. Each flash's first bright frame is paired with
the nearest beep's first loud sample; prints each pair's lag and their median (positive: the
sound comes after the picture), and exits non-zero when the median lies outside +-40 ms.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'acceptance'))
import sound  # noqa: E402
from screen import keys, run  # noqa: E402
from sound_rig import SoundRig, catalogue  # noqa: E402

SYNC_KEYS, OTHER_KEYS = ('3', '4'), ('3', '3')
FPS = 50
LIMIT_MS = 40


def screen_size():
    m = re.search(r'dimensions:\s+(\d+)x(\d+)', run('xdpyinfo').stdout)
    return (int(m.group(1)), int(m.group(2))) if m else (1280, 720)


def grab(seconds, size, path):
    """x11grab of the screen's middle for `seconds`: each frame's wall-clock time and mean luma."""
    w, h = size
    # A small square in the middle only: grabbing the whole screen 50 times a second stalls the
    # X server the player draws through.
    subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-f', 'x11grab', '-use_wallclock_as_timestamps', '1',
                    '-framerate', str(FPS), '-video_size', '64x64',
                    '-i', '%s+%d,%d' % (os.environ['DISPLAY'], w // 2 - 32, h // 2 - 32),
                    '-frames:v', str(int(seconds * FPS)), '-copyts', '-fps_mode', 'passthrough', '-vf',
                    'signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=%s' % path,
                    '-f', 'null', '-'], check=False)
    frames, stamp = [], None
    with open(path) as f:
        for line in f:
            # x11grab stamps in microseconds of the wall clock (pts_time is printed cut to six digits).
            m = re.match(r'frame:\d+\s+pts:(\d+)', line)
            if m:
                stamp = int(m.group(1)) / 1e6
            m = re.match(r'lavfi.signalstats.YAVG=([\d.]+)', line)
            if m and stamp is not None:
                frames.append((stamp, float(m.group(1))))
    return frames


def flashes(frames):
    """The times of the frames where the picture turns bright (each flash's first)."""
    if not frames:
        return []
    low, high = min(y for _, y in frames), max(y for _, y in frames)
    mid = (low + high) / 2
    return [t for (_, a), (t, b) in zip(frames, frames[1:]) if a < mid <= b] if high - low > 50 else []


def beeps(pcm, start_offset, growth):
    """The wall-clock times of each beep's first loud sample: its byte offset in the file mapped
    through `growth`, the (time, size) moments the file was seen to grow."""
    left, _ = sound.channels(pcm)
    found, quiet = [], 0
    for i, s in enumerate(left):
        if abs(s) > 4000:
            if quiet >= sound.RATE // 10:
                found.append(start_offset + i * sound.FRAME)
            quiet = 0
        else:
            quiet += 1
    times = []
    for offset in found:
        before = start_offset
        for t, size in growth:
            if size > offset:
                # The bytes from `before` on began to play when the device took them.
                times.append(t + (offset - before) / (sound.RATE * sound.FRAME))
                break
            before = size
    return times


def measure(rig, seconds, size):
    """The lags (ms) of each flash's beep; the frames and beeps seen."""
    growth, done = [], threading.Event()

    def poll():
        last = rig.disk.size()
        while not done.is_set():
            now = rig.disk.size()
            if now != last:
                growth.append((time.time(), now))
                last = now
            time.sleep(0.001)
    start = rig.disk.size()
    poller = threading.Thread(target=poll)
    poller.start()
    began = time.time()
    try:
        frames = grab(seconds, size, os.path.join(rig.work, 'luma.txt'))
    finally:
        done.set()
        poller.join()
    pcm = rig.disk.read(start, growth[-1][1] if growth else start)
    flash_times = flashes(frames)
    beep_times = beeps(pcm, start, growth)
    lags = []
    for f in flash_times:
        near = min(beep_times, key=lambda b: abs(b - f), default=None)
        # A frame is grabbed up to a frame's time after the flash showed: half of that on average.
        if near is not None and abs(near - f) < 0.5:
            lags.append((near - (f - 0.5 / FPS)) * 1000)
    print('grabbed %d frames (%d flashes) in %.1f s; heard %s (%d beeps)' % (
        len(frames), len(flash_times), time.time() - began, sound.heard(pcm), len(beep_times)))
    return lags, len(frames), len(beep_times)


def tsplay_lags(tsplay, samples, seconds, size):
    """The same measure on tsplay's window (the live graph alone, without the player's pages and
    time-shift): the sync service played from the sample file, its sound to a disk file."""
    work = tempfile.mkdtemp(prefix='lipsync-')
    disk = sound.DiskSound(os.path.join(work, 'sound.raw'))
    # The virtual stick's second multiplex, paced and looping as a broadcast (the file alone ends
    # after its 6 s).
    tuners = os.path.join(work, 'virtual_tuners.xml')
    catalogue(os.path.abspath(samples), tuners, paced=True)
    env = dict(os.environ, CORVEXA_VIRTUAL_TUNERS=tuners, **sound.env(disk.path))
    shown = subprocess.Popen([tsplay, '--card', '0', '--channel', '1', '--program', '34'], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    class Rig:
        pass
    rig = Rig()
    rig.disk, rig.work = disk, work
    try:
        time.sleep(4)
        return measure(rig, seconds, size)
    finally:
        shown.terminate()
        shown.wait()
        shutil.rmtree(work, ignore_errors=True)


def report(lags, frames, heard):
    if not lags:
        print('no flash paired with a beep (%d frames grabbed, %d beeps heard)' % (frames, heard))
        return 1
    lags.sort()
    median = lags[len(lags) // 2]
    print('lags (ms, sound after picture): %s' % ' '.join('%.0f' % v for v in lags))
    print('lip sync: %+.0f ms median over %d flashes (from %+.0f to %+.0f ms; %d frames grabbed at %d/s)' % (
        median, len(lags), lags[0], lags[-1], frames, FPS))
    return 0 if abs(median) <= LIMIT_MS else 1


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--tsplay':
        return report(*tsplay_lags(sys.argv[2], sys.argv[3], 10, screen_size()))
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    player, shellctl, app, samples = sys.argv[1:5]
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 10
    size = screen_size()
    out = tempfile.mkdtemp(prefix='lipsync-')
    rig = SoundRig(player, shellctl, app, samples, out, size)
    try:
        ok, said = rig.scan()
        if not ok:
            print('the scan failed:\n' + said)
            return 1
        if not rig.start() or not rig.live():
            print('no live TV with sound')
            return 1
        # A zap to the other multiplex now and then leaves the sound silent (a fault of its own,
        # the player_sound test's to catch): tried again from a service of the sync's multiplex.
        for attempt in range(3):
            if attempt:
                keys(*OTHER_KEYS, pause=0.3)
                time.sleep(4)
            keys(*SYNC_KEYS, pause=0.3)
            # The new service's sound settled and the channel display gone from over the picture.
            time.sleep(8)
            pcm, _ = rig.disk.record(1.0)
            print('the sync service: %s' % sound.heard(pcm))
            if sound.level(pcm)[0] > sound.SILENT_DB:
                break
        lags, frames, heard = measure(rig, seconds, size)
    finally:
        rig.end()
        shutil.rmtree(out, ignore_errors=True)
    return report(lags, frames, heard)


if __name__ == '__main__':
    sys.exit(main())
