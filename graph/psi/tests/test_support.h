// Byte fixtures for the parser tests: hex text, sections with a real CRC, transport packets.
#pragma once

#include <string_view>
#include <vector>

#include "platform/win32/types.h"

using Bytes = std::vector<BYTE>;

// "47 40 00" or "474000"; anything but hex digits is ignored.
Bytes Hex(std::string_view text);
Bytes Cat(std::initializer_list<Bytes> parts);

// A long-syntax section around `payload` (the bytes after last_section_number), CRC added.
Bytes LongSection(BYTE tableId, WORD extension, BYTE version, BYTE sectionNumber, BYTE lastSectionNumber,
                  const Bytes& payload, bool currentNext = true);
// A descriptor: tag, length, body.
Bytes Descriptor(BYTE tag, const Bytes& body);
// A loop of descriptors with its 12-bit length (4 reserved bits set).
Bytes Loop12(const Bytes& body);
// Text with a length byte.
Bytes Text8(std::string_view text);
// One ATSC multiple_string_structure of one string with one mode-0 segment per text.
Bytes Mss(std::string_view language, std::initializer_list<std::string_view> segments);

// Transport packets that carry the sections on `pid`, one section per packet start.
Bytes Packetize(WORD pid, const std::vector<Bytes>& sections, BYTE& counter);
