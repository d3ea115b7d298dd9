// Recording, time-shift, media, parental-control and caption settings: record formats, custom
// profiles, the start-up passes of their keys, rating dimensions and the file-name helpers.
#include <ctime>
#include <cstring>
#include <vector>

#include "platform/com/guid.h"
#include "platform/win32/clock.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"

namespace {

// Keeps record formats, custom profiles and rating dimensions in the user's part of the registry,
// and supplies the default blocks and file names that go with them. VylDefaultRecordFormats turns
// a table of offsets and values into byte blocks once, and InitRecordDefaults writes such a block
// wherever the stored one is absent or has the wrong size. The Init passes are called from
// InitUserDefaults; they test CheckReady before touching m_userRoot and create their key before
// seeding the settings. Getters open a key for reading and fail if it cannot be opened, and most
// writers pass a fixed size along with the caller's raw block.
constexpr const char16_t* kRecordKey = u"Record";
constexpr const char16_t* kRecordFormatKey = u"Record\\Format";
constexpr const char16_t* kCustomProfilesKey = u"Record\\Format\\CustomProfiles";

// The offset counts bytes from the start of the block, and the value fills four of them. The table
// thus fixes the stored layout, and it must change together with RecordFormatParams.
struct Field {
  uint16_t offset;
  uint32_t value;
};
struct TextField {
  uint16_t offset;
  const char16_t* text;  // UTF-16 in a field of 128 units
};
// Only bytes that differ from zero need an entry. A row with a guid must not list numbers from 524
// to 539, because the GUID's 16 bytes are copied over them last.
struct FormatRow {
  const char16_t* name;
  std::vector<Field> numbers;
  std::vector<TextField> texts;
  const GUID* guid;  // at offset 524 when present
};

constexpr GUID kWmvProfile = {0xAA980124, 0xBF10, 0x4E4F, {0x9A, 0xFD, 0x43, 0x29, 0xA7, 0x39, 0x5C, 0xFF}};
constexpr GUID kWmaProfile = {0x407B9450, 0x8BDC, 0x4EE5, {0x88, 0xB8, 0x6F, 0x52, 0x7B, 0xD9, 0x41, 0xF2}};

// Starts from a zeroed block, so an offset that a row leaves out reads as 0; MPEG1, for one, has
// no entry for offset 0. The zeros also end the texts.
RecordFormatParams BuildBlock(const FormatRow& row) {
  RecordFormatParams block{};
  BYTE* bytes = reinterpret_cast<BYTE*>(&block);
  for (const Field& field : row.numbers) {
    // Writes the lowest byte first, whatever the host's byte order or the field's alignment: 44100
    // is 0xAC44 and is stored as 44 AC 00 00.
    for (int i = 0; i < 4; ++i) bytes[field.offset + i] = static_cast<BYTE>(field.value >> (8 * i));
  }
  for (const TextField& field : row.texts) {
    const char16_t* text = field.text;
    // Stops after 127 units so that the last of the 128 stays zero as the terminator. A field
    // takes 256 bytes: the AVI text at 568 ends right where the one at 824 begins.
    for (size_t i = 0; text[i] != 0 && i < 127; ++i) {
      bytes[field.offset + 2 * i] = static_cast<BYTE>(text[i] & 0xFF);
      bytes[field.offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
  }
  if (row.guid) std::memcpy(bytes + 524, row.guid, sizeof(GUID));
  return block;
}

// The rows are only working material and vanish on return; what is kept is a name and a finished
// block for each. The WMV and WMA rows differ in nothing but their name and GUID.
std::vector<VylRecordFormatDefault> BuildDefaults() {
  const FormatRow rows[] = {
      {u"AVI",
       {{0, 5}, {524, 720}, {528, 480}, {532, 3}, {536, 44100}, {540, 128}, {544, 2}, {548, 80}, {552, 44100},
        {556, 16}, {560, 2}, {564, 176400}},
       {{568, u"NONE"}, {824, u"PCM"}},
       nullptr},
      {u"DVD",
       {{0, 4}, {524, 720}, {528, 480}, {532, 3}, {540, 8000}, {552, 1}, {556, 15}, {560, 3}, {564, 48000}, {568, 224}},
       {},
       nullptr},
      {u"MPEG1",
       {{524, 320}, {528, 240}, {532, 3}, {540, 1152}, {552, 1}, {556, 15}, {560, 3}, {564, 44100}, {568, 224}},
       {},
       nullptr},
      {u"MPEG2",
       {{0, 1}, {524, 720}, {528, 480}, {532, 3}, {540, 8000}, {552, 1}, {556, 15}, {560, 3}, {564, 48000}, {568, 224}},
       {},
       nullptr},
      {u"SVCD",
       {{0, 3}, {524, 480}, {528, 480}, {532, 3}, {540, 2200}, {552, 1}, {556, 15}, {560, 3}, {564, 44100}, {568, 224}},
       {},
       nullptr},
      {u"VCD",
       {{0, 2}, {524, 352}, {528, 240}, {532, 3}, {540, 1152}, {552, 1}, {556, 15}, {560, 3}, {564, 44100}, {568, 224}},
       {},
       nullptr},
      {u"WAV",
       {{0, 7}, {524, 44100}, {528, 16}, {532, 2}, {536, 44100}, {540, 16}, {544, 2}, {548, 176400}},
       {{552, u"PCM"}},
       nullptr},
      {u"AUDIOONLY",
       {{0, 6}, {524, 720}, {528, 480}, {532, 3}, {540, 8000}, {552, 1}, {556, 15}, {560, 3}, {564, 48000}, {568, 224}},
       {},
       nullptr},
      {u"H.264",
       {{0, 9}, {524, 320}, {528, 240}, {532, 2}, {536, 15}, {544, 1}, {548, 1000}, {552, 5000}, {560, 3}, {568, 1},
        {572, 9}, {576, 1}, {584, 9}, {588, 1}, {592, 22}, {600, 1}, {604, 2}},
       {},
       nullptr},
      {u"iPod",
       {{0, 9}, {524, 320}, {528, 240}, {536, 3}, {544, 1}, {548, 768}, {552, 768}, {560, 3}, {568, 1}, {572, 9},
        {576, 1}, {584, 9}, {592, 20}, {600, 1}, {604, 2}},
       {},
       nullptr},
      {u"iPhone",
       {{0, 9}, {524, 640}, {528, 480}, {536, 7}, {544, 1}, {548, 2500}, {552, 2500}, {560, 3}, {568, 1}, {572, 9},
        {576, 1}, {584, 9}, {592, 20}, {600, 1}, {604, 3}},
       {},
       nullptr},
      {u"iPad",
       {{0, 9}, {524, 720}, {528, 480}, {532, 2}, {536, 8}, {544, 1}, {548, 5000}, {552, 5000}, {560, 3}, {568, 1},
        {572, 9}, {576, 1}, {584, 9}, {592, 20}, {600, 1}, {604, 4}},
       {},
       nullptr},
      {u"AppleTV",
       {{0, 9}, {524, 720}, {528, 480}, {532, 2}, {536, 15}, {544, 1}, {548, 5000}, {552, 5000}, {560, 3}, {568, 1},
        {572, 9}, {576, 1}, {584, 9}, {592, 20}, {600, 1}, {604, 4}},
       {},
       nullptr},
      {u"WMV", {{0, 8}}, {}, &kWmvProfile},
      {u"WMA", {{0, 8}}, {}, &kWmaProfile},
  };
  std::vector<VylRecordFormatDefault> defaults;
  for (const FormatRow& row : rows) defaults.push_back({row.name, BuildBlock(row)});
  return defaults;
}

// Formats the current local time. The output is changed only on success, so callers decide what a
// failure leaves behind.
bool LocalTimeText(const char* pattern, CString& out) {
  const time_t now = static_cast<time_t>(ClockNow());
  tm local{};
  char buffer[128];
  if (!localtime_r(&now, &local)) return false;
  const size_t length = std::strftime(buffer, sizeof buffer, pattern, &local);
  // strftime returns 0 when the text does not fit into the buffer, whose contents are then
  // undefined.
  if (length == 0) return false;
  out = CString(Utf8ToUtf16(std::string_view(buffer, length)));
  return true;
}

}  // namespace

// The list is built on the first call, once even if several threads arrive together, and the
// reference stays valid until the program ends.
const std::vector<VylRecordFormatDefault>& VylDefaultRecordFormats() {
  static const std::vector<VylRecordFormatDefault> defaults = BuildDefaults();
  return defaults;
}

// ---- record formats and custom profiles ----

LONG CVylConfigure::GetRecordFormatParams(const CString& name, void* block) {
  CVylRegKey key;
  LONG status = OpenUserSubkey(kRecordFormatKey, KeyUse::Read, 0, key);
  if (status != ERROR_SUCCESS) return status;
  // The caller's block must have room for kVylRecordFormatSize bytes.
  return ReadBlockUpTo(key.Handle(), name, block, kVylRecordFormatSize, u"Record format");
}

// Replaces the whole block under that name. As it has the full size, InitRecordDefaults leaves it
// alone at the next start, and the user's changes survive.
LONG CVylConfigure::SetRecordFormatParams(const CString& name, const void* block) {
  CVylRegKey key;
  LONG status = OpenUserSubkey(kRecordFormatKey, KeyUse::Write, 0, key);
  if (status != ERROR_SUCCESS) return status;
  return key.SetBinaryValue(name, block, kVylRecordFormatSize);
}

namespace {
// The profile becomes part of a key path, so a backslash in it would lead to a deeper key.
CString ProfilePath(const CString& profile) {
  CString path;
  path.Format(u"%s\\%s", kCustomProfilesKey, profile);
  return path;
}
}  // namespace

// Reading goes through OpenUserSubkey, while writing uses Create, so the first value set for a
// profile also brings its key into being. The what argument serves only the readiness check on the
// writing side, which is why the readers pass null.
LONG CVylConfigure::OpenProfileKey(const CString& profile, KeyUse use, const char16_t* what, CVylRegKey& key) {
  if (use == KeyUse::Read) return OpenUserSubkey(ProfilePath(profile), KeyUse::Read, 0, key);
  if (!CheckReady(what)) return ERROR_INVALID_HANDLE;
  return key.Create(m_userRoot->Handle(), ProfilePath(profile), KEY_READ | KEY_WRITE);
}

// The data shares the profile's key with its "name" and "description" values, so those two must
// not be used as data names or the profile's texts are overwritten. Note the argument order: here
// the size comes before the data, in SetBinaryValue after it.
LONG CVylConfigure::SetCustomProfileData(const CString& profile, const CString& name, DWORD bytes, const void* data) {
  CVylRegKey key;
  const LONG status = OpenProfileKey(profile, KeyUse::Write, u"SetCustomProfileData", key);
  return status != ERROR_SUCCESS ? status : key.SetBinaryValue(name, data, bytes);
}

// The bytes argument is the room in the buffer and serves as the limit of the read.
LONG CVylConfigure::GetCustomProfileData(const CString& profile, const CString& name, DWORD bytes, void* buffer) {
  CVylRegKey key;
  const LONG status = OpenProfileKey(profile, KeyUse::Read, nullptr, key);
  return status != ERROR_SUCCESS ? status : ReadBlockUpTo(key.Handle(), name, buffer, bytes, u"Profile value");
}

LONG CVylConfigure::GetCustomProfileName(const CString& profile, CString& name) {
  CVylRegKey key;
  const LONG status = OpenProfileKey(profile, KeyUse::Read, nullptr, key);
  return status != ERROR_SUCCESS ? status : key.QueryStringValue(u"name", name);
}

// Changes only the text shown for the profile. The key keeps its own name, so callers go on using
// the same profile string.
LONG CVylConfigure::SetCustomProfileName(const CString& profile, const CString& name) {
  CVylRegKey key;
  const LONG status = OpenProfileKey(profile, KeyUse::Write, u"SetCustomProfileName", key);
  return status != ERROR_SUCCESS ? status : key.SetStringValue(u"name", name);
}

LONG CVylConfigure::GetCustomProfileDescription(const CString& profile, CString& description) {
  CVylRegKey key;
  const LONG status = OpenProfileKey(profile, KeyUse::Read, nullptr, key);
  return status != ERROR_SUCCESS ? status : key.QueryStringValue(u"description", description);
}

LONG CVylConfigure::SetCustomProfileDescription(const CString& profile, const CString& description) {
  CVylRegKey key;
  const LONG status = OpenProfileKey(profile, KeyUse::Write, u"SetCustomProfileDescription", key);
  return status != ERROR_SUCCESS ? status : key.SetStringValue(u"description", description);
}

// Removes the profile's key with everything below it, including the name, the description and all
// data values.
LONG CVylConfigure::DeleteCustomProfile(const CString& profile) {
  if (!CheckReady(u"DeleteCustomProfile")) return ERROR_INVALID_HANDLE;
  return m_userRoot->DeleteSubKeyTree(ProfilePath(profile));
}

// ---- start-up passes ----

namespace {
// A null root counts as failure. A key that already exists is simply opened, so the start-up
// passes can run each time without losing stored values.
bool CreateSubkey(CVylRegKey* root, const char16_t* path) {
  CVylRegKey key;
  return root && key.Create(root->Handle(), path, KEY_READ | KEY_WRITE) == ERROR_SUCCESS;
}
}  // namespace

// Stops at the first setting that cannot be seeded, which happens only when a folder default finds
// no folder; the settings after it in the list then stay unseeded until a later start. The order
// of the list therefore matters.
BOOL CVylConfigure::InitUiDefaults() {
  if (!CheckReady(u"InitUiDefaults") || !CreateSubkey(m_userRoot.get(), u"Ui")) return FALSE;
  for (VylSettingId id :
       {VylSettingId::VideoPath, VylSettingId::ClosedCaptionPath, VylSettingId::VideoSortType,
        VylSettingId::TvRecSortType, VylSettingId::RadioRecSortType, VylSettingId::PicSortType,
        VylSettingId::MusicPlaybackMode, VylSettingId::MusicSortType, VylSettingId::ScheduleSortType,
        VylSettingId::SnapshotFormat, VylSettingId::SnapshotIntervals, VylSettingId::SnapshotTimes,
        VylSettingId::PicDisplayMode, VylSettingId::PicDisplayTime, VylSettingId::EpgSearchSortTpte,
        VylSettingId::PicEffect, VylSettingId::PicSubFolder, VylSettingId::PicHideVideo, VylSettingId::SnapshotPath,
        VylSettingId::PicPath, VylSettingId::MusicLoop, VylSettingId::ShowStatusOsd}) {
    if (!SeedWhenMissing(id)) return FALSE;
  }
  return TRUE;
}

// Unlike the Ui pass, this one ignores the seeding results and fails only when the settings are
// not ready or the key cannot be made.
BOOL CVylConfigure::InitTimeshiftDefaults() {
  if (!CheckReady(u"InitTimeshiftDefaults") || !CreateSubkey(m_userRoot.get(), u"Timeshift")) return FALSE;
  SeedWhenMissing(VylSettingId::SaveTimeshiftFile);
  SeedWhenMissing(VylSettingId::TimeshiftQuality);
  return TRUE;
}

BOOL CVylConfigure::InitVChipDefaults() {
  if (!CheckReady(u"InitVChipDefaults") || !CreateSubkey(m_userRoot.get(), u"VChip")) return FALSE;
  SeedWhenMissing(VylSettingId::UiChanged);
  return TRUE;
}

BOOL CVylConfigure::InitDtvCCDefaults() {
  if (!CheckReady(u"InitDtvCCDefaults") || !CreateSubkey(m_userRoot.get(), u"DtvCC")) return FALSE;
  for (VylSettingId id : {VylSettingId::ServiceType, VylSettingId::FontSize, VylSettingId::FontStyle,
                          VylSettingId::ForegroundColor, VylSettingId::BackgroundColor, VylSettingId::ForegroundOpacity,
                          VylSettingId::BackgroundOpacity, VylSettingId::EdgeColor, VylSettingId::EdgeType}) {
    SeedWhenMissing(id);
  }
  return TRUE;
}

// InitUserDefaults returns this result as its own, so a missing recording folder or a Format key
// that cannot be opened makes the whole start-up pass fail. Without a folder for SavedPath the
// formats are not reached.
BOOL CVylConfigure::InitRecordDefaults() {
  if (!CheckReady(u"InitRecordDefaults") || !CreateSubkey(m_userRoot.get(), kRecordKey)) return FALSE;
  if (!SeedWhenMissing(VylSettingId::SavedPath)) return FALSE;
  SeedWhenMissing(VylSettingId::RecordTime);
  SeedWhenMissing(VylSettingId::SplitFileSize);

  CVylRegKey formats;
  if (formats.Create(m_userRoot->Handle(), kRecordFormatKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return FALSE;
  for (const VylRecordFormatDefault& format : VylDefaultRecordFormats()) {
    RecordFormatParams stored;
    // Goes in as the room in the buffer and comes back as the size found, so it has to be set
    // afresh for each format.
    DWORD bytes = sizeof stored;
    const LONG status = formats.QueryBinaryValue(format.name, &stored, bytes);
    // Only the size is judged, not the content: a block of the right size is kept whatever it
    // holds. One of 100 bytes reads without error but fails the size test and is replaced.
    if (status == ERROR_SUCCESS && bytes == kVylRecordFormatSize) continue;
    // An absent value is normal on a first start and is filled in without a log entry; other
    // failures and wrong sizes are logged.
    if (status != ERROR_FILE_NOT_FOUND && m_logger) {
      KORVAN::LOG::LogError(m_logger, u"Record format \"%s\" is damaged; the default block replaces it.",
                            format.name);
    }
    formats.SetBinaryValue(format.name, &format.block, kVylRecordFormatSize);
  }
  return TRUE;
}

// ---- file-name helpers ----

CString& CVylConfigure::GetTimeStampName(CString& name) {
  // Gives fourteen digits from year to second, so sorting by name is sorting by time. Two calls
  // within the same second give the same name.
  if (!LocalTimeText("%Y%m%d%H%M%S", name)) name.Empty();
  return name;
}

// The ids agree with the number at offset 0 of the default blocks: 5 for AVI, 7 for WAV, 8 for WMV
// and 9 for H.264. The audio flag matters only where a pair of endings is given, so id 9 gives
// .m4a or .mp4, while ids 5, 7 and those above 10 ignore it. Ids without a branch of their own,
// such as 0 to 4 and 6, end as .mpa or .mpg. The name is empty if the time cannot be formatted.
CString& CVylConfigure::GetRecordFileName(CString& name, INT formatId, BOOL audio) {
  const char* pattern = nullptr;
  if (formatId > 10) pattern = "%Y%m%d%H%M%S.ts";
  else if (formatId == 5) pattern = "%Y%m%d%H%M%S.avi";
  else if (formatId == 7) pattern = "%Y%m%d%H%M%S.wav";
  else if (formatId == 8 || formatId == 10) pattern = audio ? "%Y%m%d%H%M%S.wma" : "%Y%m%d%H%M%S.wmv";
  else if (formatId == 9) pattern = audio ? "%Y%m%d%H%M%S.m4a" : "%Y%m%d%H%M%S.mp4";
  else pattern = audio ? "%Y%m%d%H%M%S.mpa" : "%Y%m%d%H%M%S.mpg";
  if (!LocalTimeText(pattern, name)) name.Empty();
  return name;
}

// Names are compared exactly, case included, and 0 means that the limit is not known, as for
// "exFAT".
DWORD VylMaxFileSizeForFileSystem(std::u16string_view fileSystem) {
  // The largest file each system holds, in whole megabytes below its byte limit.
  if (fileSystem == u"FAT") return 2047;
  // 4 GB is 4096 MB and a file must stay below that, which leaves 4095; in the same way 2048
  // becomes 2047 for FAT.
  if (fileSystem == u"FAT32") return 4095;
  if (fileSystem == u"NTFS") return 16777216;
  return 0;
}

// Returns 1 when a limit was found and 0 otherwise. On 0 the megabytes argument keeps its old
// value, so the caller must test the result first.
INT CVylConfigure::GetMaxFileSizeForDrive(const CString& path, DWORD& megabytes) {
  WCHAR fileSystem[20];
  if (!GetVolumeInformationW(path, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, 20)) return 0;
  const DWORD limit = VylMaxFileSizeForFileSystem(fileSystem);
  if (limit == 0) return 0;
  megabytes = limit;
  return 1;
}

// ---- rating dimensions ----

namespace {
CString DimensionName(INT index) {
  CString name;
  name.Format(u"DownloadDim%d", index);
  return name;
}
}  // namespace

// The key is opened before the index is tested, so a failed open reports its own status even for a
// bad index. Valid indexes run from 0 to kVylDownloadDimCount - 1, and the record needs room for
// kVylDownloadDimSize bytes.
LONG CVylConfigure::GetDownloadDim(INT index, void* record) {
  CVylRegKey key;
  LONG status = OpenUserSubkey(u"VChip", KeyUse::Read, 1, key);
  if (status != ERROR_SUCCESS) return status;
  if (index < 0 || index >= kVylDownloadDimCount) return E_FAIL;
  return ReadBlockUpTo(key.Handle(), DimensionName(index), record, kVylDownloadDimSize, u"Rating dimension");
}

// Writes kVylDownloadDimSize bytes from the record, which must be at least that long.
LONG CVylConfigure::SetDownloadDim(INT index, const void* record) {
  CVylRegKey key;
  LONG status = OpenUserSubkey(u"VChip", KeyUse::Write, 1, key);
  if (status != ERROR_SUCCESS) return status;
  if (index < 0 || index >= kVylDownloadDimCount) return E_FAIL;
  return key.SetBinaryValue(DimensionName(index), record, kVylDownloadDimSize);
}

// An index out of range gives 1 here, where the getter and the setter give E_FAIL, so a caller
// that tests for one particular code has to tell them apart.
LONG CVylConfigure::DeleteDownloadDim(INT index) {
  CVylRegKey key;
  LONG status = OpenUserSubkey(u"VChip", KeyUse::Write, 1, key);
  if (status != ERROR_SUCCESS) return status;
  if (index < 0 || index >= kVylDownloadDimCount) return 1;
  return key.DeleteValue(DimensionName(index));
}
