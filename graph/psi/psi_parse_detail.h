// Helpers shared by the MPEG-2/DVB and the ATSC section parsers.
#pragma once

#include "graph/psi/psi_parse.h"

namespace psi_detail {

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

// Calls fn(tag, body) for every descriptor of a loop; false when a descriptor runs past
// the loop or fn finds its body malformed.
template <typename F>
bool ForEachDescriptor(SectionReader loop, F&& fn) {
  while (loop.canRead()) {
    BYTE tag = loop.u8();
    BYTE length = loop.u8();
    SectionReader body = loop.sub(length);
    if (loop.error()) return false;
    if (!fn(tag, body)) return false;
  }
  return !loop.error();
}

// A loop of `length` bytes prefixed by `reservedBits` reserved bits and a length field.
inline SectionReader LengthPrefixedLoop(SectionReader& r, unsigned reservedBits, unsigned lengthBits) {
  r.bits(reservedBits);
  DWORD length = r.bits(lengthBits);
  return r.sub(length);
}

bool ParseContentAdvisory(SectionReader& body, ContentAdvisoryInfo& info);

}  // namespace psi_detail
