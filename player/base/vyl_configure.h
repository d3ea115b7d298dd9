// The player's settings store: typed getters and setters over the registry keys of the product.
// Every stored value is one row of vyl_configure_settings.h; one rule per value kind reads and
// writes it, and the named members below are generated from those rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "interfaces/record_format_params.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/registry.h"
#include "platform/win32/types.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure_settings.h"

// Owner of one open registry key handle (null when closed). Every operation returns a Win32
// error code; reads never touch the caller's storage unless they succeed.
class CVylRegKey {
 public:
  CVylRegKey() = default;
  ~CVylRegKey() { Close(); }
  CVylRegKey(const CVylRegKey&) = delete;
  CVylRegKey& operator=(const CVylRegKey&) = delete;

  LONG Open(HKEY parent, LPCWSTR path, REGSAM access);
  // Creates the missing keys of the path.
  LONG Create(HKEY parent, LPCWSTR path, REGSAM access);
  LONG Close();
  HKEY Handle() const { return key_; }
  // Takes or gives up a handle without opening or closing it.
  void Attach(HKEY key) {
    Close();
    key_ = key;
  }
  HKEY Detach() {
    HKEY key = key_;
    key_ = nullptr;
    return key;
  }

  // ERROR_INVALID_DATA when the stored type is not REG_DWORD or the size is not 4.
  LONG QueryDWORDValue(LPCWSTR name, DWORD& value) const;
  // Reads at most `bytes` (in) and reports the stored length (out). ERROR_INVALID_DATA for another
  // type; ERROR_MORE_DATA when the stored value is longer than the buffer; ERROR_INVALID_PARAMETER
  // for a null buffer of non-zero size.
  LONG QueryBinaryValue(LPCWSTR name, void* buffer, DWORD& bytes) const;
  // REG_SZ or REG_EXPAND_SZ (not expanded); ERROR_INVALID_DATA for another type or an odd size.
  LONG QueryStringValue(LPCWSTR name, CString& text) const;
  LONG SetDWORDValue(LPCWSTR name, DWORD value) const;
  LONG SetBinaryValue(LPCWSTR name, const void* data, DWORD bytes) const;
  LONG SetStringValue(LPCWSTR name, LPCWSTR text, DWORD type = REG_SZ) const;
  LONG DeleteValue(LPCWSTR name) const;
  // Deletes the subkey with everything below it.
  LONG DeleteSubKeyTree(LPCWSTR path) const;
  LONG Flush() const;

 private:
  HKEY key_ = nullptr;
};

// Where a value lives.
enum class VylPlace : uint8_t {
  MachineRoot,      // product key under HKEY_LOCAL_MACHINE
  MachineRes,       // its "res" subkey
  MachineMaker,     // the maker's key under HKEY_LOCAL_MACHINE
  MachineIepg,      // the shared IEPG key under HKEY_LOCAL_MACHINE
  MachineIExplore,  // the browser's App Paths key
  UserRoot,         // product key under HKEY_CURRENT_USER
  UserUi,
  UserRecord,
  UserTimeshift,
  UserVChip,
  UserDtvCC,
  UserRemote,
  UserIepg,     // the shared IEPG key under HKEY_CURRENT_USER (created when missing)
  UserSwiftel,  // the sibling scheduling product's key (created when missing)
  Device,       // a device key the caller holds
};

enum class VylValueType : uint8_t { Flag, Byte, Number, Text, Block };
enum class VylFlagRule : uint8_t { None, EqualsOne, NonZero };
enum class VylAccess : uint8_t { Full, GetOnly, SetOnly, None };

enum class VylDefault : uint8_t {
  None,              // callers preset their own default
  Number,            // a fixed number (flags too)
  Text,              // a fixed text
  UserFolder,        // local application data (else documents) + "/Corvexa TV Player"
  VideosFolder,      // the user's videos folder, else documents
  PicturesFolder,    // the user's pictures folder, else documents
  SeedFromMachine,   // the machine value of the same name, else the number
  Language,          // from the system UI language
  ModulePath,        // the running program's path
  ProcessorProbe,    // 1 with more than one processor, else 0
};

struct VylSetting {
  const char* accessor;  // the name the members carry
  const char16_t* valueName;
  VylPlace place;
  VylValueType type;
  VylFlagRule rule;
  DWORD size;  // stored byte count for binary kinds, 4 for numbers, 0 for text
  VylAccess access;
  bool fixedGetter;  // the getter reports the default number without reading
  VylDefault defaultKind;
  DWORD defaultNumber;
  const char16_t* defaultText;
};

enum class VylSettingId : uint16_t {
#define VYL_SETTING_ID(name, value, place, kind, def) name,
  VYL_ALL_SETTINGS(VYL_SETTING_ID)
#undef VYL_SETTING_ID
      Count
};

// Every row, in the order of vyl_configure_settings.h.
std::span<const VylSetting> VylSettings();
// The path under HKEY_LOCAL_MACHINE of a machine place; empty for a user or device place.
std::u16string VylMachinePlacePath(VylPlace place);
// The application folder: $CORVEXA_APP_DIR when set (tools and tests point it at the staged
// folder), else the running program's folder; empty when neither can be had.
CString VylApplicationFolder();
const VylSetting& VylSettingRow(VylSettingId id);

// Stored block sizes.
inline constexpr DWORD kVylRecordFormatSize = 1080;
inline constexpr DWORD kVylLnbInfoSize = 32;
inline constexpr DWORD kVylCamSlotSize = 12;
inline constexpr DWORD kVylDownloadDimSize = 52;
inline constexpr int kVylDownloadDimCount = 20;

static_assert(kVylRecordFormatSize == sizeof(RecordFormatParams));

// The subkey path of a device under Device: its display name, each backslash a level, without
// the empty names a device path ("\\?\virtual#...") would leave, which no key can have.
CString VylDeviceKeyName(const CString& deviceId);

// Default record formats written at start-up, in their order.
struct VylRecordFormatDefault {
  const char16_t* name;
  RecordFormatParams block;
};
const std::vector<VylRecordFormatDefault>& VylDefaultRecordFormats();

// Windows language id of the user's UI language, from LC_ALL / LC_MESSAGES / LANG.
WORD VylUserDefaultUiLanguage();
// Largest file in megabytes for a file-system name ("FAT" 2047, "FAT32" 4095, "NTFS" 16777216),
// 0 for any other.
DWORD VylMaxFileSizeForFileSystem(std::u16string_view fileSystem);

// Member generators, one per kind. Getters: 0 or an error status, out-parameter written only on
// success. Setters: the status of the write.
// Key parameter and argument of the device-key members (macros so the comma survives).
#define VYL_NO_KEY_ARG nullptr,
#define VYL_KEY_PARAM CVylRegKey* key,
#define VYL_KEY_ARG key,
#define VYL_ACC_FLAG_COMMON(N, KEYP, KEYA)                                                            \
  LONG Get##N(KEYP BOOL& value) { return GetFlagValue(VylSettingId::N, KEYA value); }                \
  LONG Set##N(KEYP BOOL value) { return SetFlagValue(VylSettingId::N, KEYA value); }
#define VYL_ACC_NUMBER_COMMON(N, KEYP, KEYA)                                                          \
  LONG Get##N(KEYP DWORD& value) { return GetNumberValue(VylSettingId::N, KEYA value); }             \
  LONG Set##N(KEYP DWORD value) { return SetNumberValue(VylSettingId::N, KEYA value); }
#define VYL_ACC_TEXT_COMMON(N, KEYP, KEYA)                                                            \
  LONG Get##N(KEYP CString& value) { return GetTextValue(VylSettingId::N, KEYA value); }             \
  LONG Set##N(KEYP const CString& value) { return SetTextValue(VylSettingId::N, KEYA value); }
#define VYL_ACC_DELETE_COMMON(N, KEYP1, KEYA1) \
  LONG Delete##N(KEYP1) { return DeleteSettingValue(VylSettingId::N, KEYA1); }

#define VYL_ACC_FLAG1(N) VYL_ACC_FLAG_COMMON(N, , VYL_NO_KEY_ARG)
#define VYL_ACC_FLAGNZ(N) VYL_ACC_FLAG_COMMON(N, , VYL_NO_KEY_ARG)
#define VYL_ACC_FLAGNZ_FIXED(N) VYL_ACC_FLAG_COMMON(N, , VYL_NO_KEY_ARG)
#define VYL_ACC_FLAG_RO(N) \
  LONG Get##N(BOOL& value) { return GetFlagValue(VylSettingId::N, nullptr, value); }
#define VYL_ACC_NUMBER(N) VYL_ACC_NUMBER_COMMON(N, , VYL_NO_KEY_ARG)
#define VYL_ACC_NUMBER_RO(N) \
  LONG Get##N(DWORD& value) { return GetNumberValue(VylSettingId::N, nullptr, value); }
#define VYL_ACC_NUMBER_GET(N) VYL_ACC_NUMBER_RO(N)
#define VYL_ACC_NUMBER_NOACC(N)
#define VYL_ACC_TEXT(N) VYL_ACC_TEXT_COMMON(N, , VYL_NO_KEY_ARG)
#define VYL_ACC_TEXT_RO(N) \
  LONG Get##N(CString& value) { return GetTextValue(VylSettingId::N, nullptr, value); }
#define VYL_ACC_TEXT_GET(N) VYL_ACC_TEXT_RO(N)
#define VYL_ACC_TEXT_SET(N) \
  LONG Set##N(const CString& value) { return SetTextValue(VylSettingId::N, nullptr, value); }
#define VYL_ACC_TEXT_NOACC(N)
#define VYL_ACC_TEXT_DEL(N) VYL_ACC_TEXT(N) VYL_ACC_DELETE_COMMON(N, , nullptr)
#define VYL_ACC_DWBLOCK(N)                                                                          \
  LONG Get##N(DWORD& value) { return GetFieldsValue(VylSettingId::N, nullptr, {&value}); }          \
  LONG Set##N(DWORD value) { return SetFieldsValue(VylSettingId::N, nullptr, {value}); }
#define VYL_ACC_DW3(N)                                                                              \
  LONG Get##N(DWORD& v1, DWORD& v2, DWORD& v3) {                                                    \
    return GetFieldsValue(VylSettingId::N, nullptr, {&v1, &v2, &v3});                               \
  }                                                                                                 \
  LONG Set##N(DWORD v1, DWORD v2, DWORD v3) { return SetFieldsValue(VylSettingId::N, nullptr, {v1, v2, v3}); }
#define VYL_ACC_DW7(N)                                                                                    \
  LONG Get##N(DWORD& v1, DWORD& v2, DWORD& v3, DWORD& v4, DWORD& v5, DWORD& v6, DWORD& v7) {              \
    return GetFieldsValue(VylSettingId::N, nullptr, {&v1, &v2, &v3, &v4, &v5, &v6, &v7});                 \
  }                                                                                                       \
  LONG Set##N(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7) {                     \
    return SetFieldsValue(VylSettingId::N, nullptr, {v1, v2, v3, v4, v5, v6, v7});                        \
  }

#define VYL_DEVACC_FLAG1(N) VYL_ACC_FLAG_COMMON(N, VYL_KEY_PARAM, VYL_KEY_ARG)
#define VYL_DEVACC_FLAG1_FIXED(N) VYL_ACC_FLAG_COMMON(N, VYL_KEY_PARAM, VYL_KEY_ARG)
#define VYL_DEVACC_NUMBER(N) VYL_ACC_NUMBER_COMMON(N, VYL_KEY_PARAM, VYL_KEY_ARG)
#define VYL_DEVACC_TEXT(N) VYL_ACC_TEXT_COMMON(N, VYL_KEY_PARAM, VYL_KEY_ARG)
#define VYL_DEVACC_TEXT_DEL(N) VYL_DEVACC_TEXT(N) VYL_ACC_DELETE_COMMON(N, CVylRegKey* key, key)
#define VYL_DEVACC_BYTE(N)                                                                          \
  LONG Get##N(CVylRegKey* key, BYTE& value) { return GetByteValue(VylSettingId::N, key, value); }   \
  LONG Set##N(CVylRegKey* key, DWORD value) { return SetByteValue(VylSettingId::N, key, value); }
#define VYL_DEVACC_DW5(N)                                                                                \
  LONG Get##N(CVylRegKey* key, DWORD& v1, DWORD& v2, DWORD& v3, DWORD& v4, DWORD& v5) {                  \
    return GetFieldsValue(VylSettingId::N, key, {&v1, &v2, &v3, &v4, &v5});                              \
  }                                                                                                      \
  LONG Set##N(CVylRegKey* key, DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5) {                       \
    return SetFieldsValue(VylSettingId::N, key, {v1, v2, v3, v4, v5});                                   \
  }

class CVylConfigure {
 public:
  CVylConfigure();
  virtual ~CVylConfigure();
  CVylConfigure(const CVylConfigure&) = delete;
  CVylConfigure& operator=(const CVylConfigure&) = delete;

  BOOL Init();
  LONG FlushKeys();
  const CString& GetAppFolder() const { return m_appFolder; }
  const CString& GetModulePath() const { return m_modulePath; }
  CString& GetResFolder(CString& folder) const;

  CVylRegKey* CreateDeviceKey(const CString& deviceId);
  CVylRegKey* OpenDeviceKey(const CString& deviceId);
  CVylRegKey* CloseDeviceKey(CVylRegKey* key);

  // The named accessors of every table row.
#define VYL_MEMBERS(name, value, place, kind, def) VYL_ACC_##kind(name)
#define VYL_DEVICE_MEMBERS(name, value, place, kind, def) VYL_DEVACC_##kind(name)
  VYL_MACHINE_SETTINGS(VYL_MEMBERS)
  VYL_APP_SETTINGS(VYL_MEMBERS)
  VYL_DEVICE_SETTINGS(VYL_DEVICE_MEMBERS)
  VYL_RECORD_SETTINGS(VYL_MEMBERS)
  VYL_VCHIP_SETTINGS(VYL_MEMBERS)
#undef VYL_MEMBERS
#undef VYL_DEVICE_MEMBERS

  // Application values with their own rules.
  LONG GetDefOverscan(DWORD& value);
  LONG GetZoomSizes(std::vector<INT>& sizes);
  LONG GetRemoteSatelliteNativePath(CString& path);
  BOOL InitUserDefaults();
  BOOL InitLanguage();
  static WORD SupportedUiLanguage(WORD language);

  // Per input type values of a device key; E_INVALIDARG for a type without a value name.
  LONG SetLastChannel(CVylRegKey* key, INT inputType, DWORD channel, BOOL radio);
  LONG GetLastChannel(CVylRegKey* key, INT inputType, DWORD& channel, BOOL radio);
  LONG SetSourceRecordFormat(CVylRegKey* key, INT inputType, const CString& format, BOOL radio);
  LONG GetSourceRecordFormat(CVylRegKey* key, INT inputType, CString& format, BOOL radio);
  static void SourceChannelValueName(INT inputType, CString& name, BOOL radio);
  static void SourceRecordValueName(INT inputType, CString& name, BOOL radio);
  LONG GetProgramListFileName(CVylRegKey* key, INT inputType, CString& path, INT subType);
  static DWORD TvStandardFromName(const CString& name);
  static CString TvStandardName(DWORD standard);

  // Satellite dish, positioner and CAM values of a device key.
  LONG SetCamSlot(CVylRegKey* key, INT slot, const void* record);
  LONG GetCamSlot(CVylRegKey* key, INT slot, void* record);
  LONG SetInputSatName(CVylRegKey* key, INT input, const CString& name);
  LONG GetInputSatName(CVylRegKey* key, INT input, CString& name);
  LONG SetInputLnbInfo(CVylRegKey* key, INT input, const void* lnb);
  LONG GetInputLnbInfo(CVylRegKey* key, INT input, void* lnb);
  LONG SetSatName(CVylRegKey* key, INT index, const CString& name, BOOL motor);
  LONG GetSatName(CVylRegKey* key, INT index, CString& name, BOOL motor);
  LONG SetLnbInfo(CVylRegKey* key, INT index, const void* lnb, BOOL motor);
  LONG GetLnbInfo(CVylRegKey* key, INT index, void* lnb, BOOL motor);
  LONG SetMotorTransponder(CVylRegKey* key, INT position, DWORD transponder);
  LONG GetMotorTransponder(CVylRegKey* key, INT position, DWORD& transponder);
  LONG SetMotorPosition(CVylRegKey* key, INT position, const CString& satellite);
  LONG GetMotorPosition(CVylRegKey* key, INT position, CString& satellite);
  LONG SetMotorLnbInfo(CVylRegKey* key, const void* lnb);
  LONG GetMotorLnbInfo(CVylRegKey* key, void* lnb);

  // Recording formats, custom profiles and helpers.
  LONG GetRecordFormatParams(const CString& name, void* block);
  LONG SetRecordFormatParams(const CString& name, const void* block);
  LONG SetCustomProfileData(const CString& profile, const CString& name, DWORD bytes, const void* data);
  LONG GetCustomProfileData(const CString& profile, const CString& name, DWORD bytes, void* buffer);
  LONG GetCustomProfileName(const CString& profile, CString& name);
  LONG SetCustomProfileName(const CString& profile, const CString& name);
  LONG GetCustomProfileDescription(const CString& profile, CString& description);
  LONG SetCustomProfileDescription(const CString& profile, const CString& description);
  LONG DeleteCustomProfile(const CString& profile);
  BOOL InitUiDefaults();
  BOOL InitTimeshiftDefaults();
  BOOL InitRecordDefaults();
  static CString& GetTimeStampName(CString& name);
  static CString& GetRecordFileName(CString& name, INT formatId, BOOL audio);
  // The volume holding `path` (Linux has no drive letters): 1 and the limit in megabytes when the
  // file system is known, else 0 with `megabytes` unchanged.
  static INT GetMaxFileSizeForDrive(const CString& path, DWORD& megabytes);

  // Parental-control dimensions and caption passes.
  LONG GetDownloadDim(INT index, void* record);
  LONG SetDownloadDim(INT index, const void* record);
  LONG DeleteDownloadDim(INT index);
  BOOL InitVChipDefaults();
  BOOL InitDtvCCDefaults();

  // The rules every generated accessor follows. `device` is used only by device-key rows.
  LONG GetFlagValue(VylSettingId id, CVylRegKey* device, BOOL& value);
  LONG SetFlagValue(VylSettingId id, CVylRegKey* device, BOOL value);
  LONG GetByteValue(VylSettingId id, CVylRegKey* device, BYTE& value);
  LONG SetByteValue(VylSettingId id, CVylRegKey* device, DWORD value);
  LONG GetNumberValue(VylSettingId id, CVylRegKey* device, DWORD& value);
  LONG SetNumberValue(VylSettingId id, CVylRegKey* device, DWORD value);
  LONG GetTextValue(VylSettingId id, CVylRegKey* device, CString& value);
  LONG SetTextValue(VylSettingId id, CVylRegKey* device, const CString& value);
  LONG GetFieldsValue(VylSettingId id, CVylRegKey* device, std::initializer_list<DWORD*> fields);
  LONG SetFieldsValue(VylSettingId id, CVylRegKey* device, std::initializer_list<DWORD> fields);
  LONG DeleteSettingValue(VylSettingId id, CVylRegKey* device);

 private:
  enum class KeyUse : uint8_t { Read, Write };
  // Opens the key of a place for one call: `key` holds a handle that the call closes, `handle` is
  // what to read or write through. Reports a missing key by the place's rule.
  LONG OpenPlace(const VylSetting& row, CVylRegKey* device, KeyUse use, CVylRegKey& key, HKEY& handle);
  // Opens the place of a row and runs `body(row, handle)` there; the key closes afterwards.
  template <typename Body>
  LONG AtPlace(VylSettingId id, CVylRegKey* device, KeyUse use, Body&& body);
  // One stored byte; any other size counts as damaged.
  LONG ReadOneByte(HKEY handle, const VylSetting& row, BYTE& value) const;
  bool CheckReady(const char16_t* what) const;
  LONG ReadChecked(LONG status, const VylSetting& row) const;
  LONG OpenUserSubkey(LPCWSTR path, KeyUse use, LONG missingStatus, CVylRegKey& key);
  LONG OpenDeviceSubkey(CVylRegKey* device, LPCWSTR path, bool create, CVylRegKey& key);
  // A custom profile's key: read only where it exists, made for a write; `what` names a write call
  // made before Init.
  LONG OpenProfileKey(const CString& profile, KeyUse use, const char16_t* what, CVylRegKey& key);
  LONG ReadBlockUpTo(HKEY key, LPCWSTR name, void* buffer, DWORD size, const char16_t* what) const;
  // Writes the default of a row when its value cannot be read (or is an empty text). FALSE only
  // when no folder can be had for a folder default.
  BOOL SeedWhenMissing(VylSettingId id);
  void SeedFromMachine(VylSettingId id);
  void WriteIepgNotice();
  void FreeKeys();

  CString m_appFolder;
  CString m_userName;
  CString m_modulePath;
  std::unique_ptr<CVylRegKey> m_machineRoot;
  std::unique_ptr<CVylRegKey> m_userRoot;
  KORVAN::LOG::NamedLogger* m_logger = nullptr;
  std::unique_ptr<DWORD> m_defOverscan;
  std::mutex m_defOverscanLock;  // the UI and the device threads may both ask first
};
