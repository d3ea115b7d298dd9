// Helpers shared by the MPEG-2/DVB and the ATSC section parsers.
#pragma once

#include <optional>

#include "graph/psi/dvb_text.h"
#include "graph/psi/psi_parse.h"

namespace psi_detail {

// Header, table_id_extension up to last_section_number, CRC.
inline constexpr size_t kLongSectionMinimum = 3 + 5 + 4;

struct LongHeader {
  BYTE TableId = 0;
  WORD Extension = 0;
  BYTE VersionNumber = 0;
  BYTE CurrentNextIndicator = 0;
  BYTE SectionNumber = 0;
  BYTE LastSectionNumber = 0;
};

// table_id_extension, version, current_next, section numbers (bytes 3-7).
inline LongHeader ReadLongHeader(const BYTE* section, SectionReader& body) {
  LongHeader h;
  h.TableId = section[0];
  h.Extension = body.u16be();
  body.bits(2);
  h.VersionNumber = static_cast<BYTE>(body.bits(5));
  h.CurrentNextIndicator = static_cast<BYTE>(body.bits(1));
  h.SectionNumber = body.u8();
  h.LastSectionNumber = body.u8();
  return h;
}

// Copies the header fields a record has; the table_id_extension is each table's own.
template <typename Info>
void CopyHeader(const LongHeader& h, Info& info) {
  info.TableId = h.TableId;
  info.VersionNumber = h.VersionNumber;
  if constexpr (requires { info.CurrentNextIndicator; }) info.CurrentNextIndicator = h.CurrentNextIndicator;
  if constexpr (requires { info.SectionNumber; }) info.SectionNumber = h.SectionNumber;
  if constexpr (requires { info.LastSectionNumber; }) info.LastSectionNumber = h.LastSectionNumber;
}

// Empties the record, frames the section and copies its header; nothing when the section
// does not fit (see OpenSection).
template <typename Info>
std::optional<LongHeader> OpenLongSection(const BYTE* section, size_t available, size_t minimum, Info& info,
                                          SectionReader& body) {
  info = Info{};
  if (!OpenSection(section, available, minimum, body)) return std::nullopt;
  LongHeader h = ReadLongHeader(section, body);
  CopyHeader(h, info);
  return h;
}

inline Language ReadLanguage(SectionReader& r) {
  Language lang{};
  const BYTE* p = r.bytes(3);
  if (p)
    for (int i = 0; i < 3; ++i) lang[i] = static_cast<char>(p[i]);
  return lang;
}

inline std::string_view LanguageView(const Language& lang) {
  size_t n = 0;
  while (n < 3 && lang[n]) ++n;
  return {lang.data(), n};
}

inline RawDescriptor MakeRaw(BYTE tag, const SectionReader& body) {
  RawDescriptor d;
  d.Tag = tag;
  d.Length = static_cast<BYTE>(body.remaining());
  d.Body.assign(body.current(), body.current() + body.remaining());
  return d;
}

// Calls fn(tag, body) for every descriptor of a loop. A descriptor whose body fn finds
// malformed is dropped (fn keeps nothing of it) and the loop goes on with the next one, which
// starts length + 2 bytes on whatever the body held; one that runs past the loop ends it. So a
// bad descriptor costs itself, never the event, stream or section around it. Returns the number
// of descriptors dropped.
template <typename F>
ULONG ForEachDescriptor(SectionReader loop, F&& fn) {
  ULONG dropped = 0;
  while (loop.canRead()) {
    BYTE tag = loop.u8();
    BYTE length = loop.u8();
    SectionReader body = loop.sub(length);
    if (loop.error()) return dropped + 1;
    if (!fn(tag, body)) ++dropped;
  }
  return dropped;
}

// Appends what read(r, list) reads into a list of its own, only when it succeeds: a descriptor
// is kept whole or not at all.
template <typename List, typename Read>
bool AppendWhole(List& list, Read&& read) {
  List own;
  if (!read(own)) return false;
  for (auto& item : own) list.push_back(std::move(item));
  return true;
}

// Fixed-size entries up to the end of `r`, each filled by read(r, entry); false when the
// last one is cut short.
template <typename Entry, typename Read>
bool ReadEntries(SectionReader& r, std::vector<Entry>& list, Read&& read) {
  while (r.canRead()) {
    Entry e;
    read(r, e);
    if (r.error()) return false;
    list.push_back(e);
  }
  return !r.error();
}

// A loop of `length` bytes prefixed by `reservedBits` reserved bits and a length field.
inline SectionReader LengthPrefixedLoop(SectionReader& r, unsigned reservedBits, unsigned lengthBits) {
  r.bits(reservedBits);
  DWORD length = r.bits(lengthBits);
  return r.sub(length);
}

// Every descriptor of a loop kept as it stands; returns the number dropped (see ForEachDescriptor).
inline ULONG ReadRawDescriptors(SectionReader loop, std::vector<RawDescriptor>& list) {
  return ForEachDescriptor(loop, [&](BYTE tag, SectionReader& d) {
    list.push_back(MakeRaw(tag, d));
    return true;
  });
}

// UTC start and end of an event and the same on the local clock.
template <typename Event>
void SetEventTimes(Event& e, LONGLONG start, LONGLONG duration, LONGLONG standardOffsetWest) {
  e.StartTime = start;
  e.EndTime = start + duration;
  e.LocalStartTime = ShiftToLocalTime(e.StartTime, standardOffsetWest);
  e.LocalEndTime = ShiftToLocalTime(e.EndTime, standardOffsetWest);
}

template <typename Event>
void SetEventTimes(Event& e, LONGLONG start, LONGLONG duration) {
  SetEventTimes(e, start, duration, StandardOffsetWest());
}

// A length byte, then a multiple_string_structure of that many bytes (none when 0).
bool ReadStrings(SectionReader& r, MultipleStringList& list);

bool ParseContentAdvisory(SectionReader& body, ContentAdvisoryInfo& info);

}  // namespace psi_detail
