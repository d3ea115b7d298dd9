#!/usr/bin/env python3
"""Multi-view in the running player, by its key, against the limit of 1 s a toggle.

On an X server of its own (1280x720, openbox), each run starts the player on a copy of a home the
acceptance walk's setup phase made (the virtual DVB-T stick and analog board scanned), chooses the
stick, opens live TV and presses the multi-view key three times, 5 s apart, while the screen is
read 50 times a second (ffmpeg's x11grab, reduced to a gray 128x72). Measured from each key:
  on    the thumbnail shows the other card's moving picture (its card started),
  grid  the pictures lie side by side,
  off   the single picture is back, alone;
then on again, and grid* and off* pressed 0.3 s apart while the other card still starts (the
grid must not wait for that start, nor the single picture).
Runs alternate between the players named (a second one, say an older build, is measured in the
same rounds); the last lines give each toggle's min/median/max and the median's ratio to 1 s.

  bench/bench_multiview.py --samples SAMPLES --psidump PSIDUMP [--home HOME] [--rounds N] PLAYER [OTHER]

PLAYER is the optimised build's corvexa-tv-player; SAMPLES and PSIDUMP those of a test build
(build/test/samples, build/test/tools/psidump). Without --home the setup phase runs first (3 min).
"""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ACCEPTANCE = os.path.join(HERE, '..', 'tools', 'acceptance')
sys.path.insert(0, ACCEPTANCE)

SIZE = (1280, 720)
GRAB = (128, 72)
FPS = 50
LIMIT = 1.0
import phases  # noqa: E402
import walk as W  # noqa: E402
from screen import keys  # noqa: E402

# Where the walk compares: the single picture where it stands still, the black beside it where
# the first thumbnail lands, and the thumbnail over the picture.
STILL, THUMB, TILE = phases.MULTIVIEW_STILL, phases.MULTIVIEW_THUMB, phases.MULTIVIEW_TILE
TOGGLES = ('on', 'grid', 'off', 'grid*', 'off*')


class Grabber:
    """The screen 50 times a second, each frame stamped with its arrival."""

    def __init__(self):
        w, h = GRAB
        self.size = w * h
        self.frames = []
        self.process = subprocess.Popen(
            ['ffmpeg', '-loglevel', 'error', '-f', 'x11grab', '-framerate', str(FPS), '-video_size',
             '%dx%d' % SIZE, '-i', os.environ['DISPLAY'], '-vf', 'scale=%d:%d,format=gray' % GRAB, '-f', 'rawvideo',
             '-'], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            frame = self.process.stdout.read(self.size)
            if len(frame) < self.size:
                return
            self.frames.append((time.monotonic(), frame))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.thread.join()

    def at(self, when):
        """The last frame that arrived by `when`."""
        last = None
        for t, frame in self.frames:
            if t > when:
                break
            last = frame
        return last


def pixels(frame, box):
    w, h = GRAB
    x0, y0 = int(box[0] * w), int(box[1] * h)
    x1, y1 = int((box[0] + box[2]) * w), int((box[1] + box[3]) * h)
    return [frame[y * w + x] for y in range(y0, y1) for x in range(x0, x1)]


def difference(a, b, box):
    """Mean absolute difference (0 to 1) of two frames in a box."""
    pa, pb = pixels(a, box), pixels(b, box)
    return sum(abs(x - y) for x, y in zip(pa, pb)) / (255.0 * len(pa))


def first(grabber, since, until, ok):
    """Seconds from `since` to the first frame after it for which ok(frame, its time) holds, else None."""
    for t, frame in grabber.frames:
        if since < t <= until and ok(frame, t):
            return t - since
    return None


def measure(player, home, samples, psidump, out):
    """One run: the seconds of on, grid and off (None where it never came); None when live TV
    was not reached (the walk's steps and screenshots are in `out`)."""
    a = argparse.Namespace(player=player, samples=samples, psidump=psidump, home=home, out=out,
                           size='%dx%d' % SIZE)
    W.catalogue(samples, os.path.join(home, 'acceptance_tuners.xml'))
    W.drives(samples, os.path.join(home, 'VirtualDrives.txt'))
    w = W.Walk(a)
    wm = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    time.sleep(1)
    result = dict.fromkeys(TOGGLES)
    try:
        if not w.start('bench'):
            return result
        ok, text, pic = w.wait(r'set-?up wizard now', 20, 'second-start')
        if ok:
            keys('Right', W.OK)
        phases.choose_dvbt(w, 'bench')
        names = {pid: n for pid, n in w.service_names().items() if pid in (1, 2)}
        phases.live(w, names, 'bench')
        if w.failed:
            return None
        time.sleep(3)
        grabber = Grabber()
        time.sleep(1)
        before = grabber.at(time.monotonic())
        pressed = []
        # Each toggle after the one before has settled, then grid and off 0.3 s apart from the
        # key on, while the other card still starts.
        for gap in (5, 5, 5, 0.3, 0.3, 5):
            pressed.append(time.monotonic())
            keys(W.MULTIVIEW, pause=0)
            time.sleep(gap)
        grabber.stop()
        on, grid, off, _, hurried_grid, hurried_off = pressed
        # The thumbnail black while its card starts, then that card's picture: it differs from the
        # single picture there and moves (two frames 0.2 s apart differ).
        def showing(frame, t):
            later = grabber.at(t + 0.2)
            return (difference(before, frame, TILE) > 0.2 and later is not None and
                    difference(frame, later, TILE) > 0.01)
        result['on'] = first(grabber, on, grid, showing)
        tiled = lambda f, _: difference(before, f, STILL) > 0.03  # noqa: E731
        alone = lambda f, _: max(difference(before, f, STILL), difference(before, f, THUMB)) < 0.015  # noqa: E731
        result['grid'] = first(grabber, grid, off, tiled)
        result['off'] = first(grabber, off, off + 5, alone)
        result['grid*'] = first(grabber, hurried_grid, hurried_off + 5, tiled)
        result['off*'] = first(grabber, hurried_off, hurried_off + 5, alone)
    finally:
        if w.player is not None:
            w.close(20)
        w.stop_services()
        shutil.rmtree(w.run_dir, ignore_errors=True)
        os.killpg(wm.pid, 15)
    return result


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--samples', required=True)
    p.add_argument('--psidump', required=True)
    p.add_argument('--home', help='a home the walk\'s setup phase made (else made first)')
    p.add_argument('--rounds', type=int, default=3)
    p.add_argument('players', nargs='+')
    a = p.parse_args()
    for tool in ('Xvfb', 'openbox', 'xdotool', 'wmctrl', 'ffmpeg', 'tesseract'):
        if shutil.which(tool) is None:
            print('%s missing (tools/install-deps test): skipped' % tool)
            return 0
    players = [os.path.abspath(x) for x in a.players]
    samples, psidump = os.path.abspath(a.samples), os.path.abspath(a.psidump)
    if 'DISPLAY' not in os.environ or os.environ.get('BENCH_MULTIVIEW_INNER') != '1':
        # An X server of our own at the walk's size.
        env = dict(os.environ, BENCH_MULTIVIEW_INNER='1')
        return subprocess.call([os.path.join(HERE, '..', 'tools', 'with-xvfb'), '-s', '-screen 0 %dx%dx24' % SIZE,
                                sys.executable] + sys.argv, env=env)
    scratch = tempfile.mkdtemp(prefix='bench-multiview-')
    try:
        home = a.home
        if not home:
            home = os.path.join(scratch, 'base')
            subprocess.run([sys.executable, os.path.join(ACCEPTANCE, 'walk.py'), '--player', players[0], '--samples',
                            samples, '--psidump', psidump, '--home', home, '--out', os.path.join(scratch, 'setup'),
                            '--phase', 'setup', '--size', '%dx%d' % SIZE], stdout=subprocess.DEVNULL)
        runs = {i: {k: [] for k in TOGGLES} for i in range(len(players))}
        for round_ in range(a.rounds):
            for i, player in enumerate(players):
                run_home = os.path.join(scratch, 'home-%d-%d' % (round_, i))
                shutil.copytree(home, run_home, symlinks=True)
                out = os.path.join(scratch, 'out-%d-%d' % (round_, i))
                with open(os.path.join(scratch, 'walk.log'), 'a') as log, contextlib.redirect_stdout(log):
                    r = measure(player, run_home, samples, psidump, out)
                shutil.rmtree(run_home, ignore_errors=True)
                if r is None:
                    kept = tempfile.mkdtemp(prefix='bench-multiview-failed-')
                    shutil.copytree(out, os.path.join(kept, 'out'))
                    print('round %d, player %d: live TV not reached, not counted (screenshots: %s)' % (
                        round_ + 1, i, kept), flush=True)
                    continue
                print('round %d, player %d: %s' % (round_ + 1, i, ', '.join(
                    '%s %s' % (k, 'never' if v is None else '%.2f s' % v) for k, v in r.items())), flush=True)
                for k, v in r.items():
                    runs[i][k].append(v)
        print()
        for i, player in enumerate(players):
            for k in TOGGLES:
                values = sorted(v for v in runs[i][k] if v is not None)
                missed = len(runs[i][k]) - len(values)
                if not values:
                    print('%s, %s: never in time (%d runs)' % (player, k, missed))
                    continue
                median = values[(len(values) - 1) // 2]
                print('%s, %s: %.2f s (min %.2f, median %.2f, max %.2f over %d runs%s): %.2f x the 1 s limit' % (
                    player, k, median, values[0], median, values[-1], len(values),
                    ', %d never' % missed if missed else '', median / LIMIT))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
