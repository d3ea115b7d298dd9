#!/usr/bin/env python3
"""dtvctl as a person runs it on the virtual tuner's sample multiplexes (unpaced): every card
initialises through InitializeEx as its card id's type; a scan tune of every multiplex ends in
the object's program list, which must equal ffprobe -show_programs of the multiplex's file; a
blind scan of the DVB-S card reports START, then NEWFREQFOUND and PARSINGPROG per transponder of
the scanned port with PROGRAM per service, then STOP; an ATSC card tunes a cable channel by the
plan asked for (channel 158: 996000 kHz under the harmonically related plan, 997250 under the
standard one, as dtv-scan-tables' us-Cable lists them less 1.75 MHz)."""
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

dtvctl, samples = sys.argv[1], sys.argv[2]
if not os.path.exists(os.path.join(samples, 'virtual_tuners.xml')):
    print('no sample multiplexes in', samples)
    sys.exit(77)
home = tempfile.mkdtemp()
env = dict(os.environ, CORVEXA_HOME=home, HOME=home, XDG_RUNTIME_DIR=home, CORVEXA_HEADLESS='1')
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print('FAIL:', message)


def catalogue(root, name):
    path = os.path.join(home, name)
    ET.ElementTree(root).write(path, encoding='utf-8', xml_declaration=True)
    return path


def run(catalogue_path, *args):
    out = subprocess.run([dtvctl, *args], env=dict(env, CORVEXA_VIRTUAL_TUNERS=catalogue_path),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return out.stdout.decode('utf-8', 'replace')


PROGRAM = re.compile(r'^program (\d+): PMT PID (\d+), video PID (\d+), audio PID (\d+), "(.*)"$', re.M)


def listed(out):
    return {int(m.group(1)): (int(m.group(2)), int(m.group(3)), int(m.group(4)), m.group(5))
            for m in PROGRAM.finditer(out)}


def probed(path):
    info = json.loads(subprocess.run(['ffprobe', '-v', 'error', '-show_programs', '-of', 'json', path],
                                     stdout=subprocess.PIPE, check=True).stdout)
    programs = {}
    for p in info.get('programs', []):
        streams = p.get('streams', [])
        first = lambda kind: next((int(s['id'], 16) for s in streams if s.get('codec_type') == kind), 0)
        programs[p['program_num']] = (p['pmt_pid'], first('video'), first('audio'),
                                      p.get('tags', {}).get('service_name'))
    return programs


# The sample catalogue, unpaced, with absolute file names.
root = ET.parse(os.path.join(samples, 'virtual_tuners.xml')).getroot()
root.set('Paced', '0')
for mux in root.iter('Mux'):
    mux.set('File', os.path.join(samples, mux.get('File')))
sample_catalogue = catalogue(root, 'samples.xml')

TYPES = {'DVB-T': 2, 'DVB-S': 3, 'DVB-C': 4, 'ATSC': 1}
DEVICE_API_MODELS = {110, 502, 145, 606}
for card in root.iter('Card'):
    name = card.get('Name')
    for mux in card.iter('Mux'):
        khz = mux.get('Frequency')
        if mux.get('Position') or mux.get('Longitude'):
            # Behind a positioner: it locks only once the dish is turned there.
            continue
        out = run(sample_catalogue, '--card', name, '--frequency', khz, '--scan-only')
        head = re.search(r'InitializeEx: 0x([0-9A-F]+), network type (\d+), card id (\d+), device API (\w+)', out)
        check(head and head.group(1) == '00000000', '%s: InitializeEx failed\n%s' % (name, out))
        if not head:
            continue
        kind = card.get('Standards').split(',')[0]
        check(int(head.group(2)) == TYPES[kind], '%s: network type %s' % (name, head.group(2)))
        check(int(head.group(3)) == int(card.get('CardId')), '%s: card id %s' % (name, head.group(3)))
        # The library makes a device-API object for these models only; the dual-CAM card has none.
        wants_api = int(card.get('CardId')) in DEVICE_API_MODELS
        check(head.group(4) == ('yes' if wants_api else 'no'),
              '%s: device-API object %s, expected %s' % (name, head.group(4), 'yes' if wants_api else 'no'))
        check(re.search(r'scan tune %s kHz: 0x00000000' % khz, out), '%s %s: scan tune failed\n%s' % (name, khz, out))
        got, want = listed(out), probed(mux.get('File'))
        check(sorted(got) == sorted(want), '%s %s kHz: programs %s, ffprobe %s' % (name, khz, sorted(got), sorted(want)))
        for number, (pmt, video, audio, service) in want.items():
            if number not in got:
                continue
            g = got[number]
            check(g[:3] == (pmt, video, audio), '%s %s kHz program %d: %s, ffprobe %s' %
                  (name, khz, number, g[:3], (pmt, video, audio)))
            if service is not None:
                check(g[3] == service, '%s program %d: name "%s", ffprobe "%s"' % (name, number, g[3], service))
        print('%s %s kHz: %d programs as ffprobe lists them' % (name, khz, len(got)))

# Blind scan of the DVB-S card: the port of its first multiplex.
dvbs = next(c for c in root.iter('Card') if c.get('Standards').startswith('DVB-S'))
port = next(dvbs.iter('Mux')).get('Port')
on_port = [m for m in dvbs.iter('Mux') if m.get('Port') == port]
out = run(sample_catalogue, '--card', dvbs.get('Name'), '--blind-scan')
events = re.findall(r'^blind scan: (\w+)', out, re.M)
check(events[:1] == ['START'] and events[-1:] == ['STOP'], 'blind scan: events %s' % events)
check(events.count('NEWFREQFOUND') == len(on_port), 'blind scan: %d transponders found, %d on port %s' %
      (events.count('NEWFREQFOUND'), len(on_port), port))
for i, event in enumerate(events):
    if event == 'NEWFREQFOUND':
        check(events[i + 1:i + 2] == ['PARSINGPROG'], 'blind scan: NEWFREQFOUND without PARSINGPROG')
want = sorted(n for m in on_port for n in probed(m.get('File')))
got = sorted(int(s) for s in re.findall(r'^blind scan: PROGRAM \d+ kHz SID (\d+)', out, re.M))
check(got == want, 'blind scan: services %s, ffprobe %s' % (got, want))
print('blind scan: %d transponders, services %s' % (events.count('NEWFREQFOUND'), got))

# A stop after the first transponder ends the scan: STOP follows, no second transponder.
out = run(sample_catalogue, '--card', dvbs.get('Name'), '--blind-scan', '--stop-after', '1')
events = re.findall(r'^blind scan: (\w+)', out, re.M)
check('blind scan stop: 0x00000000' in out, 'blind scan stop refused\n%s' % out)
check(events[-1:] == ['STOP'] and events.count('NEWFREQFOUND') == 1, 'stopped blind scan: events %s' % events)
print('stopped blind scan: %s' % ' '.join(e for e in events if e != 'PROGRESS'))

# Cable channel 158 under both plans.
atsc_file = next(m.get('File') for m in root.iter('Mux') if m.get('Standard') == 'ATSC')
qam = ET.Element('VirtualTuners', Paced='0')
card = ET.SubElement(qam, 'Card', Name='Test QAM', CardId='502', Standards='ATSC', Inputs='Cable')
for khz in ('996000', '997250'):
    ET.SubElement(card, 'Mux', Standard='ATSC-QAM', Frequency=khz, Modulation='11', File=atsc_file)
qam_catalogue = catalogue(qam, 'qam.xml')
for plan, khz in (('1', 996000), ('0', 997250)):
    out = run(qam_catalogue, '--card', 'Test QAM', '--channel', '158', '--cable-plan', plan, '--scan-only')
    check('tuned: %d kHz' % khz in out, 'cable plan %s: not tuned to %d kHz\n%s' % (plan, khz, out))
    check(sorted(listed(out)) == sorted(probed(atsc_file)), 'cable plan %s: programs %s' % (plan, sorted(listed(out))))
    print('cable plan %s: channel 158 at %d kHz' % (plan, khz))

sys.exit(1 if failures else 0)
