#!/usr/bin/env python3
"""Makes the sample multiplexes of the virtual tuner and their catalogue.

  tools/make_sample_muxes.py --si-sections <si_sections> --out <folder> [--seconds 6]

Audio and video come from ffmpeg at a constant mux rate (a moving test picture with its frame
counter, and a tone); ffmpeg's own SDT and its null packets then give way to SI at standard
repetition: DVB (NIT, SDT, EIT present/following and schedule, TDT/TOT) from libdvbpsi's
generators, ATSC PSIP (STT from GStreamer's MPEG-TS library; MGT, VCT, EIT, ETT and RRT from the A/65
writer in tools/atsc_psip.py: GStreamer's MGT and RRT writers are broken in 1.22). Frequencies come from the channel plans of
tools/make_native_data.py and the satellite lists in data/satellites. Each file is written under a
temporary name and renamed, the catalogue last, so a half-made folder is never taken for done.
"""
import argparse
import calendar
import os
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import atsc_psip  # noqa: E402
import make_native_data as plans  # noqa: E402
import make_teletext as ttx  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
# Fixed broadcast time of every sample, so the guide data is the same in every build tree.
START = calendar.timegm((2026, 3, 28, 20, 0, 0))
MUXRATE = 3_000_000
NULL_PID = 0x1FFF


def channel(plan, number):
    return next(f for n, f, _, _ in plan if n == number)


def satellite_transponders():
    """One transponder per band and polarisation from the Astra 19.2E list, ports 0 and 1."""
    wanted = {('low', 'H'): 0, ('low', 'V'): 1, ('high', 'H'): 1, ('high', 'V'): 0}
    found = {}
    for path in sorted((ROOT / 'data' / 'satellites').glob('Astra-1*19.2E.xml')):
        text = path.read_bytes().decode('utf-16')
        root = ET.fromstring(text.split('?>', 1)[1])
        for p in root.find('Programs'):
            khz = int(p.find('Frequency').text)
            pol = p.find('Polarization').text[0]
            band = 'high' if khz >= 11700000 else 'low'
            found.setdefault((band, pol), (khz, int(p.find('SymbolRate').text)))
    return [(band, pol, found[(band, pol)][0], found[(band, pol)][1], port)
            for (band, pol), port in sorted(wanted.items()) if (band, pol) in found]


# sat_scan: a second transponder of the low band's horizontal and the high band's vertical for
# ports 2 and 3 of the switch (the first of each is already another port's).
def switch_port_transponders():
    wanted = {('low', 'H'): 2, ('high', 'V'): 3}
    taken = {(khz, pol) for (_, pol, khz, _, _) in satellite_transponders()}
    found = {}
    for path in sorted((ROOT / 'data' / 'satellites').glob('Astra-1*19.2E.xml')):
        text = path.read_bytes().decode('utf-16')
        root = ET.fromstring(text.split('?>', 1)[1])
        for p in root.find('Programs'):
            khz = int(p.find('Frequency').text)
            pol = p.find('Polarization').text[0]
            band = 'high' if khz >= 11700000 else 'low'
            # within the universal LNB's bands only
            if (band, pol) in wanted and (khz, pol) not in taken and 10700000 <= khz <= 12750000:
                found.setdefault((band, pol), (khz, int(p.find('SymbolRate').text)))
    return [(band, pol, found[(band, pol)][0], found[(band, pol)][1], port)
            for (band, pol), port in sorted(wanted.items()) if (band, pol) in found]


# EN 300 468 Annex A text: the table code first, then the bytes in that table.
def dvb_text(text, table):
    prefixes = {'6937': b'', 'latin1': b'\x10\x00\x01', 'latin2': b'\x10\x00\x02', 'greek': b'\x03',
                'utf8': b'\x15', 'gb2312': b'\x13'}
    codecs = {'6937': 'ascii', 'latin1': 'iso8859-1', 'latin2': 'iso8859-2', 'greek': 'iso8859-7',
              'utf8': 'utf-8', 'gb2312': 'gb2312'}
    return prefixes[table] + text.encode(codecs[table])


def descriptor(tag, body):
    return bytes([tag, len(body)]) + body


def hexs(*descs):
    return ','.join(d.hex().upper() for d in descs) if descs else '-'


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def dvb_time(unix):
    days, secs = divmod(unix, 86400)
    mjd = 40587 + days
    return '%04X%02X%02X%02X' % (mjd, bcd(secs // 3600), bcd(secs // 60 % 60), bcd(secs % 60))


def dvb_duration(secs):
    return '%02X%02X%02X' % (bcd(secs // 3600), bcd(secs // 60 % 60), bcd(secs % 60))


class Sections:
    """The si_sections helper, kept running: one table in, its sections out."""

    def __init__(self, program):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def make(self, line):
        self.proc.stdin.write(line + '\n')
        self.proc.stdin.flush()
        out = []
        while True:
            got = self.proc.stdout.readline()
            if not got:
                raise RuntimeError('si_sections stopped on: ' + line[:80])
            got = got.strip()
            if got == '.':
                return out
            out.append(bytes.fromhex(got))

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def renumbered(section, number, last):
    """A section given its section and last section numbers, its CRC made anew."""
    body = section[:6] + bytes([number, last]) + section[8:-4]
    return body + atsc_psip.crc32(body).to_bytes(4, 'big')


def dvb_tables(si, mux, seconds):
    """(pid, interval in s, [sections per second of stream time]) for a DVB multiplex."""
    onid, tsid, netid = mux['onid'], mux['tsid'], mux['netid']
    services = mux['services']
    # Logical channel numbers (EACEM 0x83): visible, the service's 'lcn' or its id.
    nit_ts = hexs(mux['delivery'], descriptor(0x41, b''.join(
        s['sid'].to_bytes(2, 'big') + bytes([s.get('type', 1)]) for s in services)), descriptor(0x83, b''.join(
        s['sid'].to_bytes(2, 'big') + (0xFC00 | s.get('lcn', s['sid'])).to_bytes(2, 'big') for s in services)))
    nit = si.make('nit 0x40 %d 1 %s ts %d %d %s' % (
        netid, hexs(descriptor(0x40, dvb_text(mux['network'], mux['table']))), tsid, onid, nit_ts))
    sdt = si.make('sdt 0x42 %d %d 1 ' % (tsid, onid) + ' '.join(
        'service %d 1 1 4 0 %s' % (s['sid'], hexs(descriptor(0x48, bytes([s.get('type', 1)]) +
            bytes([len(p := dvb_text(mux['provider'], mux['table']))]) + p +
            bytes([len(n := dvb_text(s['name'], s['table']))]) + n))) for s in services))
    eits = []
    for s in services:
        events = s['events']

        def event_line(e):
            name = dvb_text(e['name'], mux['table'])
            text = dvb_text(e['text'], mux['table'])
            short = descriptor(0x4D, e['lang'].encode() + bytes([len(name)]) + name + bytes([len(text)]) + text)
            # Parental rating (0x55): the multiplex's country and the rating (minimum age minus 3).
            rated = [descriptor(0x55, mux['country'].encode() + bytes([e['parental']]))] if 'parental' in e else []
            return 'event %d %s %s %d 0 %s' % (e['id'], dvb_time(e['start']), dvb_duration(e['duration']),
                                               e['running'], hexs(short, *rated))
        # Present and following each in a section of its own, numbered 0 and 1 (EN 300 468 5.2.4).
        pf = [renumbered(si.make('eit 0x4E %d %d %d 1 1 0x4E ' % (s['sid'], tsid, onid) + event_line(e))[0], n, 1)
              for n, e in enumerate(events[:2])]
        sched = si.make('eit 0x50 %d %d %d 1 0 0x50 ' % (s['sid'], tsid, onid) + ' '.join(event_line(e) for e in events))
        eits.append((pf, sched))
    offset = descriptor(0x58, mux['country'].encode() + bytes([0x02]) + bytes.fromhex('0100') +
                        bytes.fromhex(dvb_time(START + 86400 * 210)) + bytes.fromhex('0200'))
    tdt = [si.make('tdt %s' % dvb_time(START + t)) for t in range(seconds + 1)]
    tot = [si.make('tot %s %s' % (dvb_time(START + t), hexs(offset))) for t in range(seconds + 1)]
    tables = [(0x10, 2.0, [nit]), (0x11, 1.0, [sdt])]
    for pf, sched in eits:
        tables += [(0x12, 1.0, [pf]), (0x12, 2.0, [sched])]
    tables += [(0x14, 1.0, tdt), (0x14, 2.0, tot)]
    return tables


def atsc_tables(si, mux, seconds):
    cable = mux['standard'] == 'ATSC-QAM'
    gps = START - atsc_psip.GPS_EPOCH + atsc_psip.GPS_UTC_OFFSET
    vct = atsc_psip.vct(mux['tsid'], mux['services'], cable)
    eit, ett_events = atsc_psip.eit(mux['services'], gps)
    rrt = atsc_psip.rrt(5, 'Corvexa', [('Sample', False, [('G', 'General'), ('PG', 'Parental Guidance')])])
    channel_ett = atsc_psip.channel_etts(mux['services'])
    # MGT table types: TVCT 0 / CVCT 2, channel ETT 4, EIT-0 0x100, event ETT-0 0x200, RRT 0x300 + region.
    listed = [(0x0002 if cable else 0x0000, 0x1FFB, vct), (0x0004, 0x1FFB, channel_ett), (0x0100, 0x1D00, eit),
              (0x0200, 0x1E00, ett_events), (0x0305, 0x1FFB, rrt)]
    mgt = atsc_psip.mgt(listed)
    stt = [si.make('stt %d %d' % (gps + t, atsc_psip.GPS_UTC_OFFSET)) for t in range(seconds + 1)]
    return [(0x1FFB, 0.15, [mgt]), (0x1FFB, 0.4, [vct]), (0x1FFB, 1.0, stt), (0x1FFB, 2.0, [rrt]),
            (0x1FFB, 1.0, [channel_ett]), (0x1D00, 0.5, [eit]),
            (0x1E00, 1.0, [ett_events])]


def packets_of(pid, section, counters):
    """A section in packets of its own (pointer field 0, stuffing after it)."""
    out = []
    payload = b'\x00' + section
    first = True
    while payload:
        chunk, payload = payload[:184], payload[184:]
        cc = counters.get(pid, 0)
        counters[pid] = (cc + 1) & 15
        head = bytes([0x47, (0x40 if first else 0) | (pid >> 8), pid & 0xFF, 0x10 | cc])
        out.append(head + chunk + b'\xFF' * (184 - len(chunk)))
        first = False
    return out


def first_section(data, pid):
    """The first section starting in a packet of `pid` (short PSI sections fit one packet)."""
    for i in range(0, len(data) - 187, 188):
        p = data[i:i + 188]
        if ((p[1] & 0x1F) << 8) | p[2] != pid or not p[1] & 0x40:
            continue
        at = 4 + (1 + p[4] if (p[3] >> 4) & 2 else 0)
        s = p[at + 1 + p[at]:]
        return s[:3 + (((s[1] & 0x0F) << 8) | s[2])]
    raise RuntimeError('no section on PID 0x%X' % pid)


def pmt_with_advisory(data, pmt_pid, advisory):
    """ffmpeg's PMT on `pmt_pid` with a content advisory descriptor (ATSC A/65, 0x87) put first in
    its program info; streams and their descriptors as ffmpeg wrote them."""
    old = first_section(data, pmt_pid)
    info_length = ((old[10] & 0x0F) << 8) | old[11]
    info = descriptor(0x87, advisory) + old[12:12 + info_length]
    body = old[3:5] + bytes([0xC1 | (((old[5] >> 1) + 1) & 0x1F) << 1]) + old[6:10] + \
        bytes([0xF0 | (len(info) >> 8), len(info) & 0xFF]) + info + old[12 + info_length:-4]
    length = len(body) + 4
    section = bytes([0x02, 0xB0 | (length >> 8), length & 0xFF]) + body
    return section + atsc_psip.crc32(section).to_bytes(4, 'big')


def pmt_with_teletext(data, pmt_pid, pid, first_page):
    """ffmpeg's PMT on `pmt_pid` with one more stream: teletext (stream type 6, EN 300 468's
    teletext descriptor 0x56 naming the initial page) on `pid`."""
    old = first_section(data, pmt_pid)
    desc = descriptor(0x56, b'ger' + bytes([(0x01 << 3) | ((first_page >> 8) & 7), first_page & 0xFF]))
    stream = bytes([0x06, 0xE0 | (pid >> 8), pid & 0xFF, 0xF0 | (len(desc) >> 8), len(desc) & 0xFF]) + desc
    body = old[3:5] + bytes([0xC1 | (((old[5] >> 1) + 1) & 0x1F) << 1]) + old[6:-4] + stream
    length = len(body) + 4
    section = bytes([0x02, 0xB0 | (length >> 8), length & 0xFF]) + body
    return section + atsc_psip.crc32(section).to_bytes(4, 'big')


def teletext_packets(pid, pages, seconds):
    """Teletext PES packets (EN 300 472, tools/make_teletext.py's page writer): every page with its
    rows and a time-filling header, the whole cycle about twice a second, PTS on the 90 kHz clock
    of the cycle's place in the stream."""
    counter = {pid: 0}
    out = []
    cycles = max(1, int(seconds * 2))
    for cycle in range(cycles):
        units = []
        # watch: one field's lines, numbered upwards through the packet as a broadcaster's are
        # (a decoder takes a line number going back as the next field's and drops the rest).
        for page, rows in pages:
            magazine, head = ttx.header(page)
            units.append(ttx.data_unit(magazine, 0, head, 7 + len(units)))
            for number, text in enumerate(rows, start=1):
                units.append(ttx.data_unit(magazine, number, ttx.text_bytes(text, 40), 7 + len(units)))
            _, filler = ttx.header((magazine << 8) | 0xFF)
            units.append(ttx.data_unit(magazine, 0, filler, 7 + len(units)))
        assert 7 + len(units) <= 23, 'a field has teletext lines 7 to 22 only'
        while (45 + 1 + 46 * len(units)) % 184:
            units.append(bytes([0xFF, 0x2C]) + b'\xFF' * 44)
        pts = 126000 + cycle * 45000
        out.append((cycle / 2.0, ttx.packets(pid, ttx.pes(b'\x10' + b''.join(units), pts), counter)))
    return out


def insert_teletext(path, teletext, seconds):
    """Puts the teletext PES packets into null packets of the file, each cycle at its time."""
    data = bytearray(pathlib.Path(path).read_bytes())
    due = teletext_packets(teletext['pid'], teletext['pages'], seconds)
    queue = []
    for index in range(0, len(data) // 188):
        now = index * 188 * 8 / MUXRATE
        while due and due[0][0] <= now:
            queue += due.pop(0)[1]
        at = index * 188
        pid = ((data[at + 1] & 0x1F) << 8) | data[at + 2]
        if queue and pid == NULL_PID:
            data[at:at + 188] = queue.pop(0)
    pathlib.Path(path).write_bytes(bytes(data))


def insert_si(source, target, tables, replaced=()):
    """Puts the tables' sections into the null and SDT packets of `source`; the packets of the
    `replaced` PIDs are dropped too, as the tables carry those PIDs anew."""
    data = pathlib.Path(source).read_bytes()
    packets = [data[i:i + 188] for i in range(0, len(data) - 187, 188)]
    counters = {}
    due = [0.0] * len(tables)
    queue = []
    out = bytearray()
    for index, packet in enumerate(packets):
        pid = ((packet[1] & 0x1F) << 8) | packet[2]
        now = index * 188 * 8 / MUXRATE
        if pid not in (NULL_PID, 0x11) and pid not in replaced:
            out += packet
            continue
        if not queue:
            for i, (tpid, interval, variants) in enumerate(tables):
                if now >= due[i]:
                    due[i] = now + interval
                    sections = variants[min(int(now), len(variants) - 1)]
                    for section in sections:
                        queue += packets_of(tpid, section, counters)
                    break
        out += queue.pop(0) if queue else bytes([0x47, 0x1F, 0xFF, 0x10]) + b'\xFF' * 184
    pathlib.Path(target).write_bytes(bytes(out))


def ffmpeg(target, mux, seconds):
    services = mux['services']
    atsc = mux['standard'].startswith('ATSC')
    cmd = ['ffmpeg', '-v', 'error', '-y']
    # Inputs: a picture and a tone per television service, then the services' second tracks (their
    # own tones), then the radio services' (SDT type 2) tones: what was there before keeps its PID.
    inputs = {}
    order = []

    def add(key, source):
        nonlocal cmd
        cmd += ['-f', 'lavfi', '-i', source]
        inputs[key] = len(order)
        order.append(key)
    for s in services:
        if s.get('type', 1) != 2 and s.get('sync'):
            # Lip sync: a white flash and a beep together, 0.2 s at the start of each second.
            add((s['sid'], 'v'), "color=c=black:s=720x576:r=25:d=%d,drawbox=c=white:t=fill:enable='lt(mod(t,1),0.2)'"
                % seconds)
            add((s['sid'], 'a'), "aevalsrc='if(lt(mod(t,1),0.2),0.5*sin(2*PI*%d*t),0)':s=48000:d=%d"
                % (s['tone'], seconds))
        elif s.get('type', 1) != 2:
            add((s['sid'], 'v'), 'testsrc=duration=%d:size=720x480:rate=30000/1001' % seconds if atsc
                else 'testsrc=duration=%d:size=720x576:rate=25' % seconds)
            if 'sides' in s:
                # Each side its own tone and level: (Hz, amplitude) left, then right.
                (left, loud), (right, soft) = s['sides']
                add((s['sid'], 'a'), "aevalsrc='%g*sin(2*PI*%d*t)|%g*sin(2*PI*%d*t)':s=48000:d=%d"
                    % (loud, left, soft, right, seconds))
            else:
                add((s['sid'], 'a'), 'sine=frequency=%d:sample_rate=48000:duration=%d' % (s['tone'], seconds))
    for s in services:
        if 'second_audio' in s:
            add((s['sid'], 'a2'), 'sine=frequency=%d:sample_rate=48000:duration=%d' % (s['second_audio'], seconds))
    for s in services:
        if s.get('type', 1) == 2:
            add((s['sid'], 'a'), 'sine=frequency=%d:sample_rate=48000:duration=%d' % (s['tone'], seconds))
    audio = 'ac3' if atsc else 'mp2'
    # Output streams in input order.
    streams = {}
    for sid, kind in order:
        streams.setdefault(sid, []).append(inputs[(sid, kind)])
        cmd += ['-map', '%d:%s' % (inputs[(sid, kind)], 'v' if kind == 'v' else 'a')]
    extra = {sid: inputs[(sid, kind)] for sid, kind in order if kind == 'a2'}
    for s in services:
        # The PMT's ISO 639 descriptors name the tracks' languages.
        if 'languages' in s:
            cmd += ['-metadata:s:%d' % inputs[(s['sid'], 'a')], 'language=' + s['languages'][0]]
            if s['sid'] in extra:
                cmd += ['-metadata:s:%d' % extra[s['sid']], 'language=' + s['languages'][1]]
    pictures = sum(1 for s in services if s.get('type', 1) != 2)
    cmd += ['-c:v', 'mpeg2video', '-b:v', '%dk' % (1600 // pictures), '-maxrate', '%dk' % (1800 // pictures),
            '-bufsize', '1000k', '-g', '12', '-c:a', audio, '-b:a', '128k', '-ac', '2',
            '-f', 'mpegts', '-muxrate', str(MUXRATE), '-pcr_period', '30',
            '-mpegts_original_network_id', str(mux['onid']), '-mpegts_transport_stream_id', str(mux['tsid']),
            '-mpegts_pmt_start_pid', '0x100', '-mpegts_start_pid', '0x200']
    # A service's own codecs where the multiplex's are not its (output streams are in input order).
    for s in services:
        if 'video' in s:
            cmd += ['-c:%d' % inputs[(s['sid'], 'v')], s['video'], '-pix_fmt:%d' % inputs[(s['sid'], 'v')], 'yuv420p']
        if 'audio' in s:
            cmd += ['-c:%d' % inputs[(s['sid'], 'a')], s['audio']]
    for s in services:
        mapped = streams[s['sid']]
        cmd += ['-program', 'program_num=%d:title=%s:%s' % (s['sid'], s['ascii'], ':'.join('st=%d' % i for i in mapped))]
    cmd.append(str(target))
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError('ffmpeg failed: ' + done.stderr[-2000:])


def event_list(lang, names):
    """Present (started ten minutes ago), following and later events."""
    events, start = [], START - 600
    for i, (name, text) in enumerate(names):
        duration = 1800 if i < 2 else 3600
        events.append({'id': 0x100 + i, 'start': start, 'duration': duration, 'running': 4 if i == 0 else 1,
                       'lang': lang, 'name': name, 'text': text})
        start += duration
    return events


def with_advisories(events, advisories):
    """The first events with their content advisories, in order; the rest carry none."""
    for event, advisory in zip(events, advisories):
        event['advisory'] = advisory
    return events


def with_parental(events, rating):
    """The present event rated for parental control; the rest carry no rating."""
    events[0]['parental'] = rating
    return events


def muxes():
    dvb_events = [('Testbild am Abend', 'Ein bewegtes Testbild mit Ton'), ('Nachrichten', 'Aktuelles vom Tage'),
                  ('Spielfilm', 'Ein Film in voller Länge'), ('Zum Tagesende', 'Musik und Bilder')]
    out = [
        {'file': 'dvbt-474000.ts', 'card': 'dvbt', 'standard': 'DVB-T', 'khz': channel(plans.DVB_UHF_8, 21),
         'bandwidth': 8, 'onid': 8468, 'tsid': 1, 'netid': 12290, 'country': 'DEU', 'table': 'latin1',
         'network': 'Corvexa Terrestrisch', 'provider': 'Corvexa Rundfunk',
         'delivery': descriptor(0x5A, (channel(plans.DVB_UHF_8, 21) * 100).to_bytes(4, 'big') +
                                bytes([0x1F, 0x83, 0x3A, 0xFF, 0xFF, 0xFF, 0xFF])),
         # Teletext pages 100, 101 and 123 on PID 0x120 of service 1 (whose PMT is on 0x100).
         'teletext': {'pmt': 0x100, 'pid': 0x120, 'pages': [
             (0x100, ['Corvexa Videotext', 'Seite 100: Inhalt', '101 Nachrichten', '123 Wetter']),
             (0x101, ['Nachrichten', 'Seite 101']), (0x123, ['Wetter', 'Seite 123: sonnig'])]},
         'services': [{'sid': 1, 'lcn': 5, 'name': 'Corvexa Eins', 'ascii': 'Corvexa Eins', 'table': '6937', 'tone': 440,
                       'second_audio': 330, 'languages': ('ger', 'eng'),
                       'events': with_parental(event_list('deu', dvb_events), 0x0C)},
                      {'sid': 2, 'lcn': 6, 'name': 'Corvexa Zwei Ü', 'ascii': 'Corvexa Zwei', 'table': 'utf8', 'tone': 880,
                       'events': event_list('deu', dvb_events[1:] + dvb_events[:1])},
                      # scan: a radio service (SDT type 2), sound alone.
                      {'sid': 5, 'lcn': 7, 'type': 2, 'name': 'Corvexa Radio', 'ascii': 'Corvexa Radio', 'table': '6937',
                       'tone': 660, 'events': event_list('deu', dvb_events[2:] + dvb_events[:2])}]},
        {'file': 'dmbth-%d.ts' % channel(plans.HK_DTMB, 30), 'card': 'dvbt', 'standard': 'DMB-TH',
         'khz': channel(plans.HK_DTMB, 30), 'bandwidth': 8, 'onid': 0x2000, 'tsid': 2, 'netid': 0x2000,
         'country': 'HKG', 'table': 'gb2312', 'network': '数码地面电视', 'provider': '科维萨',
         'delivery': descriptor(0x5A, (channel(plans.HK_DTMB, 30) * 100).to_bytes(4, 'big') +
                                bytes([0x1F, 0x83, 0x3A, 0xFF, 0xFF, 0xFF, 0xFF])),
         'services': [{'sid': 11, 'name': '科维萨中文台', 'ascii': 'Corvexa Chinese', 'table': 'gb2312', 'tone': 523,
                       'events': event_list('chi', [('晚间测试图', '带声音的测试图'), ('新闻', '今日新闻'),
                                                    ('电影', '长片'), ('晚安', '音乐')])}]},
        {'file': 'dvbc-346000.ts', 'card': 'dvbc', 'standard': 'DVB-C', 'khz': 346000, 'symbolrate': 6900,
         'modulation': 11, 'onid': 0x20C8, 'tsid': 3, 'netid': 0x20C8, 'country': 'POL', 'table': 'latin2',
         'network': 'Corvexa Kablówka', 'provider': 'Corvexa Łódź',
         'delivery': descriptor(0x44, bytes.fromhex('03460000') + bytes([0xFF, 0xF2, 0x05]) +
                                bytes.fromhex('0069000F')),
         'services': [{'sid': 21, 'name': 'Corvexa Żółw', 'ascii': 'Corvexa Zolw', 'table': 'latin2', 'tone': 660,
                       'events': event_list('pol', [('Obraz testowy', 'Ruchomy obraz z dźwiękiem'),
                                                    ('Wiadomości', 'Dzisiejsze wiadomości'),
                                                    ('Film', 'Film fabularny'), ('Dobranoc', 'Muzyka')])}]},
        {'file': 'atsc-ch30.ts', 'card': 'atsc', 'standard': 'ATSC', 'khz': channel(plans.atsc_air(), 30),
         'onid': 1, 'tsid': 0x0A1E, 'country': 'USA',
         # US region 1: dimension 0 rated 3 (TV-PG); region 5 (the sample RRT's): dimension 0 rated 1.
         'advisory': bytes.fromhex('C2 01 01 00 F3 00 05 01 00 F1 00'),
         'services': [{'sid': 3, 'major': 30, 'minor': 1, 'short': 'CVXA-HD', 'source': 1,
                       'name': 'Corvexa One', 'ascii': 'Corvexa One', 'tone': 440,
                       'events': with_advisories(
                           event_list('eng', [('Evening Test Card', 'A moving test picture with a tone'),
                                              ('News at Nine', 'Headlines of the day'),
                                              ('Feature Film', 'A full-length film'),
                                              ('Sign Off', 'Music and pictures')]),
                           # Content advisories (0x87) of the events: (region, [(dimension, value)], text).
                           [[(1, [(0, 3)], ''), (5, [(0, 1)], 'Mild language')],
                            [(5, [(0, 0)], '')],
                            [(5, [(0, 1)], 'Some violence')]])}]},
        # scan: clear QAM on cable channel 45 (Standard plan), numbered 45.1 by its cable VCT.
        {'file': 'atscqam-ch45.ts', 'card': 'atscqam', 'standard': 'ATSC-QAM',
         'khz': channel(plans.ATSC_QAM_STANDARD, 45), 'modulation': 11, 'onid': 1, 'tsid': 0x0A2D, 'country': 'USA',
         'services': [{'sid': 45, 'major': 45, 'minor': 1, 'short': 'CVXA-CB', 'source': 2,
                       'name': 'Corvexa Cable', 'ascii': 'Corvexa Cable', 'tone': 550,
                       'events': event_list('eng', [('Cable Test Card', 'A moving test picture with a tone'),
                                                    ('Cable News', 'Headlines of the day'),
                                                    ('Cable Film', 'A full-length film'),
                                                    ('Sign Off', 'Music and pictures')])}]},
        # sound: the sample codecs the other multiplexes lack (AAC and E-AC-3 beside H.264, AC-3
        # on DVB), a flash with a beep for lip sync and a service whose sides differ; in no card of
        # the catalogue (the sound tests put it in theirs), so the scans of the others stay as they are.
        {'file': 'dvbt-482000-sound.ts', 'card': 'sound', 'standard': 'DVB-T', 'khz': channel(plans.DVB_UHF_8, 22),
         'bandwidth': 8, 'onid': 8468, 'tsid': 4, 'netid': 12290, 'country': 'DEU', 'table': 'latin1',
         'network': 'Corvexa Terrestrisch', 'provider': 'Corvexa Rundfunk',
         'delivery': descriptor(0x5A, (channel(plans.DVB_UHF_8, 22) * 100).to_bytes(4, 'big') +
                                bytes([0x1F, 0x83, 0x3A, 0xFF, 0xFF, 0xFF, 0xFF])),
         'services': [{'sid': 31, 'lcn': 31, 'name': 'Corvexa AAC', 'ascii': 'Corvexa AAC', 'table': '6937', 'tone': 500,
                       'video': 'libx264', 'audio': 'aac', 'events': event_list('deu', dvb_events)},
                      {'sid': 32, 'lcn': 32, 'name': 'Corvexa EAC3', 'ascii': 'Corvexa EAC3', 'table': '6937',
                       'tone': 600, 'video': 'libx264', 'audio': 'eac3', 'events': event_list('deu', dvb_events)},
                      {'sid': 33, 'lcn': 33, 'name': 'Corvexa AC3', 'ascii': 'Corvexa AC3', 'table': '6937', 'tone': 700,
                       'audio': 'ac3', 'events': event_list('deu', dvb_events)},
                      {'sid': 34, 'lcn': 34, 'name': 'Corvexa Sync', 'ascii': 'Corvexa Sync', 'table': '6937',
                       'tone': 1000, 'sync': True, 'events': event_list('deu', dvb_events)},
                      # the audio channel choice: a loud 390 Hz on the left, a soft 1250 Hz on the right
                      {'sid': 35, 'lcn': 35, 'name': 'Corvexa Seiten', 'ascii': 'Corvexa Seiten', 'table': '6937',
                       'tone': 390, 'sides': ((390, 0.25), (1250, 0.0625)), 'events': event_list('deu', dvb_events)}]},
    ]
    greek = [('Δοκιμαστική εικόνα', 'Κινούμενη εικόνα με ήχο'), ('Ειδήσεις', 'Τα νέα της ημέρας'),
             ('Ταινία', 'Μεγάλου μήκους'), ('Καληνύχτα', 'Μουσική')]
    for n, (band, pol, khz, rate, port) in enumerate(satellite_transponders()):
        out.append({'file': 'dvbs-%d%s-p%d.ts' % (khz, pol.lower(), port), 'card': 'dvbs', 'standard': 'DVB-S',
                    'khz': khz, 'symbolrate': rate, 'polarisation': pol, 'port': port, 'onid': 1, 'tsid': 1000 + n,
                    'netid': 1, 'country': 'GRC', 'table': 'greek', 'network': 'Corvexa Δορυφόρος',
                    'provider': 'Corvexa',
                    # frequency (BCD, 10 kHz), 19.2 east, polarisation and QPSK, symbol rate (BCD), FEC 3/4
                    'delivery': descriptor(0x43, bytes.fromhex('%08d' % (khz // 10)) + bytes.fromhex('0192') +
                                           bytes([0x81 | (0x20 if pol == 'V' else 0)]) +
                                           bytes.fromhex('%07d3' % (rate * 10))),
                    'services': [{'sid': 100 + n, 'name': 'Corvexa %s %s %d' % (band, pol, port),
                                  'ascii': 'Corvexa %s %s %d' % (band, pol, port), 'table': 'greek',
                                  'tone': 440 + 110 * n, 'events': event_list('ell', greek)}]})
    # sat_scan: two more transponders behind ports 2 and 3 of the 4-port switch (the low band's
    # horizontal and the high band's vertical, frequencies no other port uses).
    for n, (band, pol, khz, rate, port) in enumerate(switch_port_transponders()):
        out.append({'file': 'dvbs-%d%s-p%d.ts' % (khz, pol.lower(), port), 'card': 'dvbs', 'standard': 'DVB-S',
                    'khz': khz, 'symbolrate': rate, 'polarisation': pol, 'port': port, 'onid': 1, 'tsid': 1010 + n,
                    'netid': 1, 'country': 'GRC', 'table': 'greek', 'network': 'Corvexa Δορυφόρος',
                    'provider': 'Corvexa',
                    'delivery': descriptor(0x43, bytes.fromhex('%08d' % (khz // 10)) + bytes.fromhex('0192') +
                                           bytes([0x81 | (0x20 if pol == 'V' else 0)]) +
                                           bytes.fromhex('%07d3' % (rate * 10))),
                    'services': [{'sid': 110 + n, 'name': 'Corvexa %s %s %d' % (band, pol, port),
                                  'ascii': 'Corvexa %s %s %d' % (band, pol, port), 'table': 'greek',
                                  'tone': 330 + 110 * n, 'events': event_list('ell', greek)}]})
    # sat_scan: Hotbird-13E's first transponder, received only while a positioner points the dish
    # at 13.0 east, with a television service and a radio service (SDT type 2), so that a
    # positioner's scan fills the radio list too.
    out.append({'file': 'dvbs-10727000h-hotbird.ts', 'card': 'dvbs', 'standard': 'DVB-S', 'khz': 10727000,
                'symbolrate': 30000, 'polarisation': 'H', 'longitude': '13.0', 'onid': 1, 'tsid': 1020, 'netid': 1,
                'country': 'GRC', 'table': 'greek', 'network': 'Corvexa Δορυφόρος', 'provider': 'Corvexa',
                # frequency (BCD, 10 kHz), 13.0 east, horizontal QPSK, symbol rate (BCD), FEC 3/4
                'delivery': descriptor(0x43, bytes.fromhex('%08d' % (10727000 // 10)) + bytes.fromhex('0130') +
                                       bytes([0x81]) + bytes.fromhex('%07d3' % (30000 * 10))),
                'services': [{'sid': 120, 'name': 'Corvexa Hot Bird', 'ascii': 'Corvexa Hot Bird', 'table': 'greek',
                              'tone': 770, 'events': event_list('ell', greek)},
                             {'sid': 121, 'type': 2, 'name': 'Corvexa Hot Bird Radio', 'ascii': 'Corvexa Hot Bird Radio',
                              'table': 'greek', 'tone': 990, 'events': event_list('ell', greek[1:] + greek[:1])}]})
    return out


# Card ids are model codes of data/tessera_models.xml, so the graph objects treat each virtual
# card as that model (device-API object, DiSEqC on 606, firmware variants).
CARDS = {
    'dvbt': ('Corvexa Virtual DVB-T', 110, 'DVB-T,DMB-TH', 'Antenna'),
    # The T/C stick of the model table: a DVB-T and DVB-C demodulator, here with the cable multiplex.
    'dvbc': ('Corvexa Virtual DVB-T/C', 145, 'DVB-T,DVB-C', 'Antenna,Cable'),
    'atsc': ('Corvexa Virtual ATSC', 502, 'ATSC', 'Antenna'),
    'dvbs': ('Corvexa Virtual DVB-S', 606, 'DVB-S,DVB-S2', 'Dish'),
    # scan: an ATSC card that also takes clear QAM from the cable.
    'atscqam': ('Corvexa Virtual Cable QAM', 502, 'ATSC,ATSC-QAM', 'Antenna,Cable'),
    # Common interface: the dual-CAM T/C card with two CI slots (DVB-T and DVB-C CAMs), on the
    # DVB-T multiplex only, so that the cable services stay the T/C stick's.
    'dualci': ('Corvexa Virtual Dual CI', 607, 'DVB-T,DVB-C', 'Antenna,Cable'),
    # general: a combined model, DVB-S from the dish and DVB-T from the antenna; its graph starts as a
    # satellite network, so it carries the satellite multiplexes.
    'dvbts': ('Corvexa Virtual DVB-T/S2', 611, 'DVB-S,DVB-S2,DVB-T', 'Dish,Antenna'),
}
# Common interface: cards that carry another card's multiplexes of one standard.
SHARED_MUXES = {'dualci': [('dvbt', 'DVB-T')],
                'dvbts': [('dvbs', 'DVB-S')]}  # general: the combined card

# Each card's virtual CAM (outside/camodule): the plain interface on the T/C stick, the module
# callbacks on the S2 CI card; one menu tree for both.
CAM_MENU = '''      <Menu Title="Main menu" Subtitle="Corvexa Virtual CAM" Bottom="Select with OK, back with 0">
        <Item Text="Subscription"><List Title="Subscription" Subtitle="Active packages" Bottom="Back with 0">
          <Item Text="Corvexa Basic"/><Item Text="Corvexa Sport"/></List></Item>
        <Item Text="Parental PIN"><Enquiry Prompt="Enter the parental PIN" Length="4" Blind="1"/></Item>
        <Item Text="Module information"><Text Text="Corvexa Virtual CAM 1.0"/></Item>
        <Item Text="Leave the menu"><Close/></Item>
      </Menu>'''
CAMS = {
    'dvbc': ('Corvexa Virtual CAM', 3000, 'plain', [1]),
    'dvbs': ('Corvexa Virtual CAM', 3000, 'extended', [3]),
    'dualci': ('Corvexa Virtual CAM', 3000, 'extended', [1, 4]),  # Common interface: slot 1 DVB-T, slot 2 DVB-C
}


# par3: the virtual analog boards. The built-in board (model 130) keeps its place; beside it a
# board of model 164 (data/tessera_models.xml: only that model's graph tees its caption pin into
# the V-Chip decoder), whose caption pin carries line 21's field 2 with the XDS ratings. Channel 3
# is rated TV-14 (V) and captioned on CC1 and CC2, channel 4 TV-G.
VCHIP_BOARD = ('Corvexa Virtual Analog V-Chip', 'a002')
VCHIP_SCRIPTS = {
    'vchip-ch3.txt': (3, 61250, 1000, """program Corvexa Late Show
rating TV-14 V
at 0.2 FIRST CAPTION CHANNEL
at2 0.2 SECOND CAPTION CHANNEL
loop 3
"""),
    'vchip-ch4.txt': (4, 67250, 1200, """program Corvexa Cartoons
rating TV-G
at 0.2 CARTOONS ON CC1
loop 3
"""),
}


def analog_boards(out):
    """The AnalogCard lines of the catalogue; the channel scripts written beside it."""
    for name, (_, _, _, text) in VCHIP_SCRIPTS.items():
        part = out / (name + '.part')
        part.write_text(text, encoding='utf-8')
        os.replace(part, out / name)
    lines = ['  <AnalogCard BuiltIn="1"/>',
             '  <AnalogCard Name="%s" Standard="NTSC-M" Product="%s" CaptionField="2">' % VCHIP_BOARD]
    for name, (number, khz, tone, _) in sorted(VCHIP_SCRIPTS.items()):
        lines.append('    <Channel Number="%d" Frequency="%d" Script="%s" Tone="%d"/>' % (number, khz, name, tone))
    lines.append('  </AnalogCard>')
    return lines


def made_dvbs_first(made):
    return next(m['file'] for m in made if m['card'] == 'dvbs')


def catalogue(made, analog=()):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', '<VirtualTuners Paced="1">']
    for key, (name, card_id, standards, inputs) in CARDS.items():
        lines.append('  <Card Name="%s" CardId="%d" Standards="%s" Inputs="%s">' % (name, card_id, standards, inputs))
        for m in made:
            if m['card'] != key and (m['card'], m['standard']) not in SHARED_MUXES.get(key, []):
                continue
            attrs = 'Standard="%s" Frequency="%d"' % (m['standard'], m['khz'])
            if 'bandwidth' in m:
                attrs += ' Bandwidth="%d"' % m['bandwidth']
            if 'symbolrate' in m:
                attrs += ' SymbolRate="%d"' % m['symbolrate']
            if 'modulation' in m:
                attrs += ' Modulation="%d"' % m['modulation']
            if 'polarisation' in m:
                attrs += ' Polarisation="%s"' % m['polarisation']
                # sat_scan: a positioner's satellite is found by its longitude, not behind a port.
                attrs += ' Longitude="%s"' % m['longitude'] if 'longitude' in m else ' Port="%d"' % m['port']
            lines.append('    <Mux %s File="%s" Strength="%d" Quality="%d"/>' % (attrs, m['file'], 82, 91))
        if key in CAMS:
            cam_name, ready_ms, interface, slots = CAMS[key]
            lines.append('    <Cam Name="%s" ReadyMs="%d" Interface="%s">' % (cam_name, ready_ms, interface))
            lines.extend('      <Slot Standard="%d"/>' % slot for slot in slots)
            lines.append(CAM_MENU)
            lines.append('    </Cam>')
        if key == 'dvbs' and any(m['card'] == 'dvbs' for m in made):
            # A second satellite, reached only when the positioner rests at stored position 12.
            lines.append('    <Mux Standard="DVB-S" Frequency="11362000" SymbolRate="22000" Polarisation="H" '
                         'Position="12" File="%s" Strength="%d" Quality="%d"/>' % (made_dvbs_first(made), 80, 90))
            # dish: three satellites a positioner's drive finds at their longitudes, each on the
            # first transponder of its file in data/satellites.
            for khz, rate, pol, longitude, strength, quality in ((11362000, 22000, 'H', '19.2', 84, 92),
                                                                 (10719000, 27500, 'V', '13.0', 76, 88),
                                                                 (10747000, 25000, 'H', '-1.0', 70, 85)):
                lines.append('    <Mux Standard="DVB-S" Frequency="%d" SymbolRate="%d" Polarisation="%s" '
                             'Longitude="%s" File="%s" Strength="%d" Quality="%d"/>'
                             % (khz, rate, pol, longitude, made_dvbs_first(made), strength, quality))
        lines.append('  </Card>')
    lines.extend(analog)
    lines.append('</VirtualTuners>')
    return '\n'.join(lines) + '\n'


# orbitab: the virtual DVB-S card's services as an .sdx service list (the satellite-file layout of
# dtv-scan-tables, one section per service), for the satellite-file imports. ffmpeg puts a
# service's picture on PID 0x200 with the PCR and its sound on 0x201.
def write_sdx(out, made):
    lines = ['# Corvexa Virtual DVB-S: the services of its multiplexes']
    for m in made:
        # sat_scan: what only a positioner receives is not on the switch's satellite.
        if m['card'] != 'dvbs' or 'longitude' in m:
            continue
        for s in m['services']:
            television = s.get('type', 1) != 2
            lines += ['[SERVICE]',
                      '\tSATELLITE = Astra 19.2E',
                      '\tPOSITION = 19.2E',
                      '\tFREQUENCY = %d' % m['khz'],
                      '\tPOLARIZATION = %s' % ('HORIZONTAL' if m['polarisation'] == 'H' else 'VERTICAL'),
                      '\tSYMBOL_RATE = %d' % (m['symbolrate'] * 1000),
                      '\tINNER_FEC = 3/4',
                      '\tSERVICE_ID = %d' % s['sid'],
                      '\tNETWORK_ID = %d' % m['onid'],
                      '\tTRANSPORT_STREAM_ID = %d' % m['tsid'],
                      '\tVIDEO_PID = %d' % (0x200 if television else 0),
                      '\tAUDIO_PID = %d' % (0x201 if television else 0x200),
                      '\tPCR_PID = %d' % 0x200,
                      '\tSCRAMBLED = 0',
                      '\tNAME = %s' % s['name'],
                      '\tSERVICE_TYPE = %d' % s.get('type', 1)]
    part = out / 'Corvexa Virtual DVB-S.sdx.part'
    part.write_text('\n'.join(lines) + '\n', encoding='utf-8')
    os.replace(part, out / 'Corvexa Virtual DVB-S.sdx')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--si-sections', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--seconds', type=int, default=6)
    # Tests whose guide must still run now: another broadcast time, and only the files named.
    parser.add_argument('--start', type=int, help='broadcast time, seconds since 1970 (UTC)')
    parser.add_argument('--only', action='append', help='make only this file (repeatable)')
    args = parser.parse_args()
    if args.start is not None:
        global START
        START = args.start
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    si = Sections(args.si_sections)
    made = []
    with tempfile.TemporaryDirectory() as scratch:
        for m in muxes():
            if args.only and m['file'] not in args.only:
                continue
            raw = pathlib.Path(scratch) / ('raw-' + m['file'])
            ffmpeg(raw, m, args.seconds)
            replaced = ()
            if m['standard'].startswith('ATSC'):
                tables = atsc_tables(si, m, args.seconds)
                if 'advisory' in m:
                    # The first program's PMT (PID 0x100) with the rating regions of its advisory.
                    tables.insert(0, (0x100, 0.1, [[pmt_with_advisory(raw.read_bytes(), 0x100, m['advisory'])]]))
                    replaced = (0x100,)
            else:
                tables = dvb_tables(si, m, args.seconds)
                if 'teletext' in m:
                    t = m['teletext']
                    tables.insert(0, (t['pmt'], 0.1, [[pmt_with_teletext(raw.read_bytes(), t['pmt'], t['pid'],
                                                                       t['pages'][0][0])]]))
                    replaced = (t['pmt'],)
            part = out / (m['file'] + '.part')
            insert_si(raw, part, tables, replaced)
            if 'teletext' in m:
                insert_teletext(part, m['teletext'], args.seconds)
            os.replace(part, out / m['file'])
            made.append(m)
    si.close()
    if any(m['card'] == 'dvbs' for m in made):
        write_sdx(out, made)  # orbitab
    part = out / 'virtual_tuners.xml.part'
    part.write_text(catalogue(made, analog_boards(out)), encoding='utf-8')
    os.replace(part, out / 'virtual_tuners.xml')


if __name__ == '__main__':
    main()
