#include "player/shell/zelk_vyl_app.h"

#include <cstdarg>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/format.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {
constexpr const char16_t* kPlayerKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kLogKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\LOG";

bool QueryString(HKEY key, const char16_t* name, std::u16string* out) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, 0);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return false;
  *out = buffer.data();
  return true;
}

DWORD QueryDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD type = 0, value = 0, size = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value))
    return fallback;
  return value;
}

// Where the original wrote "C:\Corvexa_TV_Player_Log": there is no drive here, so the default
// error file sits in the configuration folder. Nothing creates it; errors are appended only when
// a person has made the file.
std::u16string DefaultErrorFile() { return Utf8ToUtf16(RegistryStoreFolder()) + u"/Corvexa_TV_Player_Log"; }

void RemoveAll(std::u16string& text, std::u16string_view what) {
  for (size_t at; (at = text.find(what)) != std::u16string::npos;) text.erase(at, what.size());
}
}  // namespace

std::u16string ReadUserFolder() {
  HKEY key = nullptr;
  std::u16string folder;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPlayerKey, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    bool found = QueryString(key, u"UserPath", &folder);
    RegCloseKey(key);
    if (found && !folder.empty()) return folder;
  }
  return KnownFolderPath(CSIDL_PERSONAL, true);
}

CZelkVylApp::~CZelkVylApp() {
  if (rootLogger_) KORVAN::LOG::ReleaseLogger(rootLogger_);
}

void CZelkVylApp::InitLogging() {
  const std::u16string userFolder = ReadUserFolder();
  int level = 2;
  std::u16string errorFile = DefaultErrorFile();

  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    level = static_cast<int>(QueryDword(key, u"Level", 2));
    if (QueryDword(key, u"LogMode", 0) == 1) {
      std::u16string logPath;
      if (QueryString(key, u"LogPath", &logPath)) {
        for (auto& c : logPath) c = c == u'\\' ? u'/' : towupper16(c);
        RemoveAll(logPath, u"%USERPATH%");
        while (!logPath.empty() && logPath.front() == u'/') logPath.erase(0, 1);
        errorFile = FormatW(u"%s/%s/%s", userFolder.c_str(), u"Corvexa TV Player", logPath.c_str());
      }
      // "MaxFileSize" and "LogFileCycleCount" are read by the original but take no part.
    }
    RegCloseKey(key);
  }

  if (rootLogger_) {
    KORVAN::LOG::ReleaseLogger(rootLogger_);
    rootLogger_ = nullptr;
  }
  rootLogger_ = KORVAN::LOG::InitConsoleLogging(level, errorFile);
}

void DebugTrace(int, const char16_t* format, ...) {
  WCHAR line[260];
  va_list args;
  va_start(args, format);
  FormatToBufferWV(line, 260, format, args);
  va_end(args);
  OutputDebugStringW(line);
}
