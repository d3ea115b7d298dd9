#!/usr/bin/env python3
"""The player is heard: the player program on live TV of the virtual DVB-T stick, its sound written
by SDL's disk driver, in one start. Each sample codec's service (MP2, AAC, E-AC-3, AC-3) is chosen
by its number and heard at ffmpeg's level for that service (volumedetect, within 1 dB) on its own
tone; mute (F8) gives silence and F8 again the tone; back on the first service, pause (time-shift)
gives silence and Play the tone again. Run under tools/with-xvfb.

  player_sound_xvfb_test.py PLAYER SHELLCTL APP_FOLDER SAMPLES [OUT]
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'acceptance'))
import sound  # noqa: E402
from screen import keys  # noqa: E402
from sound_rig import MUTE, PAUSE, PLAY, SoundRig  # noqa: E402

# (codec, multiplex, program, the channel number's keys, the service's tone in Hz)
SERVICES = (('MP2', 'dvbt-474000.ts', 1, ('5',), 440),
            ('AAC', 'dvbt-482000-sound.ts', 31, ('3', '1'), 500),
            ('E-AC-3', 'dvbt-482000-sound.ts', 32, ('3', '2'), 600),
            ('AC-3', 'dvbt-482000-sound.ts', 33, ('3', '3'), 700))
MAX_LEVEL_GAP_DB = 1.0


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    player, shellctl, app, samples = sys.argv[1:5]
    for tool in ('openbox', 'wmctrl', 'xdotool', 'import', 'tesseract', 'ffmpeg'):
        if shutil.which(tool) is None:
            print('%s missing (tools/install-deps test): skipped' % tool)
            return 0
    if not os.path.exists(os.path.join(samples, 'dvbt-482000-sound.ts')):
        print('no sound sample multiplex in %s' % samples)
        return 1
    out = sys.argv[5] if len(sys.argv) > 5 else tempfile.mkdtemp(prefix='player-sound-')
    rig = SoundRig(player, shellctl, app, samples, out)
    failed = []

    def check(name, ok, detail):
        print('%s %-14s %s' % ('PASS' if ok else 'FAIL', name, detail), flush=True)
        if not ok:
            failed.append(name)
        return ok

    try:
        ok, said = rig.scan()
        if not check('scan', ok, 'shellctl scanned the stick\'s multiplexes'):
            print(said)
            return 1
        if not check('start', rig.start(), 'the player shows its window'):
            return 1
        if not check('sound', rig.live(), 'live TV from the TV menu is heard'):
            return 1
        for codec, mux, program, digits, hz in SERVICES:
            keys(*digits, pause=0.3)
            _, found = rig.wait_tone(hz)
            if not check('%s-tone' % codec, found, 'channel %s heard on its %d Hz tone' % (''.join(digits), hz)):
                continue
            pcm, _ = rig.disk.record(4.0)
            ours = sound.level(pcm)
            theirs = sound.service_level(os.path.join(samples, mux), program)
            gap = abs(ours[0] - theirs[0]) if theirs else 99.0
            check('%s-level' % codec, gap <= MAX_LEVEL_GAP_DB,
                  'heard %s; ffmpeg gives the service mean %.1f dB (gap %.2f dB)' % (
                      sound.heard(pcm), theirs[0] if theirs else float('nan'), gap))
        # Mute on the last service: silence, then its tone again.
        hz = SERVICES[-1][4]
        keys(MUTE)
        pcm, quiet = rig.wait_silence()
        check('mute', quiet and rig.disk.grows(), 'F8 mutes: %s' % sound.heard(pcm))
        keys(MUTE)
        pcm, back = rig.wait_tone(hz, 10)
        check('unmute', back, 'F8 again brings the tone back: %s' % sound.heard(pcm))
        # Pause and Play on the first service, back across the multiplexes: time-shift pauses its
        # picture's stream with the sound.
        hz = SERVICES[0][4]
        keys(*SERVICES[0][3], pause=0.3)
        _, found = rig.wait_tone(hz)
        check('back', found, 'channel %s heard again after the zap back' % ''.join(SERVICES[0][3]))
        keys(PAUSE)
        pcm, quiet = rig.wait_silence()
        check('pause', quiet, 'time-shift pause silences the sound: %s' % sound.heard(pcm))
        time.sleep(2)
        keys(PLAY)
        pcm, back = rig.wait_tone(hz, 15)
        check('resume', back, 'Play brings the tone back: %s' % sound.heard(pcm))
    finally:
        rig.end()
    if failed or len(sys.argv) > 5:
        print('%d failed%s; screenshots and the player\'s log: %s' % (
            len(failed), (' (%s)' % ', '.join(failed)) if failed else '', out))
    else:
        shutil.rmtree(out, ignore_errors=True)
        print('0 failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
