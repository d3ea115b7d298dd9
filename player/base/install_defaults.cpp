// First-start install values of the machine keys, from one table.
#include "player/base/install_defaults.h"

#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

#ifndef CORVEXA_VERSION_TEXT
#define CORVEXA_VERSION_TEXT "1.0.0"
#endif
#ifndef CORVEXA_BUILD_TEXT
#define CORVEXA_BUILD_TEXT "1"
#endif

namespace {

// Joining an empty u"" literal to a narrow one makes the whole literal UTF-16: u"" "1.0.0" becomes
// u"1.0.0". The argument must therefore expand to an unprefixed string literal, also when the
// build defines it.
#define CORVEXA_U16(x) u"" x
constexpr const char16_t* kVersion = CORVEXA_U16(CORVEXA_VERSION_TEXT);
constexpr const char16_t* kBuild = CORVEXA_U16(CORVEXA_BUILD_TEXT);

using K = InstallValue::Kind;
using Id = VylSettingId;
// Number and Flag rows use the third field, the text kinds the fourth. Subfolder texts bring their
// own leading slash, because WriteValue appends them without adding one.
constexpr InstallValue kInstallValues[] = {
    {Id::PlexorVersion, K::Text, 0, kVersion},
    {Id::PlexorBuild, K::Text, 0, kBuild},
    {Id::ApplicationVersion, K::Text, 0, kVersion},
    {Id::ApplicationBuild, K::Text, 0, kBuild},
    {Id::TimeshiftEngine, K::Number, 0, nullptr},
    {Id::MachineExeSleepAfetrClose, K::Flag, 0, nullptr},
    {Id::EpgWebServiceLink, K::Text, 0, u"https://guide.corvexa.tv/"},
    {Id::MaskPath, K::AppSubfolder, 0, u"/Res/tenfoot/Mask"},
    {Id::MachineCurrentLanguage, K::Number, 1033, nullptr},
    {Id::MachineVideoRender, K::Number, 3, nullptr},
    {Id::DefOverscan, K::Number, 10, nullptr},
    {Id::ResType, K::Text, 0, u"tenfoot"},
    {Id::ResFileName, K::Text, 0, u"Resource.xml"},
    {Id::NativePath, K::AppSubfolder, 0, u"/Native"},
    {Id::ProductLink, K::Text, 0, u"https://www.corvexa.tv/products"},
    {Id::SupportLink, K::Text, 0, u"https://www.corvexa.tv/support"},
    {Id::WebLink, K::Text, 0, u"https://www.corvexa.tv/"},
    {Id::IepgDataPath, K::StoreSubfolder, 0, u"/IEPG"},
    {Id::IExplorePath, K::Text, 0, u"/usr/bin/xdg-open"},
};

// Each settings row expands to +1, so two rows would give 0 +1 +1 = 2.
#define CORVEXA_COUNT_ROW(name, value, place, kind, def) +1
constexpr size_t kMachineRows = 0 VYL_MACHINE_SETTINGS(CORVEXA_COUNT_ROW);
#undef CORVEXA_COUNT_ROW
// A setting added to the list without a row above stops the build. Only the counts are compared,
// not the ids.
static_assert(std::size(kInstallValues) == kMachineRows, "one install value per machine setting");

// Asks for neither type nor data, so an empty value or one of another type counts as present too.
bool ValuePresent(HKEY key, const char16_t* name) {
  return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

LONG WriteValue(HKEY key, const InstallValue& value, const CString& appFolder) {
  const VylSetting& row = VylSettingRow(value.id);
  switch (value.kind) {
    case K::Number: {
      const DWORD number = value.number;
      return RegSetValueExW(key, row.valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    }
    case K::Flag: {
      const BYTE flag = value.number ? 1 : 0;
      return RegSetValueExW(key, row.valueName, 0, REG_BINARY, &flag, 1);
    }
    case K::Text:
    case K::AppSubfolder:
    case K::StoreSubfolder: {
      std::u16string text;
      // Plain Text leaves the prefix empty; with the application folder "/opt/app", "/Native"
      // becomes "/opt/app/Native".
      if (value.kind == K::AppSubfolder) text = std::u16string(static_cast<const char16_t*>(appFolder));
      if (value.kind == K::StoreSubfolder) text = Utf8ToUtf16(RegistryStoreFolder());
      text += value.text;
      // The size is in bytes and includes the terminating null: "tenfoot" takes (7 + 1) * 2 = 16.
      return RegSetValueExW(key, row.valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
  }
  return ERROR_INVALID_PARAMETER;
}

}  // namespace

// The span views a constant static array, so it stays valid for the whole run.
std::span<const InstallValue> InstallValues() { return kInstallValues; }

// A failed row only turns the result FALSE and the loop goes on, so a later call can fill what is
// still absent.
BOOL InstallDefaults() {
  const CString appFolder = VylApplicationFolder();
  BOOL allWritten = TRUE;
  for (const InstallValue& value : kInstallValues) {
    const VylSetting& row = VylSettingRow(value.id);
    const std::u16string path = VylMachinePlacePath(row.place);
    HKEY key = nullptr;
    // An empty path is caught before the call, which opens the key or creates it. Reading is
    // needed for the presence check, writing for the value.
    if (path.empty() || RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      allWritten = FALSE;
      continue;
    }
    if (!ValuePresent(key, row.valueName) && WriteValue(key, value, appFolder) != ERROR_SUCCESS) allWritten = FALSE;
    RegCloseKey(key);
  }
  return allWritten;
}
