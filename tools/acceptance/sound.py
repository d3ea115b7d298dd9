"""What the player's speakers gave, as SDL's disk audio driver writes it: SDL_AUDIODRIVER=disk and
SDL_DISKAUDIOFILE=PATH make the player's one sound device write its raw output to PATH (signed
16-bit stereo at 48 kHz, the format our mixer opens the device in) at the pace a sound card takes
it. Levels are ffmpeg's volumedetect over a stretch of that file, the same measure taken of a
sample's own audio; tones are counted per channel."""
import array
import os
import re
import subprocess
import sys
import time

RATE, CHANNELS, WIDTH = 48000, 2, 2
FRAME = CHANNELS * WIDTH
# volumedetect's floor: a stretch of zeros reads -91 dB.
SILENT_DB = -80.0


def env(path):
    """The environment entries that send the player's sound to `path`."""
    return {'SDL_AUDIODRIVER': 'disk', 'SDL_DISKAUDIOFILE': path}


def volumedetect(args, data=None):
    """(mean, max) in dB as ffmpeg's volumedetect gives them for its input, None when it read none."""
    done = subprocess.run(['ffmpeg', '-nostdin', '-hide_banner', '-v', 'info'] + args +
                          ['-af', 'volumedetect', '-f', 'null', '-'], input=data, capture_output=True)
    text = done.stderr.decode(errors='replace')
    mean = re.search(r'mean_volume: (-?[\d.]+|-inf) dB', text)
    peak = re.search(r'max_volume: (-?[\d.]+|-inf) dB', text)
    if not mean or not peak:
        return None
    return tuple(-91.0 if v.group(1) == '-inf' else float(v.group(1)) for v in (mean, peak))


def service_level(ts, program, seconds=None):
    """ffmpeg's (mean, max) for the first audio track of a multiplex's program."""
    args = ['-i', ts, '-map', '0:p:%d:a:0' % program]
    if seconds:
        args = ['-t', str(seconds)] + args
    return volumedetect(args)


class DiskSound:
    """The disk driver's file, read while the player writes it."""

    def __init__(self, path):
        self.path = path

    def size(self):
        try:
            return os.path.getsize(self.path) // FRAME * FRAME
        except OSError:
            return 0

    def read(self, start, end):
        try:
            with open(self.path, 'rb') as f:
                f.seek(start)
                return f.read(max(0, end - start) // FRAME * FRAME)
        except OSError:
            return b''

    def record(self, seconds):
        """The bytes written over the next `seconds` (what was heard then), with the time they took.
        The driver opens its file afresh each time the device opens (the first graph's sound after
        none): a file that shrank is read from its start."""
        start, began = self.size(), time.time()
        time.sleep(seconds)
        end = self.size()
        return self.read(start if end >= start else 0, end), time.time() - began

    def grows(self, seconds=1.5):
        """Whether the file grows within `seconds` (the device is open and draining)."""
        last, end = self.size(), time.time() + seconds
        while time.time() < end:
            time.sleep(0.1)
            now = self.size()
            if now > last:
                return True
            last = now
        return False


def level(pcm):
    """(mean, max) in dB of raw output, as volumedetect gives them; (-91, -91) for nothing."""
    if len(pcm) < FRAME:
        return (-91.0, -91.0)
    return volumedetect(['-f', 's16le', '-ar', str(RATE), '-ac', str(CHANNELS), '-i', 'pipe:0'], pcm) or (-91.0, -91.0)


def channels(pcm):
    """Each channel's samples of raw output."""
    samples = array.array('h')
    samples.frombytes(pcm[:len(pcm) // FRAME * FRAME])
    if sys.byteorder != 'little':
        samples.byteswap()
    return samples[0::2], samples[1::2]


def rms(samples):
    """The root mean square of a channel, as a share of full scale."""
    if not samples:
        return 0.0
    return (sum(s * s for s in samples) / len(samples)) ** 0.5 / 32768.0


def tone(samples):
    """A channel's frequency in Hz by its rising zero crossings (a sine's own), 0 when silent."""
    if rms(samples) < 1e-3:
        return 0.0
    crossings = [i for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def heard(pcm):
    """A line on raw output: its length, level and each channel's tone."""
    left, right = channels(pcm)
    mean, peak = level(pcm)
    return '%.1f s, mean %.1f dB, max %.1f dB, tones %.0f/%.0f Hz' % (
        len(pcm) / FRAME / RATE, mean, peak, tone(left), tone(right))
