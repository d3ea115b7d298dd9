// DVB sections as a broadcaster sends them, for the guide benchmarks: long-form sections with
// their CRC, and the short and extended event descriptors of an EIT event.
#pragma once

#include <string>
#include <vector>

#include "platform/mpegts/crc32.h"

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<BYTE>(v >> 8));
  b.push_back(static_cast<BYTE>(v));
}

// A text with its length byte before it.
inline void Text(Bytes& b, const std::string& s) {
  b.push_back(static_cast<BYTE>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// A long-form section (version 1, current) around payload, CRC at the end.
inline Bytes Section(BYTE tableId, unsigned extension, BYTE number, BYTE last, const Bytes& payload) {
  size_t length = 5 + payload.size() + 4;
  Bytes s{tableId, static_cast<BYTE>(0xB0 | (length >> 8)), static_cast<BYTE>(length)};
  Put16(s, extension);
  s.insert(s.end(), {0xC3, number, last});
  s.insert(s.end(), payload.begin(), payload.end());
  DWORD crc = Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<BYTE>(crc >> shift));
  return s;
}

// A German event's short event descriptor (title and summary) and one extended event descriptor
// (director and cast as items, then longText).
inline void AppendEventTexts(Bytes& d, const std::string& title, const std::string& longText) {
  Bytes shortEvent{'d', 'e', 'u'};
  Text(shortEvent, title);
  Text(shortEvent, "Eine kurze Beschreibung der Sendung mit einigen Worten zum Inhalt, wie sie im Programm steht.");
  d.push_back(0x4D);
  d.push_back(static_cast<BYTE>(shortEvent.size()));
  d.insert(d.end(), shortEvent.begin(), shortEvent.end());
  Bytes extended{0x00, 'd', 'e', 'u'};
  Bytes items;
  Text(items, "Regie");
  Text(items, "Anna Beispiel");
  Text(items, "Darsteller");
  Text(items, "Bernd Muster, Clara Probe");
  extended.push_back(static_cast<BYTE>(items.size()));
  extended.insert(extended.end(), items.begin(), items.end());
  Text(extended, longText);
  d.push_back(0x4E);
  d.push_back(static_cast<BYTE>(extended.size()));
  d.insert(d.end(), extended.begin(), extended.end());
}
