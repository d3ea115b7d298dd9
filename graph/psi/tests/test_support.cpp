/*
 * Turns short readable pieces into the bytes of sections and transport packets. The small helpers
 * return byte vectors that can be nested in one another, LongSection closes a finished payload
 * with header and CRC, and Packetize cuts finished sections into 188-byte packets. Lengths are
 * taken from the body passed in, and callers keep each body within the range of its length field.
 */
#include "graph/psi/tests/test_support.h"

#include <algorithm>
#include <cctype>

#include "platform/mpegts/crc32.h"

Bytes Hex(std::string_view text) {
  Bytes out;
  // -1 means no first digit is waiting. Separators do not reset it, so "4 7" also gives 47, and an
  // odd last digit is dropped.
  int high = -1;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<BYTE>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes LongSection(BYTE tableId, WORD extension, BYTE version, BYTE sectionNumber, BYTE lastSectionNumber,
                  const Bytes& payload, bool currentNext) {
  // Counts what follows the length field: five header bytes, the payload and four CRC bytes. A
  // payload of 12 bytes gives 21, for a section of 24 bytes.
  size_t length = 5 + payload.size() + 4;
  Bytes s{tableId, static_cast<BYTE>(0xB0 | (length >> 8)), static_cast<BYTE>(length & 0xFF),
          static_cast<BYTE>(extension >> 8), static_cast<BYTE>(extension & 0xFF),
          static_cast<BYTE>(0xC0 | (version << 1) | (currentNext ? 1 : 0)), sectionNumber, lastSectionNumber};
  s.insert(s.end(), payload.begin(), payload.end());
  // The CRC covers everything from the table id to the end of the payload. Appended high byte
  // first, it makes the CRC over the complete section zero.
  DWORD crc = Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<BYTE>(crc >> shift));
  return s;
}

Bytes Descriptor(BYTE tag, const Bytes& body) {
  Bytes out{tag, static_cast<BYTE>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Loop12(const Bytes& body) {
  Bytes out{static_cast<BYTE>(0xF0 | (body.size() >> 8)), static_cast<BYTE>(body.size() & 0xFF)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Text8(std::string_view text) {
  Bytes out{static_cast<BYTE>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// The language must have at least three characters, because they are read by index.
Bytes Mss(std::string_view language, std::initializer_list<std::string_view> segments) {
  Bytes out{1, static_cast<BYTE>(language[0]), static_cast<BYTE>(language[1]), static_cast<BYTE>(language[2]),
            static_cast<BYTE>(segments.size())};
  for (std::string_view s : segments) {
    out.push_back(0);  // no compression
    out.push_back(0);  // mode 0: Latin
    out.push_back(static_cast<BYTE>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// The counter belongs to the caller, so the continuity count goes on across calls for the same
// PID. The PID must fit in 13 bits, as the bits above hold packet flags.
Bytes Packetize(WORD pid, const std::vector<Bytes>& sections, BYTE& counter) {
  Bytes out;
  for (const Bytes& section : sections) {
    size_t done = 0;
    bool first = true;
    while (done < section.size()) {
      Bytes packet{0x47, static_cast<BYTE>((first ? 0x40 : 0) | (pid >> 8)), static_cast<BYTE>(pid & 0xFF),
                   static_cast<BYTE>(0x10 | (counter & 0x0F))};
      counter = (counter + 1) & 0x0F;
      if (first) packet.push_back(0);  // pointer_field
      // The first packet has room for 183 bytes because of the pointer byte, later ones for 184. A
      // section of 200 bytes is split into 183 and 17, and the second packet is filled up with
      // 0xFF.
      size_t take = std::min(section.size() - done, 188 - packet.size());
      packet.insert(packet.end(), section.begin() + done, section.begin() + done + take);
      done += take;
      packet.resize(188, 0xFF);
      out.insert(out.end(), packet.begin(), packet.end());
      first = false;
    }
  }
  return out;
}
