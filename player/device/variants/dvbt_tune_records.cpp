/*
 * Builds the tune record of each interface version in layers: the shared identifiers first, then
 * the bandwidth for DVB-T or the symbol rate and modulation for DVB-C, then the fields that only
 * some records carry. Reading back starts with a reset of the program's remaining fields to fixed
 * values and then copies the record's layers over it. That reset has to stay first, since later
 * steps overwrite parts of it. Names and the logical channel travel only from record to program.
 */
#include "player/device/variants/dvbt_tune_records.h"

#include <cstring>

#include "player/device/variants/tune_record_texts.h"

namespace KORVAN::DEVICE {
namespace {

// A value means something only together with its column: 2 as a program type becomes record type
// 1, while 2 as a record type becomes program type 4.
struct ServiceTypeRow {
  LONG program;
  LONG record;
};
// Values are unique within each column. The lookups stop at the first match, so a repeated value
// would hide the later row in that direction.
constexpr ServiceTypeRow kServiceTypes[] = {{2, 1}, {4, 2}, {5, 240}, {6, 12}, {7, 22}};

// The fields every DVB-T and DVB-C record has, from a zeroed record.
template <class Record>
Record FillIds(const BaseProgramInfo& p) {
  Record r;
  // Fields that no filler assigns, such as the names, the logical channel and the DVB-T scrambled
  // flag, reach the graph as zero because of this.
  std::memset(&r, 0, sizeof r);
  r.Frequency = p.GetFrequency(0);
  r.ONID = p.networkid;
  r.TSID = p.tstreamid;
  r.SID = p.serviceid;
  r.VideoPID = p.selectvideo;
  r.AudioPID = p.selectaudio;
  r.PMTPID = p.pmtid;
  r.PCRPID = p.pcrid;
  r.ServiceType = DvbRecordServiceType(p.servicetype);
  return r;
}

// The numeric head the three DVB-T versions share.
template <class Record>
Record FillDvbtHead(const BaseProgramInfo& p) {
  Record r = FillIds<Record>(p);
  r.BandWidth = p.tuning.bandwidth;
  return r;
}

// The same fields back, with the scrambled flag.
template <class Record>
void ReadIds(BaseProgramInfo& p, const Record& r) {
  p.selectvideo = r.VideoPID;
  p.selectaudio = r.AudioPID;
  p.serviceid = r.SID;
  p.networkid = r.ONID;
  p.tstreamid = r.TSID;
  p.pmtid = r.PMTPID;
  p.pcrid = r.PCRPID;
  p.isscramble = r.IsScramble;
  p.tuning.frequency = r.Frequency;
  p.servicetype = DvbProgramServiceType(r.ServiceType);
}

// Steps every reader shares; the caller sets what differs by version.
void ReadCommon(BaseProgramInfo& p, LONG channel, const CString& provider, const CString& name) {
  // Fixed values replace whatever the program held before, so a reused program record keeps no
  // satellite or cable settings from its last use.
  p.changed = 1;
  p.enable = 0;
  p.uid = 0;
  CString number;
  number.Format(u"%d", channel);
  p.ch = number;
  p.OrgChNo = number;
  p.MajorCh = -1;
  p.MinorCh = -1;
  p.RFCh = 0;
  p.provider = provider;
  p.programname = name;
  p.username = CString();
  p.selectservice = 0;
  p.overscan = 20;
  p.tuning.offset = 0;
  p.LnbLow = p.LnbHigh = p.LnbSwitch = p.Polarisation = p.Input = 0;
  p.SymbolRate = 0;
  p.Modulation = -1;
}

template <class Record>
void ReadDvbtHead(BaseProgramInfo& p, const Record& r, const CString& provider, const CString& name) {
  ReadCommon(p, r.LogicalChannel, provider, name);
  ReadIds(p, r);
  p.tuning.bandwidth = r.BandWidth;
}

}  // namespace

// Program type 4 gives 2 and comes back as 4, but an unlisted type such as 3 gives 0 and cannot be
// recovered.
LONG DvbRecordServiceType(LONG programType) {
  for (const auto& row : kServiceTypes)
    if (row.program == programType) return row.record;
  return 0;
}

LONG DvbProgramServiceType(LONG recordType) {
  for (const auto& row : kServiceTypes)
    if (row.record == recordType) return row.program;
  return 0;
}

DVBTProgramInfo FillDvbtProgramA(const BaseProgramInfo& program) { return FillDvbtHead<DVBTProgramInfo>(program); }
DVBTProgramInfoW FillDvbtProgramW(const BaseProgramInfo& program) { return FillDvbtHead<DVBTProgramInfoW>(program); }

DVBTProgramInfoWEx FillDvbtProgramWEx(const BaseProgramInfo& program) {
  auto r = FillDvbtHead<DVBTProgramInfoWEx>(program);
  r.VideoType = program.videotype;
  r.AudioType = program.audiotype;
  r.CASystemID = program.casystemid;
  return r;
}

DVBCProgramInfo FillDvbcProgram(const BaseProgramInfo& p) {
  auto r = FillIds<DVBCProgramInfo>(p);
  r.SymbolRate = p.SymbolRate;
  r.Modulation = p.Modulation;
  r.IsScramble = p.isscramble;
  r.VideoType = p.videotype;
  r.AudioType = p.audiotype;
  r.CASystemID = p.casystemid;
  return r;
}

void FromDvbtProgramA(BaseProgramInfo& program, const DVBTProgramInfo& r) {
  ReadDvbtHead(program, r, FieldTextA(r.ProviderName), FieldTextA(r.ServiceName));
}

void FromDvbtProgramW(BaseProgramInfo& program, const DVBTProgramInfoW& r) {
  ReadDvbtHead(program, r, FieldText(r.ProviderName), FieldText(r.ServiceName));
}

void FromDvbtProgramWEx(BaseProgramInfo& program, const DVBTProgramInfoWEx& r) {
  ReadDvbtHead(program, r, FieldText(r.ProviderName), FieldText(r.ServiceName));
  program.videotype = r.VideoType;
  program.audiotype = r.AudioType;
  program.casystemid = r.CASystemID;
}

void FromDvbcProgram(BaseProgramInfo& p, const DVBCProgramInfo& r) {
  ReadCommon(p, r.LogicalChannel, FieldText(r.ProviderName), FieldText(r.ServiceName));
  // Must follow ReadCommon, which clears the flag; programs read from DVB-T records keep 0.
  p.enable = 1;
  ReadIds(p, r);
  // The record brings no bandwidth, and ReadCommon does not touch this field, so an earlier DVB-T
  // value would otherwise survive.
  p.tuning.bandwidth = 0;
  p.SymbolRate = r.SymbolRate;
  p.Modulation = r.Modulation;
  p.videotype = r.VideoType;
  p.audiotype = r.AudioType;
  p.casystemid = r.CASystemID;
}

}  // namespace KORVAN::DEVICE
