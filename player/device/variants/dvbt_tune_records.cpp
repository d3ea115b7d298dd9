#include "player/device/variants/dvbt_tune_records.h"

#include <cstring>

#include "player/device/variants/dvb_record_fields.h"
#include "player/device/variants/tune_record_texts.h"

namespace KORVAN::DEVICE {
namespace {

// The numeric head the three DVB-T versions share.
template <class Record>
Record FillDvbtHead(const BaseProgramInfo& p) {
  Record r = FillIds<Record>(p);
  r.BandWidth = p.tuning.bandwidth;
  return r;
}

template <class Record>
void ReadDvbtHead(BaseProgramInfo& p, const Record& r, const CString& provider, const CString& name) {
  ReadCommon(p, r.LogicalChannel, provider, name);
  ReadIds(p, r);
  p.tuning.bandwidth = r.BandWidth;
}

}  // namespace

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
  p.enable = 1;
  ReadIds(p, r);
  p.tuning.bandwidth = 0;
  p.SymbolRate = r.SymbolRate;
  p.Modulation = r.Modulation;
  p.videotype = r.VideoType;
  p.audiotype = r.AudioType;
  p.casystemid = r.CASystemID;
}

}  // namespace KORVAN::DEVICE
