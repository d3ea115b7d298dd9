/*
 * Converts between the program record and the four ATSC tune record versions. Going out, BuildHead
 * fills the fields the versions share, and versions 3 and 4 then add their content ratings. Coming
 * back, ReadRecord takes the same fields through ReadHead, and the rating list is rebuilt from the
 * record's slots. One two-way table maps the service types, and templates let all versions share
 * the code, with the presence of a Modulation field telling version 1 from the later ones.
 */
#include "player/device/variants/atsc_tune_records.h"

#include <algorithm>
#include <cstring>

#include "player/device/variants/tune_record_texts.h"

namespace KORVAN::DEVICE {
namespace {

using KORVAN::PROGRAM::AtscRatingEntry;
using KORVAN::PROGRAM::AtscRatingEntryEx;

// CopyRatings and ReadRatings move ratings with memcpy, so entry and slot must match in size. The
// asserts check size only; the field order must be kept equal by hand.
static_assert(sizeof(AtscRatingEntry) == sizeof(RatingTextBlock));
static_assert(sizeof(AtscRatingEntryEx) == sizeof(RatingRawBlock));

struct ServiceTypeRow {
  LONG program;
  LONG record;
};
// Read in both directions, so each value may stand once per column. Program type 4 becomes record
// type 3 and returns as 4; an unlisted 5 becomes 0 and returns as 0.
constexpr ServiceTypeRow kServiceTypes[] = {{1, 1}, {2, 2}, {4, 3}, {6, 4}};

// Every version's head; versions 2 to 4 carry the modulation too. Version 1 carries the physical
// channel as well: with 0 the graph would refuse every version-1 tune.
template <class Record>
Record BuildHead(const BaseProgramInfo& p) {
  Record r;
  // Clears the fields not set below, including names and rating slots, so unused slots read back
  // as region 0.
  std::memset(&r, 0, sizeof r);
  r.Frequency = p.GetFrequency(0);
  r.PhysicalChannel = p.RFCh;
  r.MajorChannel = p.MajorCh;
  r.MinorChannel = p.MinorCh;
  if constexpr (requires { r.Modulation; }) r.Modulation = p.Modulation;
  r.VideoPID = p.selectvideo;
  r.AudioPID = p.selectaudio;
  r.ProgramNumber = p.serviceid;
  r.TSID = p.tstreamid;
  r.PMTPID = p.pmtid;
  r.PCRPID = p.pcrid;
  r.ServiceType = AtscRecordServiceType(p.servicetype);
  return r;
}

template <class Slot, class Entry, size_t N>
void CopyRatings(Slot (&slots)[N], const std::vector<Entry>& list) {
  // Entries beyond the record's N slots are dropped; with a shorter list the remaining slots stay
  // zero from BuildHead.
  const size_t n = std::min(list.size(), N);
  for (size_t i = 0; i < n; ++i) std::memcpy(&slots[i], &list[i], sizeof(Slot));
}

// Every slot in use is kept in order; an empty slot does not end the list.
template <class Entry, class Slot, size_t N>
void ReadRatings(std::vector<Entry>& list, const Slot (&slots)[N]) {
  // The old list is replaced even when the record has no slot in use.
  list.clear();
  for (const Slot& slot : slots) {
    if (slot.RatingRegion <= 0) continue;
    Entry e;
    std::memcpy(&e, &slot, sizeof e);
    list.push_back(e);
  }
}

void ReadHead(BaseProgramInfo& p, LONG frequency, LONG physical, LONG major, LONG minor, const CString& shortName,
              const CString& longName) {
  p.changed = 1;
  p.enable = 0;
  p.uid = 0;
  CString number;
  // Major 7 and minor 1 give "7.1", stored as both the current and the original channel number.
  number.Format(u"%d.%d", major, minor);
  p.ch = number;
  p.OrgChNo = number;
  p.MajorCh = major;
  p.MinorCh = minor;
  p.RFCh = physical;
  CString name;
  // Without this test an empty short name would leave a leading space before the long name.
  if (!shortName.IsEmpty())
    name.Format(u"%s %s", shortName, longName);
  else
    name = longName;
  p.programname = name;
  p.username = CString();
  p.selectservice = 0;
  p.overscan = 20;
  p.tuning.frequency = frequency;
  p.tuning.offset = 0;
  p.tuning.bandwidth = 0;
  p.LnbLow = p.LnbHigh = p.LnbSwitch = p.SymbolRate = p.Polarisation = p.Input = 0;
}

// Version 1 has 8-bit names and no modulation (8-VSB).
template <class Record>
void ReadRecord(BaseProgramInfo& p, const Record& r) {
  // The branch not taken is discarded at compile time, so each version needs only the text reader
  // that fits its name fields.
  if constexpr (requires { r.Modulation; })
    ReadHead(p, r.Frequency, r.PhysicalChannel, r.MajorChannel, r.MinorChannel, FieldText(r.ShortName),
             FieldText(r.LongName));
  else
    ReadHead(p, r.Frequency, r.PhysicalChannel, r.MajorChannel, r.MinorChannel, FieldTextA(r.ShortName),
             FieldTextA(r.LongName));
  p.selectvideo = r.VideoPID;
  p.selectaudio = r.AudioPID;
  p.serviceid = r.ProgramNumber;
  p.tstreamid = r.TSID;
  p.pmtid = r.PMTPID;
  p.pcrid = r.PCRPID;
  p.isscramble = r.IsScramble;
  p.servicetype = AtscProgramServiceType(r.ServiceType);
  if constexpr (requires { r.Modulation; })
    p.Modulation = r.Modulation;
  else
    p.Modulation = kModulation8Vsb;
}

}  // namespace

LONG AtscRecordServiceType(LONG programType) {
  for (const auto& row : kServiceTypes)
    if (row.program == programType) return row.record;
  return 0;
}

LONG AtscProgramServiceType(LONG recordType) {
  for (const auto& row : kServiceTypes)
    if (row.record == recordType) return row.program;
  return 0;
}

ATSCProgramInfo ToATSCProgramInfo(const BaseProgramInfo& program) { return BuildHead<ATSCProgramInfo>(program); }

ATSCProgramInfoW ToATSCProgramInfo2(const BaseProgramInfo& program) { return BuildHead<ATSCProgramInfoW>(program); }

ATSCProgramInfoWEx ToATSCProgramInfoWEx(const BaseProgramInfo& program) {
  auto r = BuildHead<ATSCProgramInfoWEx>(program);
  CopyRatings(r.Ratings, program.ratings);
  return r;
}

ATSCProgramInfoWEx2 ToATSCProgramInfoWEx2(const BaseProgramInfo& program) {
  auto r = BuildHead<ATSCProgramInfoWEx2>(program);
  CopyRatings(r.Ratings, program.extendedRatings);
  return r;
}

void FromATSCProgramInfo(BaseProgramInfo& program, const ATSCProgramInfo& record) { ReadRecord(program, record); }

void FromATSCProgramInfo2(BaseProgramInfo& program, const ATSCProgramInfoW& record) { ReadRecord(program, record); }

// Fills only ratings; extendedRatings belongs to version 4 and is left alone here.
void FromATSCProgramInfoWEx(BaseProgramInfo& program, const ATSCProgramInfoWEx& record) {
  ReadRecord(program, record);
  ReadRatings(program.ratings, record.Ratings);
}

void FromATSCProgramInfoWEx2(BaseProgramInfo& program, const ATSCProgramInfoWEx2& record) {
  ReadRecord(program, record);
  ReadRatings(program.extendedRatings, record.Ratings);
}

}  // namespace KORVAN::DEVICE
