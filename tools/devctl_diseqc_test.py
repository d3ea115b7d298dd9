#!/usr/bin/env python3
"""devctl diseqc on the virtual DVB-S card as a user runs it, through the player's controller,
control layer, device and graph down to the virtual dish. With a sixteen-port committed switch
(connection type 9), port 3 is command 102, E0 10 38 F2: switch input 1, horizontal, low band.
A transponder there does not lock while the switch stands at port 8 (input 2, horizontal, high
band) and locks once port 3 is sent; the dish records each message under the controller's request
id. A goto to stored position 12 turns the dish to the second satellite, whose transponder then
locks. Each scan-mode tune lists the programs ffprobe -show_programs finds in the multiplex, and
the program found plays: its picture reaches the renderer."""
import atexit
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from unpaced_catalogue import write_unpaced

devctl, samples = sys.argv[1], sys.argv[2]
if not os.path.exists(os.path.join(samples, 'virtual_tuners.xml')):
    print('no sample multiplexes in', samples)
    sys.exit(77)
home = tempfile.mkdtemp()
atexit.register(shutil.rmtree, home, True)
# The sample catalogue unpaced: the program lists come at once, and the picture checked is a still
# test card, which shows at any pace.
unpaced = write_unpaced(samples, os.path.join(home, 'virtual_tuners.xml'))
env = dict(os.environ, CORVEXA_HOME=home, HOME=home, XDG_RUNTIME_DIR=home, CORVEXA_HEADLESS='1',
           CORVEXA_VIRTUAL_TUNERS=unpaced)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print('FAIL:', message)


def run(*args):
    r = subprocess.run([devctl, *args], env=env, cwd=home, capture_output=True, text=True, timeout=150)
    print('$ devctl', ' '.join(args))
    print(r.stdout)
    if r.returncode:
        print(r.stderr[-3000:])
    check(r.returncode == 0, 'devctl %s exits with %d' % (' '.join(args), r.returncode))
    return r.stdout


def ffprobe_programs(name):
    out = subprocess.run(['ffprobe', '-v', 'error', '-show_programs', '-of', 'json', os.path.join(samples, name)],
                         capture_output=True, text=True, check=True).stdout
    return sorted((p['program_num'], p.get('tags', {}).get('service_name', ''))
                  for p in json.loads(out).get('programs', []))


def listed_after(out, marker):
    """The programs devctl lists after the line holding `marker` (up to the next step)."""
    lines = out.splitlines()
    start = next((i for i, line in enumerate(lines) if marker in line), None)
    if start is None:
        return None
    found = []
    for line in lines[start + 1:]:
        m = re.match(r'  program (\d+) (.*)$', line)
        if m:
            found.append((int(m.group(1)), m.group(2)))
        elif not re.match(r'\d+ program\(s\)', line):
            break
    return sorted(found)


def picture_matches(shot, mux):
    """The snapshot shows the multiplex's test card: its still upper part against a decoded frame."""
    ref = os.path.join(home, 'ref.png')
    subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-y', '-ss', '1', '-i', os.path.join(samples, mux),
                    '-frames:v', '1', ref], check=True)
    r = subprocess.run(['ffmpeg', '-nostdin', '-v', 'info', '-i', shot, '-i', ref, '-lavfi',
                        '[0]crop=720:200:0:0[a];[1]crop=720:200:0:0[b];[a][b]psnr', '-f', 'null', '-'],
                       capture_output=True, text=True)
    m = re.search(r'average:([0-9.]+|inf)', r.stderr)
    psnr = float(m.group(1)) if m else 0.0
    print('picture of', mux, 'PSNR', psnr)
    return psnr > 30


listing = run('--list')
card = next((m.group(1) for m in re.finditer(r'^(\d+): .*\[DVBSDevice\]', listing, re.M)), None)
check(card is not None, 'devctl lists the virtual DVB-S card')
if card is None:
    sys.exit(1)

# Port 8 first (a program on input 2), then the transponder behind port 3, then port 3.
shot = os.path.join(home, 'port3.png')
out = run('diseqc', card, '--port', '8', '--type', '9', '--tune', '12188000:H:27500', '--tune', '10714000:H',
          '--port', '3', '--type', '9', '--seconds', '3', '--png', shot)
check('port 8 type 9: sent' in out, 'port 8 of type 9 is sent')
check(listed_after(out, 'tune 12188000 kHz H 27500 kS/s: locked') == ffprobe_programs('dvbs-12188000h-p1.ts'),
      'behind port 8 the scan tune lists what ffprobe finds in dvbs-12188000h-p1.ts')
check('tune 10714000 kHz H 22000 kS/s: no lock' in out, 'the transponder behind port 3 does not lock before the command')
check('port 3 type 9: sent' in out, 'port 3 of type 9 is sent')
check(listed_after(out, 'after it: locked') == ffprobe_programs('dvbs-10714000h-p0.ts'),
      'after port 3 it locks and the scan tune lists what ffprobe finds in dvbs-10714000h-p0.ts')
heard = re.findall(r'heard request (\d+) at \d+ ms: ([0-9A-F ]+)$', out, re.M)
check(heard == [('1', 'E0 10 38 F7'), ('2', 'E0 10 38 F2')],
      'the dish heard E0 10 38 F7 under request 1 and E0 10 38 F2 under request 2: %s' % heard)
check(os.path.exists(shot) and picture_matches(shot, 'dvbs-10714000h-p0.ts'),
      'the program behind port 3 reaches the renderer')

# The second satellite sits at the positioner's stored position 12.
shot = os.path.join(home, 'goto12.png')
out = run('diseqc', card, '--tune', '11362000:H', '--goto', '12', '--seconds', '3', '--png', shot)
check('tune 11362000 kHz H 22000 kS/s: no lock' in out, 'the satellite at 12 is not received at the reference')
check('goto 12: sent' in out, 'goto 12 is sent')
waited = re.search(r'after it: locked after (\d+) ms', out)
check(waited is not None and int(waited.group(1)) >= 1000,
      'the transponder locks once the dish has turned, which takes the catalogue\'s 2 s')
check(listed_after(out, 'after it: locked') == ffprobe_programs('dvbs-12188000h-p1.ts'),
      'at position 12 the scan tune lists what ffprobe finds in the multiplex there')
heard = re.findall(r'heard request (\d+) at \d+ ms: ([0-9A-F ]+)$', out, re.M)
check(heard == [('1', 'E0 31 6B 0C')], 'the dish heard Goto 12 under request 1: %s' % heard)
check(os.path.exists(shot) and picture_matches(shot, 'dvbs-12188000h-p1.ts'),
      'the program at position 12 reaches the renderer')

if failures:
    print('%d check(s) failed' % len(failures))
    sys.exit(1)
print('all checks passed')
