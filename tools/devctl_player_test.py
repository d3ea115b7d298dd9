#!/usr/bin/env python3
"""devctl drives the virtual cards through the player's wrapper as the main window does, headless,
on the build's sample multiplexes: every analog input chosen by the type and number --list shows
(each picture a PNG: the tuner's colour bars, the other inputs grey), time-shift into a buffer whose
non-ASCII path the device reports back, the analog card unplugged and plugged in again through the
arrival notifier and previewed again, the analog and the DiSEqC card loaded in one process, and the
T/C stick's cable multiplex scanned and previewed.
  devctl_player_test.py DEVCTL SAMPLES"""
import json
import os
import re
import subprocess
import sys
import tempfile

from unpaced_catalogue import write_unpaced

devctl, samples = sys.argv[1:3]
home = tempfile.mkdtemp()
env = dict(os.environ, CORVEXA_HOME=home, HOME=home, XDG_RUNTIME_DIR=home, CORVEXA_HEADLESS='1',
           CORVEXA_VIRTUAL_TUNERS=os.path.join(samples, 'virtual_tuners.xml'))
env.pop('DEVCTL_LOG', None)
failures = []


def check(condition, message):
    print(('ok: ' if condition else 'FAIL: ') + message)
    if not condition:
        failures.append(message)


# The sample catalogue unpaced, for a scan: only its list is checked, so the tables need not come at
# the broadcast's pace (a preview keeps the paced one).
unpaced = write_unpaced(samples, os.path.join(home, 'unpaced_tuners.xml'))


def run(*args, paced=True):
    done = subprocess.run([devctl, *args], env=env if paced else dict(env, CORVEXA_VIRTUAL_TUNERS=unpaced),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=150)
    out = done.stdout.decode('utf-8', 'replace')
    print('$ devctl ' + ' '.join(args) + '\n' + out)
    return done.returncode, out


def picture(path):
    """(width, height, mean saturation) of a PNG, by ffprobe's signalstats; None when unreadable."""
    if not os.path.exists(path):
        return None
    out = subprocess.run(['ffprobe', '-v', 'error', '-f', 'lavfi', '-i', 'movie=%s,signalstats' % path.replace(':', r'\:'),
                          '-show_entries', 'frame=width,height:frame_tags=lavfi.signalstats.SATAVG', '-of', 'json'],
                         stdout=subprocess.PIPE).stdout
    frames = json.loads(out or b'{}').get('frames', [])
    if not frames:
        return None
    f = frames[0]
    return f['width'], f['height'], float(f.get('tags', {}).get('lavfi.signalstats.SATAVG', 0))


code, listing = run('--list')
# The first card of each class: the built-in analog board (model 130), not the V-Chip board after it.
devices = {}
for m in re.finditer(r'^(\d+): .*?\[(\w+)\] inputs:(.*)$', listing, re.M):
    devices.setdefault(m.group(2), (m.group(1), m.group(3)))
check('AnalogTV' in devices and 'DVBSDevice' in devices, 'the analog card and the DiSEqC card load in one process')
analog, inputs = devices.get('AnalogTV', ('-1', ''))
numbered = re.findall(r' ([^()]+)\((\d+):(\d+)\)', inputs)
check([(t, n) for _, t, n in numbered] == [('1', '1'), ('2', '1'), ('3', '1'), ('3', '2'), ('4', '1')],
      'the analog inputs listed with their numbers: %s' % numbered)

for name, kind, number in numbered:
    if kind == '4':
        continue  # FM radio has no picture
    png = os.path.join(home, 'input-%s-%s.png' % (kind, number))
    code, out = run('input', analog, '%s:%s' % (kind, number), '--seconds', '1', '--png', png)
    shown = picture(png)
    want = name + ('' if number == '1' else ' ' + number)
    check(code == 0 and ('input: %s (%s:%s)' % (want, kind, number)) in out, 'input %s:%s is %s' % (kind, number, want))
    check(shown is not None and shown[:2] == (720, 480), 'input %s:%s shows a 720x480 picture (%s)' % (kind, number, shown))
    if shown:
        coloured = shown[2] > 20
        check(coloured == (kind == '1'), 'input %s:%s: %s (mean saturation %.1f)' %
              (kind, number, 'the tuner\'s colour bars' if kind == '1' else 'a grey picture', shown[2]))

buffer = os.path.join(home, 'Zeitversetzt Ü 时移.tsb')
png = os.path.join(home, 'timeshift.png')
code, out = run('timeshift', analog, '1:1', '--buffer', buffer, '--seconds', '2', '--png', png)
check(code == 0 and ('time-shift buffer: %s' % buffer) in out, 'time-shift reports its buffer path back')
check((picture(png) or (0, 0))[:2] == (352, 240), 'the time-shifted picture shows')

png = os.path.join(home, 'replug.png')
code, out = run('replug', analog, '--seconds', '1', '--png', png)
check(code == 0 and re.search(r'removal .*unloaded', out) and re.search(r'arrival .*created 1', out) is not None,
      'the analog card unplugged, reloaded and created again')
check((picture(png) or (0, 0, 0))[2] > 20, 'after the replug the tuner\'s bars show again')

stick = next((m.group(1) for m in re.finditer(r'^(\d+): virtual:\d+:Corvexa Virtual DVB-T/C ', listing, re.M)), None)
check(stick is not None, 'the T/C stick has a device')
if stick is not None:
    code, out = run('scan', stick, paced=False)
    check(code == 0 and re.search(r'mux 346000: 1 program', out) is not None, 'the cable multiplex scanned on the stick')
    png = os.path.join(home, 'cable.png')
    code, out = run('preview', stick, '--seconds', '2', '--png', png)
    check(code == 0 and (picture(png) or (0, 0))[:2] == (720, 576), 'the cable program shows')

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('devctl drives the virtual cards as the player does')
