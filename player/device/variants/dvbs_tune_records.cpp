/*
 * Copies tuning data between the player's program record and the two DVB-S records. One template
 * per direction serves both record versions, which share their field names; only the text
 * conversion differs.
 */
#include "player/device/variants/dvbs_tune_records.h"

#include "player/device/variants/dvb_record_fields.h"
#include "player/device/variants/tune_record_texts.h"

namespace KORVAN::DEVICE {
namespace {

template <class Record>
Record FillDvbs(const BaseProgramInfo& p) {
  // FillIds zeroes the whole record first, so whatever is not assigned here, such as the texts,
  // stays zero.
  Record r = FillIds<Record>(p);
  r.LNBLow = p.LnbLow;
  r.LNBHigh = p.LnbHigh;
  r.LNBSwitch = p.LnbSwitch;
  r.SymbolRate = p.SymbolRate;
  r.Polarisation = p.Polarisation;
  r.InputRange = p.Input;
  return r;
}

template <class Record>
void ReadDvbs(BaseProgramInfo& p, const Record& r, const CString& provider, const CString& name) {
  // Must come first: ReadCommon resets the LNB fields, symbol rate, polarisation and input that
  // are filled in below.
  ReadCommon(p, r.LogicalChannel, provider, name);
  ReadIds(p, r);
  p.tuning.bandwidth = 0;
  p.LnbLow = r.LNBLow;
  p.LnbHigh = r.LNBHigh;
  p.LnbSwitch = r.LNBSwitch;
  p.SymbolRate = r.SymbolRate;
  p.Polarisation = r.Polarisation;
  p.Input = r.InputRange;
}

}  // namespace

DVBSProgramInfo FillDvbsProgramA(const BaseProgramInfo& program) { return FillDvbs<DVBSProgramInfo>(program); }
DVBSProgramInfoW FillDvbsProgramW(const BaseProgramInfo& program) { return FillDvbs<DVBSProgramInfoW>(program); }

void FromDvbsProgramA(BaseProgramInfo& program, const DVBSProgramInfo& r) {
  ReadDvbs(program, r, FieldTextA(r.ProviderName), FieldTextA(r.ServiceName));
}

void FromDvbsProgramW(BaseProgramInfo& program, const DVBSProgramInfoW& r) {
  ReadDvbs(program, r, FieldText(r.ProviderName), FieldText(r.ServiceName));
}

}  // namespace KORVAN::DEVICE
