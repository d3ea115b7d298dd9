#!/usr/bin/env python3
"""Writes the installation's country index and channel plans into data/native/.

  tools/make_native_data.py --scramble <path of the scramble tool> [--out data/native]
  tools/make_native_data.py --scramble <path> --check    compare data/native with a fresh run

Everything here comes from public broadcast facts: the national analog rasters (vision carriers),
the terrestrial digital rasters (channel centres) and the cable rasters. Units are those of the
program record: frequencies and offsets in kHz, bandwidths in MHz, symbol rates in kS/s.

Files written:
  NativeIndex.xml       the country index (plain XML)
  <name>.xml            a country's analog and terrestrial plan, enciphered by the scrambler
  DVBC/<name>.xml       a country's DVB-C plan (plain XML, the extended form)
  iso639-3.map          audio-track language names: section "ISO 639-3", a lower-case key per
                        ISO 639-3 code and per ISO 639-2 code (terminology and bibliographic),
                        the English name without parenthesised parts as value (iso-codes)

Country ids are the international dialling codes, except Canada, which shares +1 with the United
States and takes the platform's country code 2 so both can be listed.
"""

import argparse
import filecmp
import json
import os
import re
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape, quoteattr

ISO_CODES = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_639_3 = "/usr/share/iso-codes/json/iso_639-3.json"
ISO_639_2 = "/usr/share/iso-codes/json/iso_639-2.json"

# ---------------------------------------------------------------------------------------------
# Rasters. A raster is a list of (channel id, frequency kHz, bandwidth MHz, name).


def run(first, last, base, step, bandwidth, prefix=""):
    """Channels first..last at base + step * (n - first)."""
    return [(n, base + step * (n - first), bandwidth, f"{prefix}{n}") for n in range(first, last + 1)]


def named(entries, bandwidth, first_id=1):
    """Channels whose designations are not plain numbers get running ids."""
    return [(first_id + i, freq, bandwidth, name) for i, (name, freq) in enumerate(entries)]


def renumber(channels):
    """Running ids 1..n in frequency order, keeping the designations as names."""
    ordered = sorted(channels, key=lambda c: c[1])
    return [(i + 1, freq, bw, name) for i, (_, freq, bw, name) in enumerate(ordered)]


# Analog, vision carriers.

# System M (NTSC-M, PAL-M, PAL-N): FCC broadcast channels 2-69.
M_AIR = run(2, 4, 55250, 6000, 6) + run(5, 6, 77250, 6000, 6) + run(7, 13, 175250, 6000, 6) \
    + run(14, 69, 471250, 6000, 6)

# EIA-542 Standard cable channels 1-125 (analog carriers; 1 is the 72-78 MHz slot).
M_CABLE = [(1, 73250, 6, "1")] + run(2, 4, 55250, 6000, 6) + run(5, 6, 77250, 6000, 6) \
    + run(7, 13, 175250, 6000, 6) + run(14, 22, 121250, 6000, 6) + run(23, 94, 217250, 6000, 6) \
    + run(95, 99, 91250, 6000, 6) + run(100, 125, 649250, 6000, 6)
M_CABLE.sort(key=lambda c: c[0])


def m_air_cable():
    # Cable channels 1-125 first, then the broadcast UHF channels above the cable range under
    # ids that continue after it, so every channel number stays unique.
    extra = [c for c in M_AIR if c[1] > 649250 + 6000 * 25]
    return M_CABLE + [(126 + i, f, bw, f"UHF {n}") for i, (n, f, bw, _) in enumerate(extra)]


# Japan, NTSC-M/J: VHF 1-12, UHF 13-62; cable C13-C63.
JP_AIR = run(1, 3, 91250, 6000, 6) + run(4, 7, 171250, 6000, 6) + run(8, 12, 193250, 6000, 6) \
    + run(13, 62, 471250, 6000, 6)
JP_CABLE = run(13, 22, 109250, 6000, 6, "C") + run(23, 63, 223250, 6000, 6, "C")


# CCIR B/G (Western Europe): E2-E4 and E5-E12 at 7 MHz, E21-E69 at 8 MHz.
E_VHF = run(2, 4, 48250, 7000, 7, "E") + run(5, 12, 175250, 7000, 7, "E")
E_UHF = run(21, 69, 471250, 8000, 8, "E")
# The cable special channels: S1-S20 at 7 MHz in the midband and superband, S21-S41 hyperband.
S_CABLE = run(1, 10, 105250, 7000, 7, "S") + run(11, 20, 231250, 7000, 7, "S") \
    + run(21, 41, 303250, 8000, 8, "S")

EURO_CABLE = renumber(E_VHF + S_CABLE + E_UHF)

# Italy: VHF A-H2 (7 MHz except the 8 MHz H-group spacing), UHF 21-69.
IT_VHF = named([("A", 53750), ("B", 62250), ("C", 82250), ("D", 175250), ("E", 183750),
                ("F", 192250), ("G", 201250), ("H", 210250), ("H1", 217250), ("H2", 224250)], 7)

# Ireland, system I: VHF A-J, UHF 21-69.
IE_VHF = named([("A", 45750), ("B", 53750), ("C", 61750), ("D", 175250), ("E", 183250),
                ("F", 191250), ("G", 199250), ("H", 207250), ("J", 215250)], 8)

# South Africa, system I: VHF 4-13 (13 sits at 247.43 MHz), UHF 21-68.
ZA_VHF = run(4, 12, 175250, 8000, 8) + [(13, 247430, 8, "13")]

# France, SECAM-L: VHF L2-L10 (ids are the L numbers), UHF 21-69.
FR_VHF = [(2, 55750, 8, "L2"), (3, 60500, 8, "L3"), (4, 63750, 8, "L4")] \
    + run(5, 10, 176000, 8000, 8, "L")

# OIRT D/K (Russia, Poland): R1-R5, R6-R12, UHF 21-69.
R_VHF = [(1, 49750, 8, "R1"), (2, 59250, 8, "R2"), (3, 77250, 8, "R3"), (4, 85250, 8, "R4"),
         (5, 93250, 8, "R5")] + run(6, 12, 175250, 8000, 8, "R")
R_CABLE = renumber(R_VHF + run(1, 8, 111250, 8000, 8, "SK") + run(11, 18, 231250, 8000, 8, "SK")
                   + run(21, 41, 303250, 8000, 8, "SK") + E_UHF)

# China, PAL-D/K: DS1-DS12 VHF, DS13-DS24 and DS25-DS57 UHF (gap 566-606 MHz); cable Z1-Z37.
CN_AIR = [(1, 49750, 8, "DS1"), (2, 57750, 8, "DS2"), (3, 65750, 8, "DS3"), (4, 77250, 8, "DS4"),
          (5, 85250, 8, "DS5")] + run(6, 12, 168250, 8000, 8, "DS") \
    + run(13, 24, 471250, 8000, 8, "DS") + run(25, 57, 607250, 8000, 8, "DS")
CN_CABLE = renumber([c for c in CN_AIR if c[0] <= 12] + run(1, 7, 112250, 8000, 8, "Z")
                    + run(8, 37, 224250, 8000, 8, "Z") + [c for c in CN_AIR if c[0] >= 13])

# Australia, PAL-B at 7 MHz: VHF 0-12 with 5A, UHF 28-69.
AU_VHF = named([("0", 46250), ("1", 57250), ("2", 64250), ("3", 86250), ("4", 95250),
                ("5", 102250), ("5A", 138250), ("6", 175250), ("7", 182250), ("8", 189250),
                ("9", 196250), ("10", 209250), ("11", 216250), ("12", 224250)], 7)
AU_UHF = run(28, 69, 527250, 7000, 7)

# New Zealand, PAL-B/G: VHF 1-11 (7 MHz), UHF 21-69 (8 MHz).
NZ_VHF = [(1, 45250, 7, "1"), (2, 55250, 7, "2"), (3, 62250, 7, "3")] \
    + run(4, 11, 175250, 7000, 7)

# Hong Kong and the United Kingdom, system I: UHF 21-69.
I_UHF = run(21, 69, 471250, 8000, 8)

# Digital, channel centres.

DVB_UHF_8 = run(21, 69, 474000, 8000, 8)               # Europe, ITU region 1
DVB_VHF_7 = run(5, 12, 177500, 7000, 7)                # Band III, 7 MHz (Germany, Italy, Poland)
RU_VHF_8 = run(6, 12, 178000, 8000, 8)                 # Band III, 8 MHz OIRT (Russia)
ZA_VHF_8 = run(4, 12, 178000, 8000, 8)                 # Band III, 8 MHz (South Africa)
AU_DVB_VHF = run(6, 9, 177500, 7000, 7) + [(9, 205500, 7, "9A")] + run(10, 12, 212500, 7000, 7)
AU_DVB_UHF = run(28, 69, 529500, 7000, 7)
TW_DVB_UHF = run(14, 69, 473000, 6000, 6)              # Taiwan, 6 MHz
CN_DTMB = run(6, 12, 171000, 8000, 8, "DS") + run(13, 24, 474000, 8000, 8, "DS") \
    + run(25, 48, 610000, 8000, 8, "DS")
HK_DTMB = run(21, 69, 474000, 8000, 8)


def atsc_air():
    # 8-VSB channels 2-69; the centre the receivers tune is the channel centre plus 28.615 kHz
    # (pilot at 309.44 kHz above the lower edge, data centre 2.69 MHz above the pilot).
    centres = [(n, 57000 + 6000 * (n - 2)) for n in range(2, 5)] \
        + [(n, 79000 + 6000 * (n - 5)) for n in range(5, 7)] \
        + [(n, 177000 + 6000 * (n - 7)) for n in range(7, 14)] \
        + [(n, 473000 + 6000 * (n - 14)) for n in range(14, 70)]
    return [(n, round(c + 28.615), 6, str(n)) for n, c in centres]


def cable_standard_hz(n):
    """EIA-542 Standard cable centre of channel n (2-158) in Hz."""
    if 2 <= n <= 4:
        hz = 57000000 + 6000000 * (n - 2)
    elif n in (5, 6):
        hz = 79000000 + 6000000 * (n - 5)
    elif 7 <= n <= 13:
        hz = 177000000 + 6000000 * (n - 7)
    elif 14 <= n <= 22:
        hz = 123000000 + 6000000 * (n - 14)
    elif 23 <= n <= 94:
        hz = 219000000 + 6000000 * (n - 23)
    elif 95 <= n <= 99:
        hz = 93000000 + 6000000 * (n - 95)
    else:
        hz = 651000000 + 6000000 * (n - 100)
    # Carriers in the aeronautical bands (108-137 and 225-400 MHz) sit 12.5 kHz up; 42, 98 and
    # 99 use the 25 kHz offset.
    if n in (42, 98, 99):
        hz += 25000
    elif 14 <= n <= 16 or 25 <= n <= 53:
        hz += 12500
    return hz


def cable_irc_visual_hz(n):
    """IRC visual carrier of channel n (1-125): every carrier on the 6 MHz comb + 1.25 MHz."""
    if n == 1:
        return 73250000
    visual = cable_standard_hz(n) // 500000 * 500000 - 1750000  # drop the small offsets
    if n in (5, 6):
        visual += 2000000
    return visual


def cable_irc_hz(n):
    return cable_irc_visual_hz(n) + 1750000


def cable_hrc_hz(n):
    # HRC visual carriers are harmonics of 6.0003 MHz: k * 6.0003 where the IRC carrier is
    # k * 6 + 1.25 MHz.
    k = (cable_irc_visual_hz(n) - 1250000) // 6000000
    return k * 6000300 + 1750000


def khz(hz):
    return (hz + 500) // 1000


ATSC_QAM_STANDARD = [(n, khz(cable_standard_hz(n)), 6, str(n)) for n in range(2, 159)]
ATSC_QAM_HRC = [(n, khz(cable_hrc_hz(n)), 6, str(n)) for n in range(1, 126)]
ATSC_QAM_IRC = [(n, khz(cable_irc_hz(n)), 6, str(n)) for n in range(1, 126)]

# DVB-C: 8 MHz raster 114-858 MHz (centres), or the 6 MHz Standard cable raster.
DVBC_8 = [(i + 1, 114000 + 8000 * i, 8, "") for i in range(0, 94)]
DVBC_6 = [(n, f, 6, "") for n, f, _, _ in ATSC_QAM_STANDARD]

# FM band rasters: 100 kHz steps (ITU regions 1 and 3), 200 kHz steps (the Americas), and the
# Japanese 76-95 MHz band.
FM_EU = [(i + 1, 87500 + 100 * i, 0, "") for i in range(0, 206)]
FM_AM = [(i + 1, 87900 + 200 * i, 0, "") for i in range(0, 101)]
FM_JP = [(i + 1, 76000 + 100 * i, 0, "") for i in range(0, 191)]

# ---------------------------------------------------------------------------------------------
# Countries.


def analog(air, cable, air_cable=None):
    return {"air": air, "cable": cable, "air+cable": air_cable if air_cable else renumber(
        list({c[1]: c for c in air + cable}.values()))}


M_ANALOG = analog(M_AIR, M_CABLE, m_air_cable())
EU_BG_ANALOG = analog(E_VHF + E_UHF, EURO_CABLE, EURO_CABLE)

COUNTRIES = [
    # id, iso2, file name, tvouts, fm raster, fm (min, max) kHz, analog groups, digital groups,
    # DVB-C (symbol rate, QAM, raster) or None, ac3, cable channel plans
    dict(id=1, iso2="US", name="United States", tvouts=["NTSC_M"], fm=FM_AM, band=(87900, 107900),
         analog=M_ANALOG, digital={"atsc": atsc_air(), "atsc-qam": ATSC_QAM_STANDARD},
         qam_extra=True, dvbc=None, ac3=1, cable=1),
    dict(id=2, iso2="CA", name="Canada", tvouts=["NTSC_M"], fm=FM_AM, band=(87900, 107900),
         analog=M_ANALOG, digital={"atsc": atsc_air(), "atsc-qam": ATSC_QAM_STANDARD},
         qam_extra=True, dvbc=None, ac3=1, cable=1),
    dict(id=52, iso2="MX", name="Mexico", tvouts=["NTSC_M"], fm=FM_AM, band=(87900, 107900),
         analog=M_ANALOG, digital={"atsc": atsc_air(), "atsc-qam": ATSC_QAM_STANDARD},
         dvbc=None, ac3=1, cable=0),
    dict(id=55, iso2="BR", name="Brazil", tvouts=["PAL_M"], fm=FM_AM, band=(87900, 107900),
         analog=M_ANALOG, digital={}, dvbc=(5217, 256, DVBC_6), ac3=0, cable=0),
    dict(id=54, iso2="AR", name="Argentina", tvouts=["PAL_N_COMBO", "PAL_N"], fm=FM_AM,
         band=(87900, 107900), analog=M_ANALOG, digital={}, dvbc=None, ac3=0, cable=0),
    dict(id=44, iso2="GB", name="United Kingdom", tvouts=["PAL_I"], fm=FM_EU, band=(87500, 108000),
         analog=analog(I_UHF, EURO_CABLE, EURO_CABLE), digital={"dvb-t": DVB_UHF_8},
         dvbc=(6952, 64, DVBC_8), ac3=1, cable=0),
    dict(id=353, iso2="IE", name="Ireland", tvouts=["PAL_I"], fm=FM_EU, band=(87500, 108000),
         analog=analog(IE_VHF + I_UHF, EURO_CABLE, EURO_CABLE), digital={"dvb-t": DVB_UHF_8},
         dvbc=(6952, 64, DVBC_8), ac3=1, cable=0),
    dict(id=49, iso2="DE", name="Germany", tvouts=["PAL_B"], fm=FM_EU, band=(87500, 108000),
         analog=EU_BG_ANALOG, digital={"dvb-t": DVB_VHF_7 + DVB_UHF_8},
         dvbc=(6900, 256, DVBC_8), ac3=1, cable=0),
    dict(id=33, iso2="FR", name="France", tvouts=["SECAM_L", "PAL_B"], fm=FM_EU,
         band=(87500, 108000), analog=analog(FR_VHF + E_UHF, EURO_CABLE, EURO_CABLE),
         digital={"dvb-t": DVB_UHF_8}, dvbc=(6875, 64, DVBC_8), ac3=1, cable=0),
    dict(id=39, iso2="IT", name="Italy", tvouts=["PAL_B"], fm=FM_EU, band=(87500, 108000),
         analog=analog(IT_VHF + E_UHF, EURO_CABLE, EURO_CABLE),
         digital={"dvb-t": DVB_VHF_7 + DVB_UHF_8}, dvbc=(6900, 64, DVBC_8), ac3=1, cable=0),
    dict(id=34, iso2="ES", name="Spain", tvouts=["PAL_B"], fm=FM_EU, band=(87500, 108000),
         analog=EU_BG_ANALOG, digital={"dvb-t": DVB_UHF_8}, dvbc=(6875, 64, DVBC_8), ac3=1,
         cable=0),
    dict(id=31, iso2="NL", name="Netherlands", tvouts=["PAL_B"], fm=FM_EU, band=(87500, 108000),
         analog=EU_BG_ANALOG, digital={"dvb-t": DVB_VHF_7 + DVB_UHF_8},
         dvbc=(6875, 64, DVBC_8), ac3=1, cable=0),
    dict(id=48, iso2="PL", name="Poland", tvouts=["PAL_D", "SECAM_D"], fm=FM_EU,
         band=(87500, 108000), analog=analog(R_VHF + E_UHF, R_CABLE, R_CABLE),
         digital={"dvb-t": DVB_VHF_7 + DVB_UHF_8}, dvbc=(6875, 256, DVBC_8), ac3=1, cable=0),
    dict(id=7, iso2="RU", name="Russia", tvouts=["SECAM_D", "SECAM_K", "PAL_D"], fm=FM_EU,
         band=(87500, 108000), analog=analog(R_VHF + E_UHF, R_CABLE, R_CABLE),
         digital={"dvb-t": RU_VHF_8 + DVB_UHF_8}, dvbc=(6875, 256, DVBC_8), ac3=1, cable=0),
    dict(id=61, iso2="AU", name="Australia", tvouts=["PAL_B"], fm=FM_EU, band=(87500, 108000),
         analog=analog(AU_VHF + AU_UHF, renumber(AU_VHF + AU_UHF)),
         digital={"dvb-t": AU_DVB_VHF + AU_DVB_UHF}, dvbc=(6875, 64, DVBC_8), ac3=1, cable=0),
    dict(id=64, iso2="NZ", name="New Zealand", tvouts=["PAL_B"], fm=FM_EU, band=(87500, 108000),
         analog=analog(NZ_VHF + E_UHF, EURO_CABLE, EURO_CABLE), digital={"dvb-t": DVB_UHF_8},
         dvbc=(6900, 64, DVBC_8), ac3=1, cable=0),
    dict(id=86, iso2="CN", name="China", tvouts=["PAL_D"], fm=FM_EU, band=(87500, 108000),
         analog=analog(CN_AIR, CN_CABLE), digital={"dmb-th": CN_DTMB},
         dvbc=(6875, 64, DVBC_8), ac3=0, cable=0),
    dict(id=852, iso2="HK", name="Hong Kong", tvouts=["PAL_I"], fm=FM_EU, band=(87500, 108000),
         analog=analog(I_UHF, EURO_CABLE, EURO_CABLE), digital={"dmb-th": HK_DTMB},
         dvbc=(6875, 64, DVBC_8), ac3=1, cable=0),
    dict(id=886, iso2="TW", name="Taiwan", tvouts=["NTSC_M"], fm=FM_AM, band=(87900, 107900),
         analog=M_ANALOG, digital={"dvb-t": TW_DVB_UHF}, dvbc=(5274, 256, DVBC_6), ac3=1,
         cable=0),
    dict(id=81, iso2="JP", name="Japan", tvouts=["NTSC_M_J"], fm=FM_JP, band=(76000, 95000),
         analog=analog(JP_AIR, JP_CABLE), digital={}, dvbc=None, ac3=1, cable=0),
    dict(id=82, iso2="KR", name="South Korea", tvouts=["NTSC_M"], fm=FM_AM, band=(87900, 107900),
         analog=M_ANALOG, digital={"atsc": atsc_air(), "atsc-qam": ATSC_QAM_STANDARD},
         dvbc=None, ac3=1, cable=0),
    dict(id=27, iso2="ZA", name="South Africa", tvouts=["PAL_I"], fm=FM_EU, band=(87500, 108000),
         analog=analog(ZA_VHF + run(21, 68, 471250, 8000, 8), EURO_CABLE, EURO_CABLE),
         digital={"dvb-t": ZA_VHF_8 + run(21, 68, 474000, 8000, 8)}, dvbc=None, ac3=1, cable=0),
]

# ---------------------------------------------------------------------------------------------
# Writing.


def iso3_codes():
    with open(ISO_CODES, encoding="utf-8") as f:
        return {c["alpha_2"]: c["alpha_3"] for c in json.load(f)["3166-1"]}


def index_xml(iso3):
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<countries>"]
    for c in sorted(COUNTRIES, key=lambda c: c["id"]):
        out.append(f'\t<country id="{c["id"]}" iso3="{iso3[c["iso2"]]}">')
        out.append(f'\t\t<name>{escape(c["name"])}</name>')
        out.append("\t\t<native>1</native>")
        out.append(f'\t\t<ac3>{c["ac3"]}</ac3>')
        out.append(f'\t\t<audio min="{c["band"][0]}" max="{c["band"][1]}">1</audio>')
        out.append("\t\t<regions/>")
        out.append("\t\t<tvouts>")
        for t in c["tvouts"]:
            out.append(f"\t\t\t<tvout>{t}</tvout>")
        out.append("\t\t</tvouts>")
        out.append('\t\t<video default="1"/>')
        out.append(f'\t\t<cablechannelplans>{c["cable"]}</cablechannelplans>')
        out.append("\t</country>")
    out.append("</countries>")
    return "\n".join(out) + "\n"


def simple_group(group_id, channels, tvout="", region=None):
    attrs = f'id="{group_id}" tvout={quoteattr(tvout)}'
    if region is not None:
        attrs += f" region={quoteattr(region)}"
    out = [f"\t\t<group {attrs}>"]
    for n, freq, bw, name in channels:
        out.append(f'\t\t\t<channel id="{n}"><frequency bandwidth="{bw}">{freq}</frequency>'
                   f"<name>{escape(name)}</name></channel>")
    out.append("\t\t</group>")
    return out


def plan_xml(c):
    tvout = ",".join(c["tvouts"])
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<native>", "\t<analogs>"]
    out += simple_group("fm", c["fm"], tvout)
    for word in ("air", "cable", "air+cable"):
        out += simple_group(word, c["analog"][word], tvout)
    out.append("\t</analogs>")
    out.append("\t<digitals>")
    for word, channels in c["digital"].items():
        if word == "atsc-qam" and c.get("qam_extra"):
            # The HRC and IRC rasters come first: the reader keeps the last group of a word, so
            # the Standard raster is what a scan tunes (it adds the HRC and IRC shifts itself).
            out += simple_group(word, ATSC_QAM_HRC, region="HRC")
            out += simple_group(word, ATSC_QAM_IRC, region="IRC")
        out += simple_group(word, channels)
    out.append("\t</digitals>")
    out.append("</native>")
    return "\n".join(out) + "\n"


def dvbc_xml(c):
    rate, qam, raster = c["dvbc"]
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<native>", "\t<digitals>",
           '\t\t<group id="dvb-c" tvout="" region="All" provider="Standard">']
    for n, freq, bw, name in raster:
        out.append(f'\t\t\t<channel id="{n}"><frequency bandwidth="{bw}" offset="0">{freq}'
                   f"</frequency><SymbolRate>{rate}</SymbolRate><QAM>{qam}</QAM>"
                   f"<name name={quoteattr(name)}/></channel>")
    out += ["\t\t</group>", "\t</digitals>", "</native>"]
    return "\n".join(out) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def language_map():
    """The INI text of iso639-3.map: ISO 639-3 names first, then the ISO 639-2 codes (the
    collective ones and the bibliographic aliases) that 639-3 lacks."""
    names = {}
    with open(ISO_639_3, encoding="utf-8") as f:
        entries = json.load(f)["639-3"]
    for e in entries:
        names[e["alpha_3"]] = e["name"]
    for e in entries:
        if "bibliographic" in e:
            names.setdefault(e["bibliographic"], e["name"])
    with open(ISO_639_2, encoding="utf-8") as f:
        for e in json.load(f)["639-2"]:
            names.setdefault(e["alpha_3"], e["name"])
            if "bibliographic" in e:
                names.setdefault(e["bibliographic"], e["name"])
    lines = ["[ISO 639-3]"]
    for code in sorted(names):
        # Shown on screen beside a track: "Modern Greek (1453-)" reads "Modern Greek".
        name = re.sub(r"\s*\([^)]*\)", "", names[code]).strip()
        # A value is one line of at most 259 characters.
        assert "\n" not in name and len(name) <= 259, code
        lines.append(f"{code.lower()}={name}")
    return "\n".join(lines) + "\n"


def generate(out, scramble):
    iso3 = iso3_codes()
    write(os.path.join(out, "NativeIndex.xml"), index_xml(iso3))
    write(os.path.join(out, "iso639-3.map"), language_map())
    with tempfile.TemporaryDirectory() as tmp:
        for c in COUNTRIES:
            plain = os.path.join(tmp, c["name"] + ".xml")
            write(plain, plan_xml(c))
            target = os.path.join(out, c["name"] + ".xml")
            subprocess.run([scramble, "encipher", plain, target], check=True)
            if c["dvbc"]:
                write(os.path.join(out, "DVBC", c["name"] + ".xml"), dvbc_xml(c))


def relative_files(root):
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def check(shipped, scramble):
    """0 when the shipped folder holds exactly what a fresh run writes (the cipher is
    deterministic, so enciphered plans compare byte for byte)."""
    with tempfile.TemporaryDirectory() as fresh:
        generate(fresh, scramble)
        expected, actual = relative_files(fresh), relative_files(shipped)
        problems = [f"missing: {f}" for f in sorted(expected - actual)]
        problems += [f"not generated: {f}" for f in sorted(actual - expected)]
        problems += [f"differs: {f}" for f in sorted(expected & actual)
                     if not filecmp.cmp(os.path.join(fresh, f), os.path.join(shipped, f), shallow=False)]
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scramble", required=True, help="the scramble tool")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "..", "data", "native"))
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    if args.check:
        return check(args.out, args.scramble)
    generate(args.out, args.scramble)
    print(f"wrote {len(COUNTRIES)} countries to {os.path.normpath(args.out)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
