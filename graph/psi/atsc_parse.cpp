// The ATSC PSIP half of CPSIParse.
#include <algorithm>
#include <cstring>

#include "graph/psi/dvb_text.h"
#include "graph/psi/psi_parse.h"
#include "graph/psi/psi_parse_detail.h"
#include "platform/win32/utf.h"

using namespace psi_detail;

namespace {

// One decoded segment of a multiple_string_structure, or nothing for modes we skip.
bool DecodeSegment(BYTE compression, BYTE mode, const BYTE* p, size_t n, std::u16string& out) {
  out.clear();
  if (compression != 0) return false;
  // The mode is the high byte of each character and the data supplies the low byte: mode 0x04 with
  // byte 0x10 gives U+0410.
  if (mode <= 0x33) {
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(mode * 256 + p[i]));
    return true;
  }
  // These modes carry big-endian 16-bit units. An odd last byte is ignored.
  if (mode == 0x3F || mode == 0x48) {
    size_t units = n / 2;
    if (units > 127) units = 127;
    for (size_t i = 0; i < units; ++i) out.push_back(static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]));
    return true;
  }
  return false;
}

// Reads a 5-bit count, then that many entries. On a short read it returns false but leaves the
// entries already read in the list, so the caller has to discard the list itself.
bool ParseCaptionServices(SectionReader& d, std::vector<CaptionService>& list) {
  d.bits(3);
  int count = static_cast<int>(d.bits(5));
  for (int i = 0; i < count && !d.error(); ++i) {
    CaptionService c;
    c.Lang = ReadLanguage(d);
    c.DigitalCC = static_cast<BYTE>(d.bits(1));
    d.bits(1);
    // Both branches consume six bits, which keeps the two flags after them aligned whichever kind
    // of caption is described.
    if (c.DigitalCC) {
      c.CaptionServiceNumber = static_cast<BYTE>(d.bits(6));
    } else {
      d.bits(5);
      c.CaptionServiceNumber = static_cast<BYTE>(d.bits(1));
    }
    c.EasyReader = static_cast<BYTE>(d.bits(1));
    c.WideAspectRatio = static_cast<BYTE>(d.bits(1));
    d.bits(14);
    // An entry cut off by the end of the data holds unreliable fields, so it is not stored.
    if (!d.error()) list.push_back(c);
  }
  return !d.error();
}

}  // namespace

bool CPSIParse::ParseMultipleString(const BYTE* data, size_t length, MultipleStringList& list) {
  SectionReader r(data, length);
  return ParseMultipleString(r, list);
}

// Reads a count of strings, each a language and a run of segments, and appends one entry per
// string. A read error drops the string in progress and returns false, while strings finished
// earlier stay in the list.
bool CPSIParse::ParseMultipleString(SectionReader& r, MultipleStringList& list) {
  int strings = r.u8();
  for (int i = 0; i < strings && !r.error(); ++i) {
    MultipleString s;
    s.Lang = ReadLanguage(r);
    int segments = r.u8();
    std::vector<std::u16string> decoded;
    for (int j = 0; j < segments && !r.error(); ++j) {
      BYTE compression = r.u8();
      BYTE mode = r.u8();
      BYTE count = r.u8();
      // The bytes are taken before the mode is judged, so a segment that cannot be decoded is
      // still stepped over and the next one starts in the right place.
      const BYTE* p = r.bytes(count);
      std::u16string segment;
      if (p && DecodeSegment(compression, mode, p, count, segment)) decoded.push_back(std::move(segment));
    }
    if (r.error()) break;
    // Only decoded segments are joined, so a skipped one leaves no blank line. If none could be
    // decoded, the string is still listed with its language and empty text.
    for (size_t k = 0; k < decoded.size(); ++k) {
      if (k > 0) s.Text += u"\r\n";
      s.Text += decoded[k];
    }
    s.TextA = Utf16ToUtf8(s.Text);
    list.push_back(std::move(s));
  }
  return !r.error();
}

// Flattens the advisories into fixed-size blocks, one per rating region, appended to whatever the
// list already holds.
void CPSIParse::BuildRatingRawBlocks(const std::vector<ContentAdvisoryInfo>& advisories, std::vector<RatingRawBlock>& blocks) {
  for (const ContentAdvisoryInfo& advisory : advisories) {
    // The declared region count may differ from the number of regions stored; the smaller one
    // keeps the index within the vector.
    size_t regions = std::min<size_t>(advisory.RatingRegionCount, advisory.Regions.size());
    for (size_t i = 0; i < regions; ++i) {
      const RatingRegionInfo& region = advisory.Regions[i];
      RatingRawBlock block;
      // Zeroing first leaves unused pairs and an absent description as zeros.
      std::memset(&block, 0, sizeof block);
      block.RatingRegion = region.RatingRegion;
      block.RatedDimensions = region.RatedDimensions;
      // At most 50 pairs are copied to a block; further values are dropped.
      size_t pairs = std::min<size_t>(region.Values.size(), 50);
      for (size_t j = 0; j < pairs; ++j) {
        block.Pairs[j].RatingDimension = region.Values[j].RatingDimension;
        block.Pairs[j].RatingValue = region.Values[j].RatingValue;
      }
      if (!region.Description.empty()) CopyTextField(block.Description, 20, region.Description.front().Text);
      blocks.push_back(block);
    }
  }
}

// Reads the list of tables, each with its PID, version, size and raw descriptors, then the
// descriptors of the MGT itself. A read error in the table fields or loop lengths refuses the
// whole section.
bool CPSIParse::ParseMGT(const BYTE* section, size_t available, MGTInfo& info) const {
  SectionReader body;
  // The three extra bytes are the protocol version and the 16-bit table count read next.
  if (!OpenLongSection(section, available, kLongSectionMinimum + 3, info, body)) return Malformed();
  info.ProtocolVersion = body.u8();
  int tables = body.u16be();
  bool ok = !body.error();
  // The loop also ends when the data runs out, so a table count that is too high does not by
  // itself refuse the section.
  for (int i = 0; ok && i < tables && body.canRead(); ++i) {
    MGTTable t;
    t.TableType = body.u16be();
    body.bits(3);
    t.TableTypePID = static_cast<WORD>(body.bits(13));
    body.bits(3);
    t.TableTypeVersionNumber = static_cast<BYTE>(body.bits(5));
    t.NumberBytes = body.u32be();
    SectionReader loop = LengthPrefixedLoop(body, 4, 12);
    ok = !body.error();
    if (!ok) break;
    // The descriptor result does not feed into ok: a bad descriptor list leaves the table entry in
    // place.
    Dropped(ReadRawDescriptors(loop, t.Descriptors));
    info.Tables.push_back(std::move(t));
  }
  // The closing descriptor loop is optional and is read only if bytes remain.
  if (ok && body.canRead()) {
    SectionReader loop = LengthPrefixedLoop(body, 4, 12);
    ok = !body.error();
    if (ok) Dropped(ReadRawDescriptors(loop, info.Descriptors));
  }
  if (!ok || body.error()) return Refuse(info);
  return true;
}

// Reads the channel list. Fixed fields must be complete or the section is refused, whereas a bad
// descriptor costs only that descriptor's data and the channel is kept.
bool CPSIParse::ParseVCT(const BYTE* section, size_t available, VCTInfo& info) const {
  SectionReader body;
  if (!OpenLongSection(section, available, kLongSectionMinimum + 2, info, body)) return Malformed();
  info.ProtocolVersion = body.u8();
  int channels = body.u8();
  bool ok = !body.error();
  for (int i = 0; ok && i < channels && body.canRead(); ++i) {
    VCTChannel c;
    for (int k = 0; k < 7; ++k) {
      char16_t unit = body.u16be();
      if (unit == 0) {
        // The name field is always seven units, so the rest must be skipped after an early zero.
        // With the zero at k = 3, 8 bytes are read and 6 skipped, 14 in all.
        body.skip(2 * (6 - k));
        break;
      }
      c.ShortName.push_back(unit);
    }
    body.bits(4);
    c.MajorChannelNumber = static_cast<WORD>(body.bits(10));
    c.MinorChannelNumber = static_cast<WORD>(body.bits(10));
    c.ModulationMode = body.u8();
    c.CarrierFrequency = body.u32be();
    c.ChannelTSID = body.u16be();
    c.ProgramNumber = body.u16be();
    c.ETMLocation = static_cast<BYTE>(body.bits(2));
    c.AccessControlled = static_cast<BYTE>(body.bits(1));
    c.Hidden = static_cast<BYTE>(body.bits(1));
    body.bits(2);
    c.HideGuide = static_cast<BYTE>(body.bits(1));
    body.bits(3);
    c.ServiceType = static_cast<BYTE>(body.bits(6));
    c.SourceId = body.u16be();
    // Six bits are passed over and the next ten give the length of the descriptor loop.
    SectionReader loop = LengthPrefixedLoop(body, 6, 10);
    ok = !body.error();
    if (!ok) break;
    Dropped(ForEachDescriptor(loop, [&](BYTE tag, SectionReader& d) {
      switch (tag) {
        case 0xA0:
          return AppendWhole(c.ExtendedName, [&](auto& list) { return ParseMultipleString(d, list); });
        case 0xA1: {
          ServiceLocation location;
          d.bits(3);
          location.PCRPID = static_cast<WORD>(d.bits(13));
          int elements = d.u8();
          for (int e = 0; e < elements && !d.error(); ++e) {
            ServiceLocationElement element;
            element.StreamType = d.u8();
            d.bits(3);
            element.ElementaryPID = static_cast<WORD>(d.bits(13));
            element.Lang = ReadLanguage(d);
            location.Elements.push_back(element);
          }
          // The location is stored only once all its elements were read, so a truncated descriptor
          // adds nothing to the channel.
          if (d.error()) return false;
          c.ServiceLocations.push_back(std::move(location));
          return true;
        }
        case 0xA2: {
          std::vector<TimeShiftedService> services;
          d.bits(3);
          int count = static_cast<int>(d.bits(5));
          // Each entry takes 40 bits, five bytes: 6 + 10 for the shift and 4 + 10 + 10 for the
          // channel numbers.
          for (int s = 0; s < count && !d.error(); ++s) {
            TimeShiftedService t;
            d.bits(6);
            t.TimeShift = static_cast<WORD>(d.bits(10));
            d.bits(4);
            t.MajorChannelNumber = static_cast<WORD>(d.bits(10));
            t.MinorChannelNumber = static_cast<WORD>(d.bits(10));
            services.push_back(t);
          }
          if (d.error()) return false;
          c.TimeShiftedServices.push_back(std::move(services));
          return true;
        }
        // Tags not handled above are kept raw, so their content is still available to users of the
        // channel.
        default:
          c.Descriptors.push_back(MakeRaw(tag, d));
          return true;
      }
    }));
    // At most 7 bytes, cut between characters; the name holds no zero unit.
    char shortNameA[8];
    CopyTextField(shortNameA, sizeof shortNameA, c.ShortName);
    c.ShortNameA = shortNameA;
    info.Channels.push_back(std::move(c));
  }
  if (!ok || body.error()) return Refuse(info);
  return true;
}

// Reads the events of one source, whose id travels in the header's extension field. Title and
// descriptor-loop errors refuse the section; descriptor errors do not.
bool CPSIParse::ParseATSCEIT(const BYTE* section, size_t available, ATSCEITInfo& info) const {
  SectionReader body;
  std::optional<LongHeader> h = OpenLongSection(section, available, kLongSectionMinimum + 2, info, body);
  if (!h) return Malformed();
  info.SourceId = h->Extension;
  info.ProtocolVersion = body.u8();
  int events = body.u8();
  bool ok = !body.error();
  for (int i = 0; ok && i < events && body.canRead(); ++i) {
    ATSCEITEvent e;
    body.bits(2);
    e.EventId = static_cast<WORD>(body.bits(14));
    e.StartTimeGPS = body.u32be();
    body.bits(2);
    e.ETMLocation = static_cast<BYTE>(body.bits(2));
    e.LengthInSeconds = body.bits(20);
    ok = ReadStrings(body, e.Title);
    SectionReader loop = LengthPrefixedLoop(body, 4, 12);
    // A failed title must not be hidden by a descriptor loop that happens to read well, so both
    // results are combined before the event is used.
    ok = ok && !body.error();
    if (!ok) break;
    Dropped(ForEachDescriptor(loop, [&](BYTE tag, SectionReader& d) {
      switch (tag) {
        case 0x81:
          // The presence of the descriptor is enough; its content is not read.
          e.AC3 = true;
          return true;
        case 0x86: {
          std::vector<CaptionService> services;
          // The list is local, so entries read before an error are discarded with it.
          if (!ParseCaptionServices(d, services)) return false;
          e.CaptionServices.push_back(std::move(services));
          return true;
        }
        case 0x87: {
          ContentAdvisoryInfo advisory;
          if (!ParseContentAdvisory(d, advisory)) return false;
          e.ContentAdvisories.push_back(std::move(advisory));
          return true;
        }
        default:
          e.Descriptors.push_back(MakeRaw(tag, d));
          return true;
      }
    }));
    // The start is in GPS seconds and is converted to Unix time before the event times are set
    // from it and the length.
    SetEventTimes(e, GpsToUnix(e.StartTimeGPS), e.LengthInSeconds);
    info.Events.push_back(std::move(e));
  }
  if (!ok || body.error()) return Refuse(info);
  return true;
}

bool CPSIParse::ParseETT(const BYTE* section, size_t available, ETTInfo& info) const {
  SectionReader body;
  if (!OpenLongSection(section, available, kLongSectionMinimum + 5, info, body)) return Malformed();
  info.ProtocolVersion = body.u8();
  info.ETMId = body.u32be();
  // The 12-bit section length counts the bytes after the length field itself.
  size_t sectionLength = ((section[1] & 0x0F) << 8) | section[2];
  bool ok = !body.error();
  // Without a message the length is 14: 5 bytes of remaining header, 1 of protocol version, 4 of
  // ETM id and 4 of CRC. Only a longer section has text to parse.
  if (ok && sectionLength > 14) ok = ParseMultipleString(body, info.ExtendedTextMessage);
  if (!ok || body.error()) return Refuse(info);
  return true;
}

bool CPSIParse::ParseSTT(const BYTE* section, size_t available, STTInfo& info) const {
  SectionReader body;
  // The eight extra bytes are the version (1), the system time (4), the GPS-UTC offset (1) and the
  // daylight-saving fields (2).
  if (!OpenLongSection(section, available, kLongSectionMinimum + 8, info, body)) return Malformed();
  info.ProtocolVersion = body.u8();
  info.SystemTime = body.u32be();
  info.GPSUTCOffset = body.u8();
  info.DSStatus = static_cast<BYTE>(body.bits(1));
  body.bits(2);
  info.DSDayOfMonth = static_cast<BYTE>(body.bits(5));
  info.DSHour = body.u8();
  // Checked before the conversions, so no time is derived from a short read.
  if (body.error()) return Refuse(info);
  // Same clock as the EIT event times (GPS epoch, leap seconds not applied), so "now"
  // compares with event starts and ends without a drift.
  info.Time = GpsToUnix(info.SystemTime);
  info.LocalTime = ShiftToLocalTime(info.Time);
  return true;
}

// Reads the region name, then each dimension with its name and its values. Any failed string or
// short read refuses the whole table.
bool CPSIParse::ParseRRT(const BYTE* section, size_t available, RRTInfo& info) const {
  SectionReader body;
  std::optional<LongHeader> h = OpenLongSection(section, available, kLongSectionMinimum + 3, info, body);
  if (!h) return Malformed();
  // Only the low byte of the extension is the region number.
  info.RatingRegion = static_cast<BYTE>(h->Extension & 0xFF);
  info.ProtocolVersion = body.u8();
  bool ok = ReadStrings(body, info.RegionName);
  int dimensions = body.u8();
  for (int i = 0; ok && i < dimensions && !body.error(); ++i) {
    RRTDimension dimension;
    ok = ReadStrings(body, dimension.Name);
    body.bits(3);
    dimension.GraduatedScale = static_cast<BYTE>(body.bits(1));
    int values = static_cast<int>(body.bits(4));
    for (int v = 0; ok && v < values && !body.error(); ++v) {
      RRTValue value;
      // The full text is read only if the abbreviation succeeded, since after a failure the
      // reader's position no longer means anything.
      ok = ReadStrings(body, value.AbbrevRatingValueText) && ReadStrings(body, value.RatingValueText);
      dimension.Values.push_back(std::move(value));
    }
    // A dimension cut short is appended too, but ok or the reader's error then leads to the
    // refusal below.
    info.Dimensions.push_back(std::move(dimension));
  }
  if (!ok || body.error()) return Refuse(info);
  return true;
}
