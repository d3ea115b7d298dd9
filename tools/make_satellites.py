#!/usr/bin/env python3
"""Writes the installation's satellite files into data/satellites/ from Debian's dtv-scan-tables.

  tools/make_satellites.py [--source /usr/share/dvb/dvb-s] [--out data/satellites] [FILE ...]

Each DVB-S table of the package ("Astra-19.2E": a satellite name, then its orbital position)
becomes one satellite file "<name> <position>.xml", e.g. "Astra 19.2E.xml", named "Astra 19.2E"
inside. With FILE arguments only those tables are converted.

The files are written exactly as the player saves a satellite: UTF-16 LE with a byte-order
mark, the declaration "version='1.0' encoding='utf-16'", no white space between the elements,
CR LF after the declaration and after the root.

Units are those of the player's transponder record: frequency in kHz at the antenna, symbol rate
in kS/s. The tables give kHz and symbols/s; a few entries give MHz (below 100000) and are scaled.
A transponder whose frequency and polarisation were already listed (multistream entries of one
carrier) is taken once.
"""

import argparse
import os
import re
import sys

POLARIZATIONS = {"HORIZONTAL": "Horizontal", "VERTICAL": "Vertical", "LEFT": "LeftSpinWave",
                 "RIGHT": "RightSpinWave"}
FECS = {"AUTO": "Auto", "NONE": "Auto", "1/2": "1/2", "2/3": "2/3", "3/4": "3/4", "4/5": "4/5",
        "5/6": "5/6", "6/7": "6/7", "7/8": "7/8", "1/4": "1/4", "1/3": "1/3", "2/5": "2/5",
        "3/5": "3/5", "8/9": "8/9", "9/10": "9/10"}

TABLE_NAME = re.compile(r"^(?P<name>.+?)[-_]?(?P<degrees>\d+(?:\.\d+)?)(?P<side>[EW])$")


def position_of(degrees, side):
    """Tenths of a degree eastwards: "19.2", "E" is 192; "30", "W" is 3300."""
    whole, _, fraction = degrees.partition(".")
    tenths = int(whole) * 10 + (int(fraction[0]) if fraction else 0)
    return tenths if side == "E" else 3600 - tenths


def position_text(position):
    """The "Position" element's Longitude and text, as the player writes them."""
    if position < 1800:
        side, tenths = "East", position
    else:
        side, tenths = "West", 3600 - position
    text = str(tenths // 10) if tenths % 10 == 0 else f"{tenths // 10}.{tenths % 10}"
    return side, text


def escape_attribute(text):
    """As the player's XML writer escapes an attribute value."""
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


def safe_file_name(name):
    """As the player makes file names from satellite names."""
    table = {"/": " ", "\\": " ", "*": " ", "?": " ", ":": "-", "|": "_", '"': "", "<": "", ">": ""}
    safe = "".join(table.get(c, c) for c in name if c in table or (ord(c) >= 0x20 and ord(c) != 0x7F))
    return safe if safe.strip(". ") else "Satellite"


def read_table(path):
    """The [CHANNEL] blocks of a dvbv5 table as dictionaries."""
    blocks = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                blocks.append({})
            elif "=" in line and blocks:
                key, value = line.split("=", 1)
                blocks[-1][key.strip()] = value.strip()
    return blocks


def transponders_of(blocks, source):
    seen = set()
    result = []
    for block in blocks:
        frequency = int(block["FREQUENCY"])
        if frequency < 100000:
            frequency *= 1000  # given in MHz
        polarization = POLARIZATIONS.get(block.get("POLARIZATION", "").upper())
        if polarization is None:
            print(f"{source}: skipped {frequency} with polarisation {block.get('POLARIZATION')}",
                  file=sys.stderr)
            continue
        if (frequency, polarization) in seen:
            continue
        seen.add((frequency, polarization))
        symbol_rate = int(block["SYMBOL_RATE"]) // 1000
        fec = FECS.get(block.get("INNER_FEC", "AUTO").upper(), "Auto")
        result.append((frequency, polarization, symbol_rate, fec))
    return result


def satellite_xml(name, position, transponders):
    side, degrees = position_text(position)
    parts = ["<?xml version='1.0' encoding='utf-16'?>\r\n",
             f'<Satellite Name="{escape_attribute(name)}">',
             f'<Position Longitude="{side}">{degrees}</Position>',
             "<Programs>" if transponders else "<Programs/>"]
    for frequency, polarization, symbol_rate, fec in transponders:
        parts.append(f"<Program><Frequency>{frequency}</Frequency>"
                     f"<Polarization>{polarization}</Polarization>"
                     f"<SymbolRate>{symbol_rate}</SymbolRate><FEC>{fec}</FEC></Program>")
    if transponders:
        parts.append("</Programs>")
    parts.append("</Satellite>\r\n")
    return "".join(parts)


def convert(path, out_folder):
    base = os.path.basename(path)
    match = TABLE_NAME.match(base)
    if match is None:
        print(f"{base}: no orbital position in the name, skipped", file=sys.stderr)
        return None
    name = f"{match['name']} {match['degrees']}{match['side']}"
    position = position_of(match["degrees"], match["side"])
    transponders = transponders_of(read_table(path), base)
    target = os.path.join(out_folder, safe_file_name(name) + ".xml")
    data = b"\xff\xfe" + satellite_xml(name, position, transponders).encode("utf-16-le")
    temporary = target + ".tmp"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, target)
    return target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default="/usr/share/dvb/dvb-s")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "..", "data", "satellites"))
    parser.add_argument("tables", nargs="*", help="table files; default: every table of --source")
    args = parser.parse_args()
    tables = args.tables or [os.path.join(args.source, name) for name in sorted(os.listdir(args.source))]
    os.makedirs(args.out, exist_ok=True)
    written = [t for t in (convert(path, args.out) for path in tables) if t]
    print(f"{len(written)} satellite files in {os.path.normpath(args.out)}")
    return 0 if written else 1


if __name__ == "__main__":
    sys.exit(main())
