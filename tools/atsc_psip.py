"""A small ATSC A/65 PSIP writer: MGT, TVCT/CVCT, EIT (content advisories on its events), ETT and
RRT sections (with CRC), for the tables GStreamer's MPEG-TS library does not build or builds wrong
(its 1.22 RRT writes the region name where each dimension's name belongs, under the dimension
name's length). Texts are multiple string structures in one segment, uncompressed, mode 0
(Latin-1); short channel names are UTF-16 (seven units)."""

import calendar

GPS_EPOCH = calendar.timegm((1980, 1, 6, 0, 0, 0))
GPS_UTC_OFFSET = 18


def crc32(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def section(table_id, extension, body, version=1, number=0, last=0):
    """A long-form PSIP section: private indicator set, protocol_version 0 at the body's head."""
    length = 5 + 1 + len(body) + 4
    head = bytes([table_id, 0xF0 | (length >> 8), length & 0xFF, extension >> 8, extension & 0xFF,
                  0xC1 | ((version & 0x1F) << 1), number, last, 0x00])
    data = head + body
    return data + crc32(data).to_bytes(4, 'big')


def multiple_string(text, lang='eng'):
    raw = text.encode('latin-1')
    return bytes([1]) + lang.encode() + bytes([1, 0, 0, len(raw)]) + raw


def vct(tsid, services, cable):
    body = bytes([len(services)])
    for s in services:
        name = s['short'].encode('utf-16-be')[:14].ljust(14, b'\x00')
        major, minor = s['major'], s['minor']
        body += name
        body += bytes([0xF0 | (major >> 6), ((major & 0x3F) << 2) | (minor >> 8), minor & 0xFF])
        body += bytes([0x03 if cable else 0x04]) + (0).to_bytes(4, 'big')
        body += tsid.to_bytes(2, 'big') + s['sid'].to_bytes(2, 'big')
        # ETM_location 1 (channel text in this stream), not controlled, not hidden; service 2 (digital TV).
        body += bytes([0x40 | 0x0D, 0xC0 | 0x02]) + s['source'].to_bytes(2, 'big') + bytes([0xFC, 0x00])
    body += bytes([0xFC, 0x00])
    return [section(0xC9 if cable else 0xC8, tsid, body)]


def etm_id(source, event=None):
    return (source << 16) | ((event << 2) | 0x2 if event is not None else 0)


def ett(source, event, text):
    body = etm_id(source, event).to_bytes(4, 'big') + multiple_string(text)
    return section(0xCC, 0x0000, body)


def channel_etts(services):
    return [ett(s['source'], None, s['name'] + ' - a Corvexa sample channel') for s in services]


def eit(services, gps_now):
    """EIT-0 (events around now) per source, and their event ETTs."""
    eits, etts = [], []
    for s in services:
        body = bytes([len(s['events'])])
        for e in s['events']:
            start = e['start'] - GPS_EPOCH + GPS_UTC_OFFSET
            title = multiple_string(e['name'])
            body += bytes([0xC0 | (e['id'] >> 8), e['id'] & 0xFF]) + start.to_bytes(4, 'big')
            body += bytes([0xC0 | 0x10 | ((e['duration'] >> 16) & 0x0F), (e['duration'] >> 8) & 0xFF, e['duration'] & 0xFF])
            descriptors = content_advisory(e['advisory']) if e.get('advisory') else b''
            body += bytes([len(title)]) + title
            body += bytes([0xF0 | (len(descriptors) >> 8), len(descriptors) & 0xFF]) + descriptors
            etts.append(ett(s['source'], e['id'], e['text']))
        eits.append(section(0xCB, s['source'], body))
    return eits, etts


def content_advisory(regions):
    """The content advisory descriptor (0x87) of (region, [(dimension, value)], description) rows;
    an empty description is sent with length 0."""
    body = bytes([0xC0 | len(regions)])
    for region, pairs, description in regions:
        body += bytes([region, len(pairs)])
        for dimension, value in pairs:
            body += bytes([dimension, 0xF0 | value])
        text = multiple_string(description) if description else b''
        body += bytes([len(text)]) + text
    return bytes([0x87, len(body)]) + body


def rrt(region, name, dimensions):
    """dimensions: (name, graduated, [(abbreviation, text)])."""
    def text(t):
        m = multiple_string(t)
        return bytes([len(m)]) + m
    body = text(name) + bytes([len(dimensions)])
    for dimension_name, graduated, values in dimensions:
        body += text(dimension_name) + bytes([0xE0 | (0x10 if graduated else 0) | len(values)])
        for abbreviation, full in values:
            body += text(abbreviation) + text(full)
    body += bytes([0xFC, 0x00])
    return [section(0xCA, 0xFF00 | region, body)]


def mgt(tables):
    """tables: (table_type, pid, [sections])."""
    body = len(tables).to_bytes(2, 'big')
    for table_type, pid, sections in tables:
        size = sum(len(s) for s in sections)
        body += table_type.to_bytes(2, 'big') + bytes([0xE0 | (pid >> 8), pid & 0xFF, 0xE0 | 1])
        body += size.to_bytes(4, 'big') + bytes([0xF0, 0x00])
    body += bytes([0xF0, 0x00])
    return [section(0xC7, 0x0000, body)]
