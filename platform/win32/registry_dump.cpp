// A readable listing of a registry subtree, built only on the public registry calls.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// Returns null for a type without a case here; Describe then prints the number instead, as in
// "type 9".
const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return nullptr;
  }
}

// Escapes the UTF-8 bytes, not the UTF-16 units. Bytes from 0x80 up pass through, so non-ASCII
// text stays readable, while a line feed becomes \x0A and cannot break the listing's line.
std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Puts indent only in front of the second and later rows, so the caller must indent the first. 17
// bytes give a row of 16 and a row of one.
std::string Hex(const std::vector<BYTE>& data, const std::string& indent) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i && i % 16 == 0) out += "\n" + indent;
    else if (i) out += ' ';
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X", data[i]);
    out += byte;
  }
  return out;
}

// Splits little-endian UTF-16 at its NULs. An odd byte count or a last part without a NUL sets
// clean to false, which tells Describe to show bytes instead. The units a, NUL, b, NUL, NUL give
// "a", "b" and an empty part; empty data gives no parts and stays clean.
std::vector<std::u16string> Strings(const std::vector<BYTE>& data, bool& clean) {
  std::u16string text(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  clean = data.size() % 2 == 0;
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(u'\0', start);
    if (end == std::u16string::npos) {
      clean = false;  // no terminator
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Describe(DWORD type, const std::vector<BYTE>& data, const std::string& indent) {
  const char* name = TypeName(type);
  std::string out = name ? name : "type " + std::to_string(type);
  char number[64];
  // The size is tested too, since a value can be stored with a length that does not fit its type;
  // such a value falls through to the byte listing. Bytes 10 27 00 00 print as 0x00002710 (10000).
  if (type == REG_DWORD && data.size() == 4) {
    const DWORD v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    std::snprintf(number, sizeof number, " 0x%08X (%u)", v, v);
    return out + number;
  }
  if (type == REG_QWORD && data.size() == 8) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | data[i];
    std::snprintf(number, sizeof number, " 0x%016llX (%llu)", static_cast<unsigned long long>(v),
                  static_cast<unsigned long long>(v));
    return out + number;
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    bool clean = true;
    std::vector<std::u16string> parts = Strings(data, clean);
    if (type == REG_MULTI_SZ) {
      // Drops one empty part at most, so data holding a single NUL prints as [].
      if (!parts.empty() && parts.back().empty()) parts.pop_back();  // the list's final terminator
      std::string list;
      for (const auto& part : parts) list += (list.empty() ? "" : ", ") + Quoted(part);
      if (clean) return out + " [" + list + "]";
    } else if (clean && parts.size() <= 1) {
      // No parts means empty data, shown as "". Text with a NUL inside yields two parts and goes
      // to the byte listing.
      return out + " " + Quoted(parts.empty() ? u"" : parts[0]);
    }
    // Not a plain terminated string: show the bytes as they are.
  }
  return out + " (" + std::to_string(data.size()) + " bytes)" + (data.empty() ? "" : "\n" + indent + Hex(data, indent));
}

// Appends the path, then the values, then each subkey by calling itself with a longer path. The
// caller keeps ownership of key, and after an error the lines already appended stay in out.
LONG DumpKey(HKEY key, const std::string& path, std::string& out) {
  out += path + "\n";
  DWORD maxName = 0;
  DWORD maxData = 0;
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                 &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  for (DWORD index = 0;; ++index) {
    // The reported maximum leaves out the terminator, but RegEnumValueW counts it in the buffer
    // size, hence the extra unit.
    std::u16string name(maxName + 1, u'\0');
    std::vector<BYTE> data(maxData);
    DWORD nameChars = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueW(key, index, name.data(), &nameChars, nullptr, &type, data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {  // changed meanwhile: ask again with fresh sizes
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                       nullptr, nullptr);
      // At index 0 this wraps to the largest DWORD and the loop's ++index brings it back to 0, so
      // the same value is read again.
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    name.resize(nameChars);
    data.resize(size);
    out += "  " + (name.empty() ? std::string("(Default)") : Quoted(name)) + " = " + Describe(type, data, "    ") + "\n";
  }
  for (DWORD index = 0;; ++index) {
    WCHAR name[kRegMaxKeyNameLength + 1];
    DWORD chars = kRegMaxKeyNameLength + 1;
    status = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    HKEY child = nullptr;
    status = RegOpenKeyExW(key, name, 0, KEY_READ, &child);
    if (status == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
    if (status != ERROR_SUCCESS) return status;
    status = DumpKey(child, path + "\\" + Utf16ToUtf8(std::u16string_view(name, chars)), out);
    // Closed before status is tested, so an error deeper in the tree does not leak the handle.
    RegCloseKey(child);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace

// A null lpSubKey still yields a new handle, so closing key leaves the caller's hKey open.
LONG RegistryDumpTree(HKEY hKey, LPCWSTR lpSubKey, std::string& out) {
  std::string path;
  if (hKey == HKEY_CURRENT_USER) path = "HKEY_CURRENT_USER";
  else if (hKey == HKEY_LOCAL_MACHINE) path = "HKEY_LOCAL_MACHINE";
  else if (hKey == HKEY_CLASSES_ROOT) path = "HKEY_CLASSES_ROOT";
  else path = "(key)";
  if (lpSubKey) path += "\\" + Utf16ToUtf8(lpSubKey);
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(hKey, lpSubKey, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return status;
  status = DumpKey(key, path, out);
  RegCloseKey(key);
  return status;
}
