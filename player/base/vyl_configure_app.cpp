// Application and installation settings: the start-up pass for missing values, the language
// choice, the IEPG notice values and the values with rules of their own.
#include <cstdlib>
#include <cstring>

#include "platform/win32/file.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"
#include "player/base/processor_info.h"
#include "player/base/vyl_configure.h"

using KORVAN::LOG::LogError;

namespace {

// Fills in the user's settings at start-up and settles which interface language the player shows.
// InitUserDefaults drives the pass: SeedWhenMissing reads a setting by its type and, when that
// read fails, writes the default named by the setting's table row. InitLanguage turns the locale
// from the environment into a Windows language id, narrows it to a supported one and stores both.
// The user path comes first because the pass gives up without it, and the passes for the Ui,
// Timeshift, VChip, DtvCC and Record keys come last. The readers at the end parse the zoom list,
// cache the overscan default under a lock, and look for the satellite path under the user's root
// before the machine's.
bool IsFolder(const std::u16string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A shell folder, made when missing; else the documents folder; empty when neither can be had.
CString ShellFolderOrDocuments(int folder) {
  WCHAR path[MAX_PATH];
  // The create flag makes the shell add a missing folder, and IsFolder then tests the path that
  // came back, so a path that is no folder falls through to the documents folder.
  if (SHGetFolderPathW(nullptr, folder | CSIDL_FLAG_CREATE, nullptr, 0, path) == S_OK && IsFolder(path)) {
    return CString(path);
  }
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path) == S_OK) return CString(path);
  return CString();
}

// Linux locale names to Windows language ids, for the languages the player knows and their
// common variants.
struct LocaleLanguage {
  const char* locale;  // "ll" or "ll_CC"
  WORD language;
};
// Each language also has an entry without a region, which repeats the id of one of its regional
// entries: "pt" gives the id of pt_PT and "zh" that of zh_CN. These bare entries catch regions
// that have no entry of their own, so a new language needs one too.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01}, {"ar_LY", 0x1001}, {"ar_DZ", 0x1401},
    {"ar_MA", 0x1801}, {"ar_TN", 0x1C01}, {"ar_OM", 0x2001}, {"ar_YE", 0x2401}, {"ar_SY", 0x2801},
    {"ar_JO", 0x2C01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401}, {"ar_AE", 0x3801}, {"ar_BH", 0x3C01},
    {"ar_QA", 0x4001}, {"ar", 0x0401},    {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04},
    {"zh_SG", 0x1004}, {"zh_MO", 0x1404}, {"zh", 0x0804},    {"cs_CZ", 0x0405}, {"cs", 0x0405},
    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407},
    {"de", 0x0407},    {"el_GR", 0x0408}, {"el", 0x0408},    {"en_US", 0x0409}, {"en_GB", 0x0809},
    {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en", 0x0409},
    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_GT", 0x100A}, {"es_CR", 0x140A}, {"es_PA", 0x180A},
    {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A}, {"es_PE", 0x280A}, {"es_AR", 0x2C0A},
    {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A}, {"es_PY", 0x3C0A}, {"es_BO", 0x400A},
    {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A}, {"es_PR", 0x500A}, {"es", 0x0C0A},
    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C},
    {"fr_MC", 0x180C}, {"fr", 0x040C},    {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"it", 0x0410},
    {"ja_JP", 0x0411}, {"ja", 0x0411},    {"ko_KR", 0x0412}, {"ko", 0x0412},    {"nl_NL", 0x0413},
    {"nl_BE", 0x0813}, {"nl", 0x0413},    {"pl_PL", 0x0415}, {"pl", 0x0415},    {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"pt", 0x0816},    {"ro_RO", 0x0418}, {"ro", 0x0418},    {"ru_RU", 0x0419},
    {"ru", 0x0419},    {"tr_TR", 0x041F}, {"tr", 0x041F},
};

}  // namespace

// Takes the first of the three variables that is set and not empty, in the order POSIX gives them,
// and looks it up twice. "de_AT.UTF-8" is cut to "de_AT" and gives 0x0C07; "fr_SN.UTF-8" has no
// entry as "fr_SN", so "fr" gives 0x040C. A value such as "C" matches nothing and ends as 0x0409.
WORD VylUserDefaultUiLanguage() {
  const char* value = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(variable);
    if (value && *value) break;
    // An empty variable counts as unset, so after the loop a null pointer means that none of the
    // three held text.
    value = nullptr;
  }
  if (!value) return 0x0409;
  std::string locale(value);
  locale = locale.substr(0, locale.find_first_of(".@"));
  const std::string language = locale.substr(0, locale.find('_'));
  // The full locale is tried against the whole table before the bare language; in the other order
  // "de_CH" would end as plain German, 0x0407, instead of 0x0807.
  for (const std::string& wanted : {locale, language}) {
    for (const LocaleLanguage& entry : kLocaleLanguages) {
      if (wanted == entry.locale) return entry.language;
    }
  }
  return 0x0409;
}

// Folds regional ids into one id per interface language, so that callers store only ids from the
// result column. 0x0C07 becomes 0x0407, 0x0C04 becomes 0x0404 and 0x1004 becomes 0x0804. Spanish
// ids all become 0x040A, an id the locale table itself does not produce. 0x0809 keeps its own
// group, while another English id such as 0x0C09 matches none and ends as 0x0409.
WORD CVylConfigure::SupportedUiLanguage(WORD language) {
  struct Group {
    WORD result;
    std::initializer_list<WORD> inputs;
  };
  static const Group kGroups[] = {
      {0x0401, {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001,
                0x3401, 0x3801, 0x3C01, 0x4001}},
      {0x0404, {0x0404, 0x0C04, 0x1404}},
      {0x0804, {0x0804, 0x1004}},
      {0x0405, {0x0405}},
      {0x0407, {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
      {0x0408, {0x0408}},
      {0x040A, {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A,
                0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
      {0x040C, {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}},
      {0x0410, {0x0410, 0x0810}},
      {0x0412, {0x0412}},
      {0x0413, {0x0413, 0x0813}},
      {0x0415, {0x0415}},
      {0x0416, {0x0416}},
      {0x0418, {0x0418}},
      {0x0419, {0x0419}},
      {0x041F, {0x041F}},
      {0x0809, {0x0809}},
      {0x0816, {0x0816}},
  };
  for (const Group& group : kGroups) {
    for (WORD input : group.inputs) {
      if (input == language) return group.result;
    }
  }
  return 0x0409;
}

// Any failed read counts as missing, so a value that cannot be read is replaced just like an
// absent one. TRUE does not mean that something was written: it is also the answer for a value
// that is present and for kinds that have no default here. FALSE has one meaning, that no folder
// could be found for a folder default; the status of the write is not part of the result.
BOOL CVylConfigure::SeedWhenMissing(VylSettingId id) {
  const VylSetting& row = VylSettingRow(id);
  bool missing = true;
  switch (row.type) {
    case VylValueType::Flag: {
      BOOL flag = 0;
      missing = GetFlagValue(id, nullptr, flag) != ERROR_SUCCESS;
      break;
    }
    case VylValueType::Number: {
      DWORD number = 0;
      missing = GetNumberValue(id, nullptr, number) != ERROR_SUCCESS;
      break;
    }
    case VylValueType::Text: {
      CString text;
      // An empty zoom list is a choice; other empty texts count as missing.
      missing = GetTextValue(id, nullptr, text) != ERROR_SUCCESS || (text.IsEmpty() && id != VylSettingId::ZoomSizes);
      break;
    }
    // Byte and block settings are not seeded here; the record format blocks get their defaults in
    // InitRecordDefaults.
    case VylValueType::Byte:
    case VylValueType::Block: return TRUE;
  }
  if (!missing) return TRUE;

  CString folder;
  switch (row.defaultKind) {
    case VylDefault::None:
    case VylDefault::SeedFromMachine:
    // The language is left to InitLanguage, which has to compare it with the system language
    // first.
    case VylDefault::Language: return TRUE;
    case VylDefault::Number:
      // Flags and numbers share the defaultNumber column, so the row's type picks the setter.
      if (row.type == VylValueType::Flag) SetFlagValue(id, nullptr, static_cast<BOOL>(row.defaultNumber));
      else SetNumberValue(id, nullptr, row.defaultNumber);
      return TRUE;
    case VylDefault::Text: SetTextValue(id, nullptr, CString(row.defaultText)); return TRUE;
    case VylDefault::ModulePath: SetTextValue(id, nullptr, m_modulePath); return TRUE;
    case VylDefault::ProcessorProbe: {
      // The better time-shift quality needs more than one processor that the probe vouches for.
      INT logical = 1;
      INT processors = 1;
      const INT probe = KORVAN::UTIL::GetCpuTopology(&logical, &processors);
      // A probe result of 0 gives 0 however many processors were reported, and so does a count of
      // 1.
      SetNumberValue(id, nullptr, probe != 0 && processors > 1 ? 1 : 0);
      return TRUE;
    }
    case VylDefault::UserFolder: {
      folder = KnownFolderPath(CSIDL_LOCAL_APPDATA, true);
      if (!IsFolder(folder.str())) folder = KnownFolderPath(CSIDL_PERSONAL, false);
      if (folder.IsEmpty()) return FALSE;
      CString path;
      path.Format(u"%s/%s", folder, u"Corvexa TV Player");
      // CreateDirectoryW makes only the last level of a path, so the base folder has to exist by
      // now.
      CreateDirectoryW(path, nullptr);  // an existing folder is fine
      SetTextValue(id, nullptr, path);
      return TRUE;
    }
    case VylDefault::VideosFolder: folder = ShellFolderOrDocuments(CSIDL_MYVIDEO); break;
    case VylDefault::PicturesFolder: folder = ShellFolderOrDocuments(CSIDL_MYPICTURES); break;
  }
  // Only the two media folder kinds reach this point; the other kinds have returned inside the
  // switch.
  if (folder.IsEmpty()) return FALSE;
  SetTextValue(id, nullptr, folder);
  return TRUE;
}

// Three things can make this FALSE: settings that are not ready, no folder for the user path, and
// a failed record pass. The results of the Ui, time-shift, VChip and caption passes are dropped,
// so trouble in one of them does not stop the others.
BOOL CVylConfigure::InitUserDefaults() {
  if (!CheckReady(u"InitUserDefaults")) return FALSE;
  if (!SeedWhenMissing(VylSettingId::UserPath)) return FALSE;
  SeedWhenMissing(VylSettingId::VideoPlaybackSupport);
  SeedWhenMissing(VylSettingId::AudioPlaybackSupport);
  DWORD aspect = 0;
  // Modes 0 to 3 are kept; a stored 7, or a value that cannot be read, becomes 3.
  if (GetAspectRatioMode(aspect) != ERROR_SUCCESS || aspect > 3) SetAspectRatioMode(3);
  InitLanguage();
  SeedWhenMissing(VylSettingId::ZoomSizes);
  SeedWhenMissing(VylSettingId::AlwaysOnTop);
  WriteIepgNotice();

  InitUiDefaults();
  InitTimeshiftDefaults();
  InitVChipDefaults();
  InitDtvCCDefaults();
  return InitRecordDefaults();
}

// Runs on each start and overwrites what is there, so the stored path follows the program when it
// moves. The key lies directly under HKEY_CURRENT_USER rather than below m_userRoot, and a key
// that cannot be opened is passed over in silence.
void CVylConfigure::WriteIepgNotice() {
  CVylRegKey key;
  if (key.Create(HKEY_CURRENT_USER, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG", KEY_READ | KEY_WRITE) !=
      ERROR_SUCCESS) {
    return;
  }
  key.SetStringValue(VylSettingRow(VylSettingId::IepgNoticeApPath).valueName, m_modulePath);
  key.SetStringValue(VylSettingRow(VylSettingId::IepgClassName).valueName,
                     VylSettingRow(VylSettingId::IepgClassName).defaultText);
  key.SetDWORDValue(VylSettingRow(VylSettingId::IepgMessageIdRecord).valueName,
                    VylSettingRow(VylSettingId::IepgMessageIdRecord).defaultNumber);
  key.SetDWORDValue(VylSettingRow(VylSettingId::IepgMessageIdWatch).valueName,
                    VylSettingRow(VylSettingId::IepgMessageIdWatch).defaultNumber);
}

// Remembers the system language seen last, so that the user's own choice lasts until the system
// language changes. With 0x0409 remembered and de_AT now in the environment, 0x0C07 is stored as
// seen and 0x0407 becomes the current language, replacing the earlier choice. On the next start
// both sides are 0x0C07 and the current language is left alone.
BOOL CVylConfigure::InitLanguage() {
  if (!CheckReady(u"InitLanguage")) return TRUE;
  const WORD system = VylUserDefaultUiLanguage();
  DWORD seen = 0;
  if (GetSysDefUILanguage(seen) != ERROR_SUCCESS || seen != system) {
    SetSysDefUILanguage(system);
    SetCurrentLanguage(SupportedUiLanguage(system));
  }
  DWORD current = 0;
  // Covers an unchanged system language whose current-language value is gone.
  if (GetCurrentLanguage(current) != ERROR_SUCCESS) SetCurrentLanguage(SupportedUiLanguage(system));
  return TRUE;
}

// Splits the stored text at percent signs, commas, blanks and hash signs: "50%, 100%" adds 50 and
// 100. Numbers are appended without clearing the vector, so the caller passes an empty one to get
// just the stored list. An empty text succeeds and adds nothing, and a token that is not a number
// adds 0, as _wtoi does.
LONG CVylConfigure::GetZoomSizes(std::vector<INT>& sizes) {
  CString text;
  const LONG status = GetTextValue(VylSettingId::ZoomSizes, nullptr, text);
  if (status != ERROR_SUCCESS) return status;
  const std::u16string& units = text.str();
  size_t position = 0;
  while (position < units.size()) {
    const size_t start = units.find_first_not_of(u"%, #", position);
    if (start == std::u16string::npos) break;
    size_t end = units.find_first_of(u"%, #", start);
    if (end == std::u16string::npos) end = units.size();
    const std::u16string token = units.substr(start, end - start);
    sizes.push_back(_wtoi(token.c_str()));
    // The next search starts on the separator and skips it. As end lies beyond start, each round
    // moves forward and the loop ends.
    position = end;
  }
  return ERROR_SUCCESS;
}

// Reads the setting once and answers later calls from the copy in m_defOverscan. The status
// describes the read only for the call that made it; later calls return ERROR_SUCCESS. When the
// settings are not ready nothing is cached, so the next call tries again.
LONG CVylConfigure::GetDefOverscan(DWORD& value) {
  // Held over the test, the read and the copy, so two threads cannot both fill the cache and none
  // sees it half filled.
  std::lock_guard<std::mutex> hold(m_defOverscanLock);
  LONG status = ERROR_SUCCESS;
  if (!m_defOverscan) {
    if (!CheckReady(u"GetDefOverscan")) return ERROR_INVALID_HANDLE;
    m_defOverscan = std::make_unique<DWORD>(VylSettingRow(VylSettingId::DefOverscan).defaultNumber);
    status = GetNumberValue(VylSettingId::DefOverscan, nullptr, *m_defOverscan);
  }
  value = *m_defOverscan;
  return status;
}

// The choice between user and machine is made by key, not by value: once the user's Remote key
// opens, the machine's is not consulted, even if the value is absent from the user's key.
LONG CVylConfigure::GetRemoteSatelliteNativePath(CString& path) {
  if (!CheckReady(u"GetRemoteSatelliteNativePath")) return ERROR_INVALID_HANDLE;
  const VylSetting& row = VylSettingRow(VylSettingId::RemoteSatelliteNativePath);
  CVylRegKey key;
  if (key.Open(m_userRoot->Handle(), u"Remote", KEY_READ) != ERROR_SUCCESS) {
    const LONG status = key.Open(m_machineRoot->Handle(), u"Remote", KEY_READ);
    if (status != ERROR_SUCCESS) return status;
  }
  return ReadChecked(key.QueryStringValue(row.valueName, path), row);
}
