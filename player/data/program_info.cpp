/*
 * Turns blind-scan results into program records and carries out edits, copies and resets on them.
 * Each scan constructor takes the shared service fields through copyServiceFields, converts the
 * names and adds its own tuning values. After that the changed flag ties the methods together: a
 * new record starts with it set, Reset and the setters that use StoreMarked set it, and
 * CopyBasicFieldsTo clears it on the target. The fields are public, and writing one directly
 * leaves the flag as it was.
 */
#include "player/data/program_info.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace KORVAN::PROGRAM {

namespace {

struct ServiceKindRow {
  LONG dvbServiceType;
  LONG serviceKind;
};

// EN 300 468 service types the lists know. MPEG-2 HD (0x11), advanced-codec SD and HD
// (0x16, 0x19), frame-compatible 3D HD (0x1C) and HEVC (0x1F, 0x20) services are television;
// advanced-codec radio (0x0A) is radio. Dropping them would hide HD channels from TV lists.
constexpr ServiceKindRow kServiceKinds[] = {
    {0x01, kServiceKindTelevision},         {0x02, kServiceKindRadio},
    {0x0A, kServiceKindRadio},              {0x0C, kServiceKindData},
    {0x11, kServiceKindAdvancedTelevision}, {0x16, kServiceKindAdvancedTelevision},
    {0x19, kServiceKindAdvancedTelevision}, {0x1C, kServiceKindAdvancedTelevision},
    {0x1F, kServiceKindAdvancedTelevision}, {0x20, kServiceKindAdvancedTelevision},
    {0xF0, kServiceKindNvodTimeShifted},
};

// A name slot may be filled to its end without a terminator: never read past it.
template <size_t N>
CString boundedWide(const WCHAR (&slot)[N]) {
  return CString(std::u16string(slot, wcsnlen16(slot, N)));
}

template <size_t N>
CString boundedNarrow(const char (&slot)[N]) {
  // The length is counted in bytes and the bytes are decoded as UTF-8, so the text may have fewer
  // characters than that.
  return CString(Utf8ToUtf16(std::string_view(slot, ::strnlen(slot, N))));
}

CString numberText(LONG number) {
  CString text;
  text.Format(u"%d", number);
  return text;
}

// Stores a value and marks the record changed, so the list knows it has to be written.
template <typename Field, typename Value>
void StoreMarked(Field& field, Value&& value, BOOL& changed) {
  // Old and new are not compared, so storing an equal value marks the record too. Forwarding lets
  // the temporary from numberText be moved, while a caller's const CString is copied.
  field = std::forward<Value>(value);
  changed = 1;
}

}  // namespace

LONG ServiceKindFromDvbServiceType(LONG dvbServiceType) {
  // 0x19 gives 7 and 0x0A gives 4, while 0x03 is in no row and ends as 0. The first matching row
  // wins.
  for (const ServiceKindRow& row : kServiceKinds)
    if (row.dvbServiceType == dvbServiceType) return row.serviceKind;
  return kServiceKindNone;
}

namespace {
// The service fields that the satellite and the cable scan records both carry, by the same names.
template <typename Found>
void copyServiceFields(const Found& found, BaseProgramInfo& record) {
  // Direct writes leave changed alone; in a newly built record it is already 1. The two channel
  // texts start equal and can be set apart later.
  record.ch = record.OrgChNo = numberText(found.channelNumber);
  record.selectvideo = found.videoStream;
  record.selectaudio = found.audioStream;
  record.serviceid = found.serviceId;
  record.networkid = found.networkId;
  record.tstreamid = found.transportStreamId;
  record.pmtid = found.pmtPid;
  record.pcrid = found.pcrPid;
  record.isscramble = found.scrambled;
  // The broadcast number itself is not kept and cannot be recovered from the record: 0x16 and 0x19
  // both end as 7.
  record.servicetype = ServiceKindFromDvbServiceType(found.serviceType);
}
}  // namespace

LONG TuningInfo::GetFrequency(BOOL raw) const {
  if (raw) return frequency;
  // 32-bit wrap-around sum, without signed overflow.
  return static_cast<LONG>(static_cast<uint32_t>(frequency) + static_cast<uint32_t>(offset));
}

BaseProgramInfo::BaseProgramInfo() = default;
// Unlike CopyBasicFieldsTo, the defaulted copies take over every member, including the changed
// flag, the commands and the lists.
BaseProgramInfo::BaseProgramInfo(const BaseProgramInfo&) = default;
BaseProgramInfo& BaseProgramInfo::operator=(const BaseProgramInfo&) = default;
BaseProgramInfo::~BaseProgramInfo() = default;

BaseProgramInfo::BaseProgramInfo(const SatelliteBlindScanProgram& found) {
  // Satellite results start disabled with overscan 20, whereas cable results start enabled with
  // overscan 10.
  enable = 0;
  copyServiceFields(found, *this);
  provider = boundedWide(found.providerName);
  programname = boundedWide(found.programName);
  selectservice = 0;
  overscan = 20;
  tuning.frequency = found.frequency;
  LnbLow = found.lnbLow;
  LnbHigh = found.lnbHigh;
  LnbSwitch = found.lnbSwitch;
  SymbolRate = found.symbolRate;
  Polarisation = found.polarisation;
  Input = found.input;
}

BaseProgramInfo::BaseProgramInfo(const CableBlindScanProgramA& found) {
  fillFromCableScan(found.fields);
  provider = boundedNarrow(found.providerName);
  programname = boundedNarrow(found.programName);
}

BaseProgramInfo::BaseProgramInfo(const CableBlindScanProgramW& found) {
  fillFromCableScan(found.fields);
  provider = boundedWide(found.providerName);
  programname = boundedWide(found.programName);
}

// Expects a newly initialised record: the LNB values, Polarisation and Input are not touched here
// and so stay 0. A scanned 474166670 Hz is stored as 474166.
void BaseProgramInfo::fillFromCableScan(const CableBlindScanFields& found) {
  enable = 1;
  copyServiceFields(found, *this);
  overscan = 10;
  tuning.frequency = found.frequencyHz / 1000;  // Hz to kHz, truncated towards zero
  SymbolRate = found.symbolRate;
  Modulation = found.modulation;
}

void BaseProgramInfo::CopyBasicFieldsTo(const BaseProgramInfo& source, BaseProgramInfo* target) {
  if (!target) return;
  // Nothing below sets the flag again, because the fields are assigned directly; the setters would
  // mark the copy as changed. The fields are listed by hand, so a new member is not copied until
  // it is added here.
  target->changed = 0;
  target->enable = source.enable;
  target->uid = source.uid;
  target->ch = source.ch;
  target->OrgChNo = source.OrgChNo;
  target->MajorCh = source.MajorCh;
  target->MinorCh = source.MinorCh;
  target->RFCh = source.RFCh;
  target->provider = source.provider;
  target->programname = source.programname;
  target->username = source.username;
  target->selectservice = source.selectservice;
  target->selectaudio = source.selectaudio;
  target->selectvideo = source.selectvideo;
  target->serviceid = source.serviceid;
  target->networkid = source.networkid;
  target->tstreamid = source.tstreamid;
  target->pmtid = source.pmtid;
  target->pcrid = source.pcrid;
  target->isscramble = source.isscramble;
  target->overscan = source.overscan;
  target->servicetype = source.servicetype;
  // The tuning is copied whole, so its channelName replaces the target's, whereas Reset leaves
  // that text alone.
  target->tuning = source.tuning;
  target->LnbLow = source.LnbLow;
  target->LnbHigh = source.LnbHigh;
  target->LnbSwitch = source.LnbSwitch;
  target->SymbolRate = source.SymbolRate;
  target->Polarisation = source.Polarisation;
  target->Input = source.Input;
  target->videostandard = source.videostandard;
  target->SwitchInput = source.SwitchInput;
  target->audiomode = source.audiomode;
  target->Modulation = source.Modulation;
}

void BaseProgramInfo::Reset() {
  // The values repeat the member initialisers in the header. A new default has to be entered in
  // both places, or a reset record differs from a new one.
  changed = 1;
  enable = 0;
  uid = 0;
  ch = u"0";
  OrgChNo = u"0";
  MajorCh = -1;
  MinorCh = -1;
  RFCh = 0;
  provider.Empty();
  programname.Empty();
  username.Empty();
  selectservice = selectvideo = selectaudio = 0;
  serviceid = networkid = tstreamid = pmtid = pcrid = 0;
  isscramble = overscan = servicetype = 0;
  // The numbers are cleared one by one because assigning a fresh TuningInfo would also empty
  // channelName.
  tuning.frequency = tuning.offset = tuning.bandwidth = 0;
  LnbLow = LnbHigh = LnbSwitch = SymbolRate = Polarisation = Input = 0;
  videostandard = 16;
  SwitchInput = 255;
  audiomode = 0;
  Modulation = -1;
}

CString BaseProgramInfo::GetDisplayName() const {
  // The scan constructors leave username empty, so a scanned record shows its programname, or its
  // provider when the scan gave no name.
  if (!username.IsEmpty()) return username;
  if (!programname.IsEmpty()) return programname;
  return provider;
}

void BaseProgramInfo::SetEnable(LONG value) { StoreMarked(enable, value, changed); }
void BaseProgramInfo::SetUid(LONG value) { StoreMarked(uid, value, changed); }
void BaseProgramInfo::SetChannelNumber(const CString& text) { StoreMarked(ch, text, changed); }
void BaseProgramInfo::SetChannelNumber(LONG number) { StoreMarked(ch, numberText(number), changed); }
void BaseProgramInfo::SetOrgChNo(const CString& text) { StoreMarked(OrgChNo, text, changed); }
void BaseProgramInfo::SetOrgChNo(LONG number) { StoreMarked(OrgChNo, numberText(number), changed); }
void BaseProgramInfo::SetProgramName(const CString& text) { StoreMarked(programname, text, changed); }
void BaseProgramInfo::SetUserName(const CString& text) { StoreMarked(username, text, changed); }
void BaseProgramInfo::SetSelectVideo(LONG value) { StoreMarked(selectvideo, value, changed); }
void BaseProgramInfo::SetSelectAudio(LONG value) { StoreMarked(selectaudio, value, changed); }
void BaseProgramInfo::SetServiceId(LONG value) { StoreMarked(serviceid, value, changed); }
void BaseProgramInfo::SetNetworkId(LONG value) { StoreMarked(networkid, value, changed); }
void BaseProgramInfo::SetTransportStreamId(LONG value) { StoreMarked(tstreamid, value, changed); }
void BaseProgramInfo::SetPcrId(LONG value) { StoreMarked(pcrid, value, changed); }
void BaseProgramInfo::SetScrambled(LONG value) { isscramble = value; }
void BaseProgramInfo::SetOverscan(LONG value) { StoreMarked(overscan, value, changed); }
void BaseProgramInfo::SetServiceType(LONG value) { StoreMarked(servicetype, value, changed); }
void BaseProgramInfo::SetFrequency(LONG value) { StoreMarked(tuning.frequency, value, changed); }
// The next GetFrequency(0) already includes the new offset, while GetBaseFrequency stays the same.
void BaseProgramInfo::SetFrequencyOffset(LONG value) { tuning.offset = value; }
void BaseProgramInfo::SetLnbLow(LONG value) { StoreMarked(LnbLow, value, changed); }
void BaseProgramInfo::SetLnbHigh(LONG value) { StoreMarked(LnbHigh, value, changed); }
void BaseProgramInfo::SetLnbSwitch(LONG value) { StoreMarked(LnbSwitch, value, changed); }
void BaseProgramInfo::SetSymbolRate(LONG value) { StoreMarked(SymbolRate, value, changed); }
void BaseProgramInfo::SetPolarisation(LONG value) { StoreMarked(Polarisation, value, changed); }
void BaseProgramInfo::SetInput(LONG value) { StoreMarked(Input, value, changed); }
void BaseProgramInfo::SetSwitchInput(LONG value) {
  // 256 becomes 0 and 257 becomes 1; -1 becomes 255, the value for no switch input.
  StoreMarked(SwitchInput, static_cast<BYTE>(value & 0xFF), changed);
}
void BaseProgramInfo::SetAudioMode(LONG value) { StoreMarked(audiomode, value, changed); }
void BaseProgramInfo::SetLnbTone(LONG value) { LNBTone = value; }
void BaseProgramInfo::SetSatelliteName(const CString& text) { SatelliteName = text; }

BOOL BaseProgramInfo::GetDeviceVideoSettings(BOOL list, const CString& deviceName,
                                             DeviceVideoSettings& settings) const {
  const std::vector<DeviceVideoSettings>& entries = list ? deviceColours : vmrDeviceColours;
  // The caller's settings are written only on a match, so defaults filled in beforehand survive a
  // result of 0. The first entry with the name wins.
  for (const DeviceVideoSettings& entry : entries) {
    if (entry.devicename == deviceName) {
      settings = entry;
      return 1;
    }
  }
  return 0;
}

void BaseProgramInfo::SetDeviceVideoSettings(BOOL list, const DeviceVideoSettings& settings) {
  std::vector<DeviceVideoSettings>& entries = list ? deviceColours : vmrDeviceColours;
  changed = 1;
  for (DeviceVideoSettings& entry : entries) {
    if (entry.devicename == settings.devicename) {
      // The members are copied singly, so one added to DeviceVideoSettings needs a line here, or
      // existing entries would keep its old value.
      entry.brightness = settings.brightness;
      entry.contrast = settings.contrast;
      entry.hue = settings.hue;
      entry.saturation = settings.saturation;
      entry.sharpness = settings.sharpness;
      entry.NREnabled = settings.NREnabled;
      return;
    }
  }
  // Reached only when no entry has this name, which keeps names unique within a list. Appending
  // waits until the loop is over, because push_back may move the storage the loop walks through.
  entries.push_back(settings);
}

}  // namespace KORVAN::PROGRAM
