#!/usr/bin/env python3
"""devctl as a new user runs it on the virtual tuner, headless, with its own CORVEXA_HOME and
multiplexes made for this run (broadcast time a minute ago, so the guide's events still run):
--list shows the virtual cards; scan 0 writes the services ffprobe -show_programs finds in each
multiplex; preview 0 shows a program's picture (the snapshot is one of the program's frames, by
ffmpeg's PSNR); record 0 writes a file ffprobe reads with the program's video and sound, and fails
in words into a file that cannot be created; the guide
thread filled during the preview is in "epg.dat", and devctl epg in a new process lists the events
psidump decodes from the multiplex's EIT. The ATSC card scans, previews and keeps its guide the
same way; the T/C card scans its cable multiplex on its DVB-C input, previews its program and keeps
its guide.
  devctl_test.py DEVCTL PSIDUMP SI_SECTIONS"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from unpaced_catalogue import write_unpaced

devctl, psidump, si_sections = sys.argv[1:4]
here = os.path.dirname(os.path.abspath(__file__))
scratch = tempfile.mkdtemp()
home = os.path.join(scratch, 'home')
muxes = os.path.join(scratch, 'muxes')
os.makedirs(home)
failures = []


def check(condition, message):
    print(('ok: ' if condition else 'FAIL: ') + message)
    if not condition:
        failures.append(message)


files = ['dvbt-474000.ts', 'dmbth-546000.ts', 'atsc-ch30.ts', 'dvbc-346000.ts']
subprocess.run([sys.executable, os.path.join(here, 'make_sample_muxes.py'), '--si-sections', si_sections, '--out', muxes,
                '--seconds', '6', '--start', str(int(time.time()) - 60)] + sum((['--only', f] for f in files), []),
               check=True)
catalogue = os.path.join(muxes, 'virtual_tuners.xml')
env = dict(os.environ, CORVEXA_HOME=home, HOME=home, XDG_RUNTIME_DIR=home, CORVEXA_HEADLESS='1',
           CORVEXA_VIRTUAL_TUNERS=catalogue)
env.pop('DEVCTL_LOG', None)


# The same catalogue unpaced, for the scans: only their lists are checked (a preview keeps the pace,
# its guide thread reads the events as they come).
unpaced = write_unpaced(muxes, os.path.join(scratch, 'unpaced_tuners.xml'))


def run(*args, paced=True):
    done = subprocess.run([devctl, *args], env=env if paced else dict(env, CORVEXA_VIRTUAL_TUNERS=unpaced),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    out = done.stdout.decode('utf-8', 'replace')
    print('$ devctl ' + ' '.join(args) + '\n' + out)
    return done.returncode, out


def probe(path, *what):
    return json.loads(subprocess.run(['ffprobe', '-v', 'error', *what, '-of', 'json', path], stdout=subprocess.PIPE,
                                     check=True).stdout)


def mux_files(card):
    root = ET.parse(catalogue).getroot()
    found = {}
    for c in root.iter('Card'):
        if c.get('Name') == card:
            for m in c.iter('Mux'):
                found[int(m.get('Frequency'))] = os.path.join(muxes, m.get('File'))
    return found


def list_path(card_name):
    return os.path.join(home, 'devctl_programs_%s.txt' % re.sub(r'[^A-Za-z0-9-]', '_', card_name))


def program_list(card_name):
    """The card's list: frequency -> {sid: (pmt, video, audio, name)}."""
    listed = {}
    with open(list_path(card_name), encoding='utf-8') as f:
        for line in f:
            head, name = line.rstrip('\n').split(' name=', 1)
            fields = dict(pair.split('=') for pair in head.split())
            listed.setdefault(int(fields['frequency']), {})[int(fields['sid'])] = (
                int(fields['pmt']), int(fields['video']), int(fields['audio']), name)
    return listed


def probed_programs(path):
    programs = {}
    for p in probe(path, '-show_programs').get('programs', []):
        streams = p.get('streams', [])
        first = lambda kind: next((int(s['id'], 16) for s in streams if s.get('codec_type') == kind), 0)
        programs[p['program_num']] = (p['pmt_pid'], first('video'), first('audio'),
                                      p.get('tags', {}).get('service_name'))
    return programs


def best_psnr(snapshot, mux, program):
    """The highest PSNR of the snapshot against each of the program's frames in the multiplex."""
    stats = os.path.join(scratch, 'psnr.txt')
    subprocess.run(['ffmpeg', '-v', 'error', '-i', mux, '-loop', '1', '-i', snapshot, '-filter_complex',
                    '[0:p:%d:v][1:v]psnr=stats_file=%s' % (program, stats), '-shortest', '-f', 'null', '-'],
                   check=True)
    values = [float(m) for m in re.findall(r'psnr_avg:([0-9.]+|inf)', open(stats).read().replace('inf', '999'))]
    return max(values) if values else 0


def scan_matches(card_index, card_name):
    code, out = run('scan', str(card_index), paced=False)
    check(code == 0, 'scan %d ends well' % card_index)
    listed = program_list(card_name)
    for khz, path in mux_files(card_name).items():
        want = probed_programs(path)
        got = listed.get(khz, {})
        if card_name.endswith('ATSC'):
            # ffprobe reads no service name from PSIP; the ids and PIDs must match.
            got = {sid: v[:3] for sid, v in got.items()}
            want = {sid: v[:3] for sid, v in want.items()}
        check(got == want, '%s %d kHz: list %s, ffprobe %s' % (card_name, khz, got, want))


def preview_shows(card_index, card_name, program):
    png = os.path.join(scratch, 'preview-%d-%d.png' % (card_index, program))
    code, out = run('preview', str(card_index), '--program', str(program), '--seconds', '5', '--png', png)
    check(code == 0 and ('snapshot %s: saved' % png) in out, 'preview %d program %d saves a snapshot' %
          (card_index, program))
    if not os.path.exists(png):
        return out
    mux = next(path for khz, path in mux_files(card_name).items() if program in probed_programs(path))
    video = next(s for s in probe(mux, '-show_streams')['streams'] if s['codec_type'] == 'video')
    shot = probe(png, '-show_streams')['streams'][0]
    check((shot['width'], shot['height']) == (video['width'], video['height']),
          'snapshot %dx%d, program %dx%d' % (shot['width'], shot['height'], video['width'], video['height']))
    psnr = best_psnr(png, mux, program)
    check(psnr > 35, 'snapshot is one of program %d\'s pictures (best PSNR %.1f dB)' % (program, psnr))
    return out


def eit_events(path, atsc_program=None):
    """psidump's EIT events per service that have not ended: {sid: {(start, duration, name)}}. ATSC
    EITs name the source, whose events belong to `atsc_program`; their times are as psidump and
    the guide records both keep them (GPS seconds)."""
    now = time.time()
    events, service, current = {}, None, None
    text = subprocess.run([psidump, path], stdout=subprocess.PIPE, check=True).stdout.decode('utf-8', 'replace')
    for line in text.splitlines():
        m = re.match(r'EIT\s+table 0x[0-9A-F]+\s+service (\d+)', line)
        if m:
            service = int(m.group(1))
            continue
        if re.match(r'EIT-\d+\s+source \d+', line):
            service = atsc_program
            continue
        if not line.startswith(' '):
            service = None
            continue
        m = re.match(r'\s+event \d+\s+(\S+ \S+) (?:UTC|\(GPS\)) \+(\d+)s(?:\s+"(.*)")?', line)
        if m and service is not None:
            current = (service, m.group(1), int(m.group(2)))
            if m.group(3) is not None:
                sid, start, duration = current
                began = time.mktime(time.strptime(start, '%Y-%m-%d %H:%M:%S')) - time.timezone
                if began + duration >= now:
                    events.setdefault(sid, set()).add((start, duration, m.group(3)))
                current = None
            continue
        m = re.match(r'\s+\[\w+\] (.*?): ', line + ': ')
        if m and current:
            sid, start, duration = current
            began = time.mktime(time.strptime(start, '%Y-%m-%d %H:%M:%S')) - time.timezone
            if began + duration >= now:
                events.setdefault(sid, set()).add((start, duration, m.group(1)))
            current = None
    return events


def cached_events(out):
    events, sid = {}, None
    for line in out.splitlines():
        m = re.match(r'service (\d+) on (\d+):', line)
        if m:
            sid = int(m.group(1))
            events.setdefault(sid, set())
            continue
        m = re.match(r'\s+(\S+ \S+) UTC \+(\d+)s (.*)$', line)
        if m and sid is not None:
            events[sid].add((m.group(1), int(m.group(2)), m.group(3)))
    return events


code, out = run('--list')
# Devices by card name: "N: virtual:<i>:<name> [class] inputs: ...".
index = {m.group(2): m.group(1) for m in re.finditer(r'^(\d+): virtual:\d+:(.*?) \[', out, re.M)}
for name in ('Corvexa Virtual DVB-T', 'Corvexa Virtual ATSC', 'Corvexa Virtual DVB-T/C'):
    check(code == 0 and name in index, '--list shows %s' % name)
atsc = int(index.get('Corvexa Virtual ATSC', -1))

scan_matches(0, 'Corvexa Virtual DVB-T')
out = preview_shows(0, 'Corvexa Virtual DVB-T', 1)
check(re.search(r'guide 474000/1: [1-9]', out) is not None, 'the guide thread filled service 1\'s list while previewing')
check(os.path.exists(os.path.join(home, 'epg.dat')), 'exit wrote epg.dat')

recording = os.path.join(scratch, 'record.mpg')
# As the user types it: no --program records the list's first.
code, out = run('record', '0', '--seconds', '3', recording)
kinds = {}
if os.path.exists(recording):
    for s in probe(recording, '-show_streams')['streams']:
        kinds[s['codec_type']] = s['codec_name']
check(code == 0 and kinds.get('video') == 'mpeg2video' and kinds.get('audio') == 'mp2',
      'the recording holds MPEG-2 video and MPEG audio (%s)' % kinds)

# A recording whose file cannot be created (nothing can be made under /proc, even by root) is no
# recording: the device's refusal reaches the user in words, with a failing exit.
code, out = run('record', '0', '--seconds', '1', '/proc/x.mpg')
check(code != 0 and 'did not start' in out and 'recorded' not in out and not os.path.exists('/proc/x.mpg'),
      'a recording into /proc is refused (exit %d)' % code)

code, out = run('epg')
dvbt = mux_files('Corvexa Virtual DVB-T')[474000]
want = eit_events(dvbt)
got = cached_events(out)
for sid in (1, 2):
    check(sid in want and got.get(sid) == want[sid], 'service %d: epg %s, psidump %s' %
          (sid, sorted(got.get(sid, [])), sorted(want.get(sid, []))))

# The ATSC card: a scan of its multiplex, a preview of its program 3 and its guide.
scan_matches(atsc, 'Corvexa Virtual ATSC')
out = preview_shows(atsc, 'Corvexa Virtual ATSC', 3)
check(re.search(r'guide \d+/3: [1-9]', out) is not None, 'the guide thread filled program 3\'s list while previewing')
code, out = run('epg')
want = eit_events(list(mux_files('Corvexa Virtual ATSC').values())[0], atsc_program=3)
got = cached_events(out)
check(3 in want and got.get(3) == want[3], 'ATSC program 3: epg %s, psidump %s' % (sorted(got.get(3, [])),
                                                                                  sorted(want.get(3, []))))

# The T/C stick: its cable multiplex scanned on its DVB-C input, the list as ffprobe reads the
# multiplex, its program's picture and its guide (the cable services' events, as on the antenna).
cable = int(index.get('Corvexa Virtual DVB-T/C', -1))
scan_matches(cable, 'Corvexa Virtual DVB-T/C')
check(all(line.startswith('input=7 ') for line in open(list_path('Corvexa Virtual DVB-T/C'), encoding='utf-8')),
      'the cable programs came in on the DVB-C input')
out = preview_shows(cable, 'Corvexa Virtual DVB-T/C', 21)
check(re.search(r'guide \d+/21: [1-9]', out) is not None, 'the guide thread filled cable service 21\'s list')
code, out = run('epg')
want = eit_events(mux_files('Corvexa Virtual DVB-T/C')[346000])
got = cached_events(out)
check(21 in want and got.get(21) == want[21], 'cable service 21: epg %s, psidump %s' %
      (sorted(got.get(21, [])), sorted(want.get(21, []))))

# Each card keeps its own list: the ATSC scan left the DVB-T card's alone.
code, out = run('preview', '0', '--program', '2', '--seconds', '1')
check(code == 0 and 'preview: ' in out, 'the DVB-T card\'s list survives the ATSC card\'s scan')

# Reading the guide changes nothing, also when the cache is damaged: it is reported and left as it is.
cache = os.path.join(home, 'epg.dat')
with open(cache, 'rb') as f:
    whole = f.read()
with open(cache, 'wb') as f:
    f.write(whole[:len(whole) // 2])
code, out = run('epg')
with open(cache, 'rb') as f:
    check(code != 0 and 'damaged' in out and f.read() == whole[:len(whole) // 2] and
          not any(n.startswith('epg.dat.') for n in os.listdir(home)), 'devctl epg leaves a damaged cache in place')

code, out = run('preview', '0', '--program', '99', '--seconds', '1')
check(code != 0 and 'program 99 is not in' in out, 'an unknown program is refused with the list\'s services')

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('devctl lists, scans, previews, records and keeps the guide')
