// Fields the DVB records (terrestrial, cable, satellite) share, and the steps every reader takes.
#pragma once

#include <cstring>

#include "player/device/variants/dvbt_tune_records.h"

namespace KORVAN::DEVICE {

struct ServiceTypeRow {
  LONG program;
  LONG record;
};
inline constexpr ServiceTypeRow kServiceTypes[] = {{2, 1}, {4, 2}, {5, 240}, {6, 12}, {7, 22}};

// The fields every DVB record has, from a zeroed record.
template <class Record>
Record FillIds(const BaseProgramInfo& p) {
  Record r;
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
inline void ReadCommon(BaseProgramInfo& p, LONG channel, const CString& provider, const CString& name) {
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

}  // namespace KORVAN::DEVICE
