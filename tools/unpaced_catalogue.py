"""A virtual-card catalogue (the build's samples, or multiplexes a test made) as a copy that hands
its streams out as fast as they are read, for tests that check lists, files or a still picture
rather than the broadcast's pace."""
import os
import xml.etree.ElementTree as ET


def write_unpaced(samples, path):
    """Writes the copy of `samples`/virtual_tuners.xml to `path` (its files named absolutely)."""
    catalogue = ET.parse(os.path.join(samples, 'virtual_tuners.xml')).getroot()
    catalogue.set('Paced', '0')
    for entry in catalogue.iter():
        for attribute in ('File', 'Script'):
            if entry.get(attribute):
                entry.set(attribute, os.path.join(samples, entry.get(attribute)))
    ET.ElementTree(catalogue).write(path, encoding='utf-8', xml_declaration=True)
    return path
