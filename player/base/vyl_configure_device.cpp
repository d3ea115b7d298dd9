// Per-device values: input-type value names, the program-list file name, TV standard names and
// the satellite dish, positioner and CAM values below a device key.
#include "platform/win32/text.h"
#include "player/base/vyl_configure.h"

namespace {

// Stores and fetches the values kept for one device, below a key that the caller supplies. The
// last channel, the record format and the CAM records sit directly in that key; the satellite
// calls first open a subkey such as Input1, Motor or Motor\Pos1 through OpenDeviceSubkey and work
// inside it. For channels and record formats, a table turns the input type and the radio flag into
// a value name, and an empty name marks a type that has no such value. Setters and getters build
// their names the same way, so a change to one name or subkey must be made on both sides or stored
// values are no longer found.
struct InputNames {
  INT type;
  const char16_t* channel;  // null: no value for this type
  const char16_t* record;
  bool digital;  // the radio flag selects the digital-radio names
};

// Types that share a name share the stored value within one device key: a record format saved for
// type 1 is also the one read for types 2 and 3, and types 11 to 13 share HDMIRecord in the same
// way. Type 9 has a row without names and so behaves like an unknown type.
constexpr InputNames kInputNames[] = {
    {1, u"AnalogTvCh", u"AnalogTvRecord", false}, {2, nullptr, u"AnalogTvRecord", false},
    {3, nullptr, u"AnalogTvRecord", false},       {4, u"FMCh", u"FMRecord", false},
    {5, u"DVBTCh", u"DVBTRecord", true},          {6, u"DVBSCh", u"DVBSRecord", true},
    {7, u"DVBCCh", u"DVBCRecord", true},          {8, u"ATSCCh", u"ATSCRecord", true},
    {9, nullptr, nullptr, false},                 {10, u"DMBTHCh", u"DMBTHRecord", true},
    {11, nullptr, u"HDMIRecord", false},          {12, nullptr, u"HDMIRecord", false},
    {13, nullptr, u"HDMIRecord", false},
};

// The pointer leads into the constant table, so it stays valid and must not be freed; null means
// the type has no row.
const InputNames* FindInput(INT type) {
  for (const InputNames& entry : kInputNames) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

struct TvStandard {
  const char16_t* name;
  DWORD flag;
};
// Names must be in capitals here, because TvStandardFromName raises its input to capitals before
// comparing. Each flag is a single bit.
constexpr TvStandard kTvStandards[] = {
    {u"NTSC_M", 0x1},         {u"NTSC_M_J", 0x2},      {u"NTSC_433", 0x4},       {u"PAL_B", 0x10},
    {u"PAL_D", 0x20},         {u"PAL_H", 0x80},        {u"PAL_I", 0x100},        {u"PAL_M", 0x200},
    {u"PAL_N", 0x400},        {u"PAL_60", 0x800},      {u"SECAM_B", 0x1000},     {u"SECAM_D", 0x2000},
    {u"SECAM_G", 0x4000},     {u"SECAM_H", 0x8000},    {u"SECAM_K", 0x10000},    {u"SECAM_K1", 0x20000},
    {u"SECAM_L", 0x40000},    {u"SECAM_L1", 0x80000},  {u"PAL_N_COMBO", 0x100000},
};

CString Numbered(const WCHAR* format, INT number) {
  CString text;
  text.Format(format, number);
  return text;
}

}  // namespace

// Leaves the name empty for an unknown type and for one without a channel value, such as 2 or 11;
// CheckSourceValue later turns that into an error. With radio set, type 5 gives DigitalRadioCh,
// but type 4 still gives FMCh because its row is not digital. The digital types all share the one
// radio name, so within a device key they share one last radio channel.
void CVylConfigure::SourceChannelValueName(INT inputType, CString& name, BOOL radio) {
  const InputNames* entry = FindInput(inputType);
  if (!entry || !entry->channel) {
    name.Empty();
    return;
  }
  name = radio && entry->digital ? u"DigitalRadioCh" : entry->channel;
}

// Follows the same rules as SourceChannelValueName but covers more types: type 2, for example, has
// a record name and no channel name.
void CVylConfigure::SourceRecordValueName(INT inputType, CString& name, BOOL radio) {
  const InputNames* entry = FindInput(inputType);
  if (!entry || !entry->record) {
    name.Empty();
    return;
  }
  name = radio && entry->digital ? u"DigitalRadioRecord" : entry->record;
}

namespace {
// A source's value needs a name for its input type and a device key to live in.
LONG CheckSourceValue(const CString& name, const CVylRegKey* key) {
  // The name is tested first, so an input type without the value gives E_INVALIDARG even when the
  // key is null as well.
  if (name.IsEmpty()) return E_INVALIDARG;
  if (!key || !key->Handle()) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

// Hands the status through unchanged and only adds a log entry for a value of the wrong type or
// size. A value that is merely absent is normal for a new device and is not logged.
LONG ReadSourceValue(LONG status, const CString& name, KORVAN::LOG::NamedLogger* logger) {
  if (status == ERROR_INVALID_DATA && logger) {
    KORVAN::LOG::LogError(logger, u"Value \"%s\" has the wrong type or size; it counts as missing.",
                          name.GetString());
  }
  return status;
}
}  // namespace

// Fails with E_INVALIDARG for types that have no channel value, and writes nothing then.
LONG CVylConfigure::SetLastChannel(CVylRegKey* key, INT inputType, DWORD channel, BOOL radio) {
  CString name;
  SourceChannelValueName(inputType, name, radio);
  const LONG status = CheckSourceValue(name, key);
  return status != ERROR_SUCCESS ? status : key->SetDWORDValue(name, channel);
}

// The output is left as it was when the type or the key is refused, so callers should test the
// status before using the channel.
LONG CVylConfigure::GetLastChannel(CVylRegKey* key, INT inputType, DWORD& channel, BOOL radio) {
  CString name;
  SourceChannelValueName(inputType, name, radio);
  const LONG status = CheckSourceValue(name, key);
  return status != ERROR_SUCCESS ? status : ReadSourceValue(key->QueryDWORDValue(name, channel), name, m_logger);
}

LONG CVylConfigure::SetSourceRecordFormat(CVylRegKey* key, INT inputType, const CString& format, BOOL radio) {
  CString name;
  SourceRecordValueName(inputType, name, radio);
  const LONG status = CheckSourceValue(name, key);
  return status != ERROR_SUCCESS ? status : key->SetStringValue(name, format);
}

// Uses the name that SetSourceRecordFormat writes, so both need the same input type and radio flag
// to meet at the same value.
LONG CVylConfigure::GetSourceRecordFormat(CVylRegKey* key, INT inputType, CString& format, BOOL radio) {
  CString name;
  SourceRecordValueName(inputType, name, radio);
  const LONG status = CheckSourceValue(name, key);
  return status != ERROR_SUCCESS ? status : ReadSourceValue(key->QueryStringValue(name, format), name, m_logger);
}

// Builds the name from the country code, the input type and, for some types, a sub-type. With
// country code 49, type 5 and sub-type 0 the file is PI_49_5_0.xml; type 4 gives PI_49_4.xml. The
// subType argument counts only for types 5 to 10, while type 1 takes its sub-type from the device
// key. Without a country code the call fails and the path is left alone.
LONG CVylConfigure::GetProgramListFileName(CVylRegKey* key, INT inputType, CString& path, INT subType) {
  DWORD country = 0;
  LONG status = GetCountryCode(key, country);
  if (status != ERROR_SUCCESS) return status;
  CString folder;
  if (GetUserPath(folder) != ERROR_SUCCESS) folder.Empty();
  const INT code = static_cast<INT>(country);
  if (inputType >= 5 && inputType <= 10) {
    path.Format(u"%s/PI_%d_%d_%d.xml", folder, code, inputType, subType);
  } else if (inputType == 1) {
    DWORD analogType = 0;  // sub-type 0 when the device never stored one
    GetAnalogSourceType(key, analogType);
    path.Format(u"%s/PI_%d_%d_%d.xml", folder, code, 1, static_cast<INT>(analogType));
  } else {
    path.Format(u"%s/PI_%d_%d.xml", folder, code, inputType);
  }
  return ERROR_SUCCESS;
}

// Compares whole names without regard to case: "pal_b" gives 0x10. An unknown or empty name gives
// 0, which is no standard's flag.
DWORD CVylConfigure::TvStandardFromName(const CString& name) {
  std::u16string upper = name.str();
  for (char16_t& unit : upper) unit = towupper16(unit);
  for (const TvStandard& standard : kTvStandards) {
    if (upper == standard.name) return standard.flag;
  }
  return 0;
}

// Looks for an exact match, so a mask with several bits, such as 0x30 for PAL_B and PAL_D
// together, gives an empty string.
CString CVylConfigure::TvStandardName(DWORD standard) {
  for (const TvStandard& entry : kTvStandards) {
    if (entry.flag == standard) return CString(entry.name);
  }
  return CString();
}

// ---- satellite dish, positioner and CAM ----

LONG CVylConfigure::SetCamSlot(CVylRegKey* key, INT slot, const void* record) {
  if (!key || !key->Handle()) return ERROR_INVALID_HANDLE;
  // Writes the full slot size whatever the record holds, so the caller's record must be at least
  // kVylCamSlotSize bytes long.
  return key->SetBinaryValue(Numbered(u"CAM %d", slot), record, kVylCamSlotSize);
}

// The buffer must have room for kVylCamSlotSize bytes, which is the limit given to the read.
LONG CVylConfigure::GetCamSlot(CVylRegKey* key, INT slot, void* record) {
  if (!key || !key->Handle()) return ERROR_INVALID_HANDLE;
  const CString name = Numbered(u"CAM %d", slot);
  return ReadBlockUpTo(key->Handle(), name, record, kVylCamSlotSize, u"CAM record");
}

LONG CVylConfigure::SetInputSatName(CVylRegKey* key, INT input, const CString& name) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, Numbered(u"Input%d", input), true, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.SetStringValue(u"SatName", name);
}

LONG CVylConfigure::GetInputSatName(CVylRegKey* key, INT input, CString& name) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, Numbered(u"Input%d", input), true, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.QueryStringValue(u"SatName", name);
}

// The record is passed on as raw bytes, so it must be kVylLnbInfoSize bytes long and keep the same
// layout between the version that writes it and the one that reads it.
LONG CVylConfigure::SetInputLnbInfo(CVylRegKey* key, INT input, const void* lnb) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, Numbered(u"Input%d", input), true, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.SetBinaryValue(u"LnbInfo", lnb, kVylLnbInfoSize);
}

LONG CVylConfigure::GetInputLnbInfo(CVylRegKey* key, INT input, void* lnb) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, Numbered(u"Input%d", input), true, sub);
  if (status != ERROR_SUCCESS) return status;
  return ReadBlockUpTo(sub.Handle(), u"LnbInfo", lnb, kVylLnbInfoSize, u"LNB record");
}

namespace {
// Index 3 gives Motor\Pos3 with a motor and Input3 without. The second form is the subkey that the
// SetInput and GetInput calls use, so SetSatName without a motor and SetInputSatName write the
// same value.
CString DishSubkey(INT index, BOOL motor) { return Numbered(motor ? u"Motor\\Pos%d" : u"Input%d", index); }
}  // namespace

LONG CVylConfigure::SetSatName(CVylRegKey* key, INT index, const CString& name, BOOL motor) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, DishSubkey(index, motor), true, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.SetStringValue(u"SatName", name);
}

LONG CVylConfigure::GetSatName(CVylRegKey* key, INT index, CString& name, BOOL motor) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, DishSubkey(index, motor), false, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.QueryStringValue(u"SatName", name);
}

LONG CVylConfigure::SetLnbInfo(CVylRegKey* key, INT index, const void* lnb, BOOL motor) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, DishSubkey(index, motor), true, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.SetBinaryValue(u"LnbInfo", lnb, kVylLnbInfoSize);
}

LONG CVylConfigure::GetLnbInfo(CVylRegKey* key, INT index, void* lnb, BOOL motor) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, DishSubkey(index, motor), false, sub);
  if (status != ERROR_SUCCESS) return status;
  return ReadBlockUpTo(sub.Handle(), u"LnbInfo", lnb, kVylLnbInfoSize, u"LNB record");
}

// Fixes the motor form of the subkey, so the transponder is stored beside the satellite name and
// LNB record of that position.
LONG CVylConfigure::SetMotorTransponder(CVylRegKey* key, INT position, DWORD transponder) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, DishSubkey(position, TRUE), true, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.SetDWORDValue(u"Transponder", transponder);
}

LONG CVylConfigure::GetMotorTransponder(CVylRegKey* key, INT position, DWORD& transponder) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, DishSubkey(position, TRUE), false, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.QueryDWORDValue(u"Transponder", transponder);
}

// Here Pos3 is a value in the Motor key, not the subkey Motor\Pos3; the registry lets both exist
// under one name. An empty satellite removes the value and returns the status of that removal,
// while the subkey with its transponder and LNB record stays.
LONG CVylConfigure::SetMotorPosition(CVylRegKey* key, INT position, const CString& satellite) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, u"Motor", true, sub);
  if (status != ERROR_SUCCESS) return status;
  const CString name = Numbered(u"Pos%d", position);
  if (satellite.IsEmpty()) return sub.DeleteValue(name);
  return sub.SetStringValue(name, satellite);
}

// Reads the Pos value in the Motor key; GetSatName with a motor reads SatName inside the
// position's subkey, and the two are written separately.
LONG CVylConfigure::GetMotorPosition(CVylRegKey* key, INT position, CString& satellite) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, u"Motor", false, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.QueryStringValue(Numbered(u"Pos%d", position), satellite);
}

// This LNB record belongs to the motor as a whole, in the Motor key itself; SetLnbInfo with a
// motor writes one for a single position.
LONG CVylConfigure::SetMotorLnbInfo(CVylRegKey* key, const void* lnb) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, u"Motor", true, sub);
  if (status != ERROR_SUCCESS) return status;
  return sub.SetBinaryValue(u"LnbInfo", lnb, kVylLnbInfoSize);
}

LONG CVylConfigure::GetMotorLnbInfo(CVylRegKey* key, void* lnb) {
  CVylRegKey sub;
  LONG status = OpenDeviceSubkey(key, u"Motor", false, sub);
  if (status != ERROR_SUCCESS) return status;
  return ReadBlockUpTo(sub.Handle(), u"LnbInfo", lnb, kVylLnbInfoSize, u"LNB record");
}
