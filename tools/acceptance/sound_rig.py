"""The player program on live TV of the virtual DVB-T stick, its sound written by SDL's disk driver:
for the tests and tools that listen to it (player/shell/tests/player_sound_xvfb_test.py,
tools/lipsync.py). Run under tools/with-xvfb.

The home is made once: shellctl scans the stick's multiplexes (the walk's sample one and the sound
one, whose services carry AAC, E-AC-3, AC-3, a flash with a beep and sides that differ) into it,
unpaced; then the player starts on it with the multiplexes paced as a broadcast is, under a window
manager, and is driven by X key events as a viewer drives it."""
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time

import sound
from screen import Screen, keys, run, stop_services

# The remote's keys as the player maps them (player/shell/accelerators.cpp).
LIVE, PAUSE, PLAY, MUTE, OK, CLOSE = 'ctrl+shift+t', 'ctrl+p', 'ctrl+shift+p', 'F8', 'Return', 'alt+F4'
VOLUME_DOWN, VOLUME_UP = 'F9', 'F10'
MAIN_MENU, MY_TV = 'alt+Home', 'ctrl+t'

CARD = 'Corvexa Virtual DVB-T'
MUXES = (('474000', 'dvbt-474000.ts'), ('482000', 'dvbt-482000-sound.ts'))


def catalogue(samples, path, paced, muxes=MUXES):
    with open(path, 'w') as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<VirtualTuners Paced="%d">\n' % (1 if paced else 0))
        f.write('  <Card Name="%s" CardId="110" Standards="DVB-T" Inputs="Antenna">\n' % CARD)
        for khz, name in muxes:
            f.write('    <Mux Standard="DVB-T" Frequency="%s" Bandwidth="8" File="%s" Strength="82" Quality="91"/>\n'
                    % (khz, os.path.join(samples, name)))
        f.write('  </Card>\n  <AnalogCard BuiltIn="1"/>\n</VirtualTuners>\n')


class SoundRig:
    def __init__(self, player, shellctl, app, samples, out, size=(1280, 720), home=None, muxes=MUXES):
        self.player_path, self.shellctl, self.app = (os.path.abspath(v) for v in (player, shellctl, app))
        self.samples = os.path.abspath(samples)
        # (frequency in kHz, file) of the stick's multiplexes: the samples' own unless a test names its own
        self.muxes = muxes
        self.out = os.path.abspath(out)
        os.makedirs(self.out, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix='cvx-sound-')
        self.home = os.path.join(self.work, 'home')
        self.run_dir = os.path.join(self.work, 'run')
        if home:
            # A home the wizard made (the walk's setup phase): its DVB-T lists made afresh by the scan.
            shutil.copytree(home, self.home, symlinks=True)
            lists = os.path.join(self.home, '.local', 'share', 'Corvexa TV Player')
            for name in os.listdir(lists) if os.path.isdir(lists) else ():
                if re.match(r'P[IG]_\d+_5_\d\.xml$', name):
                    os.remove(os.path.join(lists, name))
        for d in (self.home, self.run_dir):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.tuners = os.path.join(self.work, 'virtual_tuners.xml')
        self.disk = sound.DiskSound(os.path.join(self.work, 'sound.raw'))
        self.screen = Screen(self.out, *size)
        self.env = dict(os.environ, HOME=self.home, CORVEXA_HOME=self.home, XDG_RUNTIME_DIR=self.run_dir,
                        TMPDIR=self.work, CORVEXA_VIRTUAL_TUNERS=self.tuners,
                        DBUS_SESSION_BUS_ADDRESS='unix:path=/nonexistent',
                        DBUS_SYSTEM_BUS_ADDRESS='unix:path=/nonexistent')
        for name in ('CORVEXA_HEADLESS', 'CORVEXA_SCREEN', 'CORVEXA_APP_DIR', 'SDL_AUDIODRIVER'):
            self.env.pop(name, None)
        self.player = None
        self.wm = None

    # --- the home ------------------------------------------------------------------------------
    def scan(self):
        """The stick's lists made by shellctl's scan of its multiplexes; its output."""
        catalogue(self.samples, self.tuners, paced=False, muxes=self.muxes)
        env = dict(self.env, CORVEXA_APP_DIR=self.app)
        done = subprocess.run([self.shellctl, 'source', '5'], env=env, cwd=self.work, capture_output=True, text=True,
                              timeout=240)
        self.stop_services()
        catalogue(self.samples, self.tuners, paced=True, muxes=self.muxes)
        device = 'virtual:0:' + CARD
        ok = done.returncode == 0 and self.set_values(
            ('Software', 'Corvexa TECHNOLOGIES, Inc.', 'Zelk Lanthorn'),
            [('ActiveDevicePnpID', 1, (device + '\0').encode('utf-16-le'))])
        return ok, done.stdout + done.stderr

    def set_values(self, path, values):
        """Values set in the registry store's current-user hive (platform/win32/registry.cpp) as
        the TV menu's device box leaves them: the stick as the active device (the player would
        start on the built-in analog board, first in its order)."""
        try:
            db = sqlite3.connect(os.path.join(self.home, 'HKCU.db'))
            key = 1
            for part in path:
                row = db.execute('SELECT id FROM keys WHERE parent=? AND fold=?',
                                 (key, part.upper().encode('utf-16-be'))).fetchone()
                if row is None:
                    return False
                key = row[0]
            for name, kind, data in values:
                db.execute('INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) '
                           'ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data',
                           (key, name.encode('utf-16-le'), name.upper().encode('utf-16-be'), kind, data))
            db.commit()
            db.close()
            return True
        except sqlite3.Error:
            return False

    # --- the player ----------------------------------------------------------------------------
    def start(self, *args):
        """The player with its sound to the disk file, its window found and given the focus."""
        if self.wm is None:
            self.wm = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
            time.sleep(1)
        log = open(os.path.join(self.out, 'player.log'), 'w')
        env = dict(self.env, **sound.env(self.disk.path))
        self.player = subprocess.Popen([self.player_path] + list(args), env=env, cwd=self.home, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        end = time.time() + 90
        while time.time() < end:
            found = [line.split()[0] for line in run('wmctrl', '-lp', env=self.env).stdout.splitlines()
                     if len(line.split()) > 2 and line.split()[2] == str(self.player.pid)]
            if found:
                run('xdotool', 'windowactivate', found[-1])
                return True
            if self.player.poll() is not None:
                return False
            time.sleep(0.3)
        return False

    def live(self, timeout=40):
        """Live TV as a viewer reaches it: the start's questions answered No, the main menu, the TV
        menu, the live key; whether its sound comes (above silence) within `timeout` seconds."""
        for _ in range(5):
            time.sleep(2)
            text = self.screen.ocr(self.screen.grab(os.path.join(self.work, 'look.png')))
            if re.search(r'set-?up wizard|Scan for channels', text, re.I):
                keys('Right', OK, pause=1.0)
        keys(MAIN_MENU, pause=2)
        keys(MY_TV, pause=3)
        keys(LIVE)
        end = time.time() + timeout
        while time.time() < end:
            pcm, _ = self.disk.record(1.0)
            if sound.level(pcm)[0] > sound.SILENT_DB:
                return True
        self.screen.shot('no-live-sound')
        return False

    def close(self):
        if self.player is None:
            return
        keys(CLOSE)
        try:
            self.player.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(self.player.pid, signal.SIGKILL)
            self.player.wait()
        self.player = None

    def stop_services(self):
        """The services the player starts (scheduler, remote, status) outlive it: ours end here."""
        stop_services(self.run_dir)

    def end(self):
        self.close()
        self.stop_services()
        if self.wm is not None:
            os.killpg(self.wm.pid, signal.SIGTERM)
            self.wm = None
        shutil.rmtree(self.work, ignore_errors=True)

    # --- what is heard -------------------------------------------------------------------------
    def wait_tone(self, hz, timeout=20, tolerance=0.03):
        """Seconds of sound in turn until both channels carry a tone within `tolerance` of `hz` (a
        zap's new service heard); the last second heard and whether it was that tone."""
        end = time.time() + timeout
        pcm = b''
        while time.time() < end:
            pcm, _ = self.disk.record(1.0)
            left, right = sound.channels(pcm)
            if all(abs(sound.tone(c) - hz) <= tolerance * hz for c in (left, right)):
                return pcm, True
        return pcm, False

    def wait_silence(self, timeout=10):
        """Half seconds of sound until one is silent; the last and whether it was."""
        end = time.time() + timeout
        pcm = b''
        while time.time() < end:
            pcm, _ = self.disk.record(0.5)
            if len(pcm) and sound.level(pcm)[1] <= sound.SILENT_DB:
                return pcm, True
        return pcm, False
