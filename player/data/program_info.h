// The record of one receivable program (analog channel, FM station or digital service) and the
// small types it is built from.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/data/blind_scan_records.h"
#include "player/data/object.h"

namespace KORVAN::PROGRAM {

// Where a program is tuned. The channel name is used by channel plans only; a program record
// leaves it empty and never stores it.
class TuningInfo {
 public:
  // raw nonzero: the frequency alone; zero: frequency + offset, as tuning uses it.
  LONG GetFrequency(BOOL raw) const;
  LONG GetBandwidth() const { return bandwidth; }

  LONG frequency = 0;
  LONG offset = 0;  // same unit as the frequency
  LONG bandwidth = 0;
  CString channelName;
};

// One DiSEqC packet as the device layer sends it; a command whose RID is 0 is absent.
struct ProgramCommand {
  LONG rid;
  LONG length;  // number of valid command bytes
  BYTE command[8];
};
static_assert(sizeof(ProgramCommand) == 16);
static_assert(offsetof(ProgramCommand, length) == 4);
static_assert(offsetof(ProgramCommand, command) == 8);

// Picture settings of one capture device; the device name is the key within a list.
struct DeviceVideoSettings {
  CString devicename;
  LONG brightness = 0;
  LONG contrast = 0;
  LONG hue = 0;
  LONG saturation = 0;
  LONG sharpness = 0;
  BOOL NREnabled = 0;  // noise reduction on
};

inline constexpr int kRegionNameLength = 35;
inline constexpr int kAbbrevRatingLength = 11;
inline constexpr int kRatingLength = 153;
inline constexpr int kRatingDescLength = 19;

// Copied unchanged into the ATSC tune record; texts are zero-terminated within their field.
struct AtscRatingEntry {
  LONG region;  // in use when greater than 0
  WCHAR RegionName[kRegionNameLength];
  WCHAR AbbrevRating[kAbbrevRatingLength];
  WCHAR Rating[kRatingLength];
  WCHAR RatingDesc[kRatingDescLength];
};
static_assert(sizeof(AtscRatingEntry) == 440);
static_assert(offsetof(AtscRatingEntry, RegionName) == 4);
static_assert(offsetof(AtscRatingEntry, AbbrevRating) == 74);
static_assert(offsetof(AtscRatingEntry, Rating) == 96);
static_assert(offsetof(AtscRatingEntry, RatingDesc) == 402);

// The ATSC device layer's newer rating entry; its layout beyond the region is the device
// layer's. The record only stores, copies and frees it.
struct AtscRatingEntryEx {
  LONG region;  // in use when greater than 0
  BYTE body[444];
};
static_assert(sizeof(AtscRatingEntryEx) == 448);

// Service kind codes (servicetype) the lists filter by.
inline constexpr LONG kServiceKindNone = 0;
inline constexpr LONG kServiceKindTelevision = 2;
inline constexpr LONG kServiceKindRadio = 4;
inline constexpr LONG kServiceKindNvodTimeShifted = 5;
inline constexpr LONG kServiceKindData = 6;
inline constexpr LONG kServiceKindAdvancedTelevision = 7;  // HD and advanced-codec television

// The service kind of a DVB service type (ETSI EN 300 468 service_type); 0 for types the lists
// do not show.
LONG ServiceKindFromDvbServiceType(LONG dvbServiceType);

class BaseProgramInfo final : public KORVAN::BASE::Object {
 public:
  // Made, copied and destroyed in program_info.cpp: the record's many members would otherwise be
  // compiled again in every file that holds one.
  BaseProgramInfo();
  BaseProgramInfo(const BaseProgramInfo&);
  BaseProgramInfo& operator=(const BaseProgramInfo&);
  explicit BaseProgramInfo(const SatelliteBlindScanProgram& found);
  explicit BaseProgramInfo(const CableBlindScanProgramA& found);
  explicit BaseProgramInfo(const CableBlindScanProgramW& found);
  ~BaseProgramInfo();

  const char16_t* GetClassName() const override { return u"BaseProgramInfo"; }

  // Copies the fields a clone keeps and clears the target's changed flag; videotype,
  // audiotype, casystemid, LNBTone, the commands, SatelliteName and the lists of the target stay.
  // A null target does nothing.
  static void CopyBasicFieldsTo(const BaseProgramInfo& source, BaseProgramInfo* target);

  // Back to the defaults, except videotype, audiotype, casystemid, LNBTone, the commands,
  // SatelliteName, the tuning's channel name and the lists; marks the record changed.
  void Reset();

  // username, else programname, else provider, else empty.
  CString GetDisplayName() const;

  void SetEnable(LONG value);
  void SetUid(LONG value);
  CString GetChannel() const { return ch; }
  void SetChannelNumber(const CString& text);
  void SetChannelNumber(LONG number);
  CString GetOrgChNo() const { return OrgChNo; }
  void SetOrgChNo(const CString& text);
  void SetOrgChNo(LONG number);
  CString GetProgramName() const { return programname; }
  void SetProgramName(const CString& text);
  void SetUserName(const CString& text);
  LONG GetSelectAudio() const { return selectaudio; }
  void SetSelectVideo(LONG value);
  void SetSelectAudio(LONG value);
  LONG GetServiceId() const { return serviceid; }
  LONG GetNetworkId() const { return networkid; }
  LONG GetTransportStreamId() const { return tstreamid; }
  void SetServiceId(LONG value);
  void SetNetworkId(LONG value);
  void SetTransportStreamId(LONG value);
  LONG GetPmtId() const { return pmtid; }
  LONG GetPcrId() const { return pcrid; }
  void SetPcrId(LONG value);
  bool IsFreeToAir() const { return isscramble == 0; }
  void SetScrambled(LONG value);  // does not mark the record changed
  void SetOverscan(LONG value);
  LONG GetServiceType() const { return servicetype; }
  void SetServiceType(LONG value);
  LONG GetFrequency(BOOL raw) const { return tuning.GetFrequency(raw); }
  LONG GetBaseFrequency() const { return tuning.GetFrequency(TRUE); }
  void SetFrequency(LONG value);
  LONG GetFrequencyOffset() const { return tuning.offset; }
  void SetFrequencyOffset(LONG value);  // does not mark the record changed
  void SetLnbLow(LONG value);
  void SetLnbHigh(LONG value);
  void SetLnbSwitch(LONG value);
  LONG GetSymbolRate() const { return SymbolRate; }
  void SetSymbolRate(LONG value);
  void SetPolarisation(LONG value);
  void SetInput(LONG value);
  void SetSwitchInput(LONG value);  // keeps the low 8 bits
  LONG GetAudioMode() const { return audiomode; }
  void SetAudioMode(LONG value);
  LONG GetVideoType() const { return videotype; }
  LONG GetAudioType() const { return audiotype; }
  LONG GetCaSystemId() const { return casystemid; }
  void SetLnbTone(LONG value);  // does not mark the record changed
  void GetSwitchCommand(ProgramCommand& command) const { command = switchCommand; }
  void GetMotorCommand(ProgramCommand& command) const { command = motorCommand; }
  CString GetSatelliteName() const { return SatelliteName; }
  void SetSatelliteName(const CString& text);  // does not mark the record changed

  // list nonzero: the "device" list; zero: the "devicevmr" list. Exact device-name match.
  BOOL GetDeviceVideoSettings(BOOL list, const CString& deviceName, DeviceVideoSettings& settings) const;
  // Overwrites the six numbers of the entry of the same device name, or appends a copy.
  void SetDeviceVideoSettings(BOOL list, const DeviceVideoSettings& settings);

  // The record differs from the stored list.
  BOOL changed = 1;
  LONG enable = 0;
  LONG uid = 0;
  CString ch = u"0";
  CString OrgChNo = u"0";
  LONG MajorCh = -1;
  LONG MinorCh = -1;
  LONG RFCh = 0;
  CString provider;
  CString programname;
  CString username;
  LONG selectservice = 0;
  LONG selectvideo = 0;
  LONG selectaudio = 0;
  LONG serviceid = 0;
  LONG networkid = 0;
  LONG tstreamid = 0;
  LONG pmtid = 0;
  LONG pcrid = 0;
  LONG isscramble = 0;
  LONG overscan = 0;
  LONG servicetype = 0;
  TuningInfo tuning;
  LONG LnbLow = 0;
  LONG LnbHigh = 0;
  LONG LnbSwitch = 0;
  LONG SymbolRate = 0;
  LONG Polarisation = 0;
  LONG Input = 0;
  LONG videostandard = 16;  // AnalogVideoStandard bit; 16 is PAL B
  BYTE SwitchInput = 255;   // 255: no switch input
  LONG audiomode = 0;
  LONG Modulation = -1;
  LONG videotype = 0;
  LONG audiotype = 0;
  LONG casystemid = 0;
  LONG LNBTone = 0;
  ProgramCommand switchCommand{};
  ProgramCommand motorCommand{};
  CString SatelliteName;
  std::vector<DeviceVideoSettings> deviceColours;     // "device"
  std::vector<DeviceVideoSettings> vmrDeviceColours;  // "devicevmr"
  std::vector<AtscRatingEntry> ratings;
  std::vector<AtscRatingEntryEx> extendedRatings;

 private:
  void fillFromCableScan(const CableBlindScanFields& found);
};

}  // namespace KORVAN::PROGRAM
