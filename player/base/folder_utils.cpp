/*
 * Finds the program's folder from the running module's path and asks the platform layer for the
 * other folders and the user name. A failed module lookup passes up as an empty string through
 * GetExeFolder and GetWindowsFolder.
 */
#include "player/base/folder_utils.h"


#include <vector>

#include "platform/win32/file.h"
#include "platform/win32/shell.h"
#include "platform/win32/utf.h"

namespace KORVAN::UTIL {

namespace {

std::u16string ModulePath() {
  std::vector<WCHAR> buffer(4096);
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length that reaches the buffer size means a cut path, which is treated like a failure.
  if (length == 0 || length >= buffer.size()) return {};
  return std::u16string(buffer.data(), length);
}

}  // namespace

CString GetExeFolder() {
  const std::u16string path = ModulePath();
  const size_t last = path.find_last_of(u"/\\");
  if (last == std::u16string::npos) return CString();
  // Keeps the separator: "/opt/app/player" gives "/opt/app/".
  return CString(path.substr(0, last + 1));
}

CString GetWindowsFolder() {
  CString folder = GetExeFolder();
  // A lone "/" stays as it is, since cutting it would leave nothing.
  if (folder.GetLength() > 1) folder = folder.Left(folder.GetLength() - 1);
  return folder;
}

CString GetUserNameOrDefault() {
  WCHAR buffer[256];
  DWORD size = 256;
  return GetUserNameW(buffer, &size) ? CString(buffer) : CString(u"default");
}

CString GetDocumentsFolder() { return CString(KnownFolderPath(CSIDL_PERSONAL, false)); }

CString GetCommonAppDataFolder() { return CString(KnownFolderPath(CSIDL_COMMON_APPDATA, false)); }

CString GetLocalAppDataFolder() { return CString(KnownFolderPath(CSIDL_LOCAL_APPDATA, false)); }

}  // namespace KORVAN::UTIL
