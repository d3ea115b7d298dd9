/*
 * Maps Windows folder ids to XDG paths and finds the current user's name. SHGetFolderPathW is a
 * fixed-buffer wrapper around KnownFolderPath, which takes each path from an environment variable
 * or the user-dirs file and falls back to a default under the home folder. Paths are handled as
 * UTF-8 and converted to UTF-16 at the end.
 */
#include "platform/win32/shell.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"

namespace {
std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// The XDG user-dirs file names the localised folders; "$HOME/…" entries only.
std::string UserDir(const char* key, const char* fallback) {
  std::ifstream in(EnvOr("XDG_CONFIG_HOME", Home() + "/.config") + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=\"";
  while (std::getline(in, line)) {
    // The extra character is the closing quote, which the next line cuts off. With HOME=/home/u,
    // XDG_MUSIC_DIR="$HOME/Musik" gives /home/u/Musik.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1) continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    // A value that is not absolute is passed over and the search goes on.
    if (!value.empty() && value[0] == '/') return value;
  }
  return Home() + "/" + fallback;
}

// Parents come first, as mkdir makes one level at a time; levels that already exist are left as
// they are.
void MakeChain(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  }
}
}  // namespace

std::u16string KnownFolderPath(int folder, bool create) {
  std::string path;
  // The mask removes CSIDL_FLAG_CREATE, so 0x801A selects CSIDL_APPDATA (0x1A).
  switch (folder & 0xFF) {
    case CSIDL_PERSONAL: path = UserDir("XDG_DOCUMENTS_DIR", "Documents"); break;
    case CSIDL_MYMUSIC: path = UserDir("XDG_MUSIC_DIR", "Music"); break;
    case CSIDL_MYVIDEO: path = UserDir("XDG_VIDEOS_DIR", "Videos"); break;
    case CSIDL_MYPICTURES: path = UserDir("XDG_PICTURES_DIR", "Pictures"); break;
    case CSIDL_DESKTOPDIRECTORY: path = UserDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case CSIDL_APPDATA: path = EnvOr("XDG_CONFIG_HOME", Home() + "/.config"); break;
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: path = EnvOr("XDG_DATA_HOME", Home() + "/.local/share"); break;
    default: return {};
  }
  if (create) MakeChain(path);
  return Utf8ToUtf16(path);
}

HRESULT SHGetFolderPathW(void*, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  std::u16string found = KnownFolderPath(folder, (folder & CSIDL_FLAG_CREATE) != 0);
  // MAX_PATH includes the terminator, so a path of exactly MAX_PATH units is refused.
  if (found.empty() || found.size() >= MAX_PATH) return E_INVALIDARG;
  std::memcpy(path, found.c_str(), (found.size() + 1) * sizeof(WCHAR));
  return S_OK;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  // A null buffer is accepted with *size 0, which lets a caller ask for the size first.
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    name = found->pw_name;
  }
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (name.empty()) name = EnvOr(variable, "");
  }
  if (name.empty()) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  const std::u16string wide = Utf8ToUtf16(name);
  // The terminator is counted: "alice" needs 6.
  const DWORD needed = static_cast<DWORD>(wide.size() + 1);
  if (*size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, wide.c_str(), needed * sizeof(WCHAR));
  *size = needed;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
