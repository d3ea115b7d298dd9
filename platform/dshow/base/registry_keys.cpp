/*
 * Reads, writes, lists and removes registry keys and values, each addressed by a hive and a
 * backslash-separated path. A key opened here is closed again before the function returns, so
 * callers never hold a handle. The string functions sit on the raw value functions and add the
 * type check and the handling of the terminating null. Writing and deleting report a Win32 code,
 * while reading and listing answer a key that cannot be opened with an empty result.
 */
#include "platform/dshow/base/registry_keys.h"

std::u16string RegistryGuidText(const GUID& guid) { return GuidToString(guid); }

LONG RegistryWriteValue(HKEY hive, const std::u16string& path, const std::u16string& name, DWORD type,
                        const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // A null name is how the registry API addresses the key's default value.
  rc = RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, type, data, size);
  RegCloseKey(key);
  return rc;
}

LONG RegistryWriteString(HKEY hive, const std::u16string& path, const std::u16string& name,
                         const std::u16string& value) {
  // The size counts bytes and includes the terminator: u"Both" is stored as (4 + 1) * 2 = 10
  // bytes.
  return RegistryWriteValue(hive, path, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

std::vector<BYTE> RegistryReadValue(HKEY hive, const std::u16string& path, const std::u16string& name,
                                    DWORD* type) {
  std::vector<BYTE> data;
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return data;
  DWORD size = 0;
  DWORD kind = 0;
  LPCWSTR valueName = name.empty() ? nullptr : name.c_str();
  // The first query passes no buffer and only learns the size; the second one fetches the bytes.
  if (RegQueryValueExW(key, valueName, nullptr, &kind, nullptr, &size) == ERROR_SUCCESS) {
    data.resize(size);
    if (RegQueryValueExW(key, valueName, nullptr, &kind, data.data(), &size) != ERROR_SUCCESS) data.clear();
    data.resize(size);
    if (type) *type = kind;
  }
  RegCloseKey(key);
  return data;
}

std::u16string RegistryReadString(HKEY hive, const std::u16string& path, const std::u16string& name) {
  DWORD type = 0;
  std::vector<BYTE> data = RegistryReadValue(hive, path, name, &type);
  // A key that cannot be opened leaves type at 0, which is neither string type, so it reads as an
  // empty string.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

std::vector<std::u16string> RegistrySubkeys(HKEY hive, const std::u16string& path) {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[kRegMaxKeyNameLength + 1];
    // RegEnumKeyExW overwrites length with the length of the name it returned, so the full
    // capacity is set again on each pass.
    DWORD length = kRegMaxKeyNameLength + 1;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

LONG RegistryDeleteAndPrune(HKEY hive, const std::u16string& path) {
  LONG rc = RegDeleteTreeW(hive, path.c_str());
  if (rc != ERROR_SUCCESS) return rc;
  RegDeleteKeyW(hive, path.c_str());  // gone already when the tree call took the key itself
  std::u16string parent = path;
  for (;;) {
    // Climbs one level per pass: after A\B\C it looks at A\B, then at A, and ends when no
    // separator is left.
    size_t cut = parent.rfind(u'\\');
    if (cut == std::u16string::npos) break;
    parent.resize(cut);
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, parent.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) break;
    DWORD subkeys = 0, values = 0;
    LONG info = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr);
    RegCloseKey(key);
    // A parent that still holds something ends the climb, since the keys above it then hold at
    // least that subkey.
    if (info != ERROR_SUCCESS || subkeys != 0 || values != 0) break;
    if (RegDeleteKeyW(hive, parent.c_str()) != ERROR_SUCCESS) break;
  }
  return ERROR_SUCCESS;
}
