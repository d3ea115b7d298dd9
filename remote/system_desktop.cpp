/*
 * Carries out the receiver's desktop actions on the real system: asking the utility library about
 * full-screen mode, starting programs and raising the player. Failures come back as false, and the
 * caller carries on from there.
 */
#include "remote/system_desktop.h"

#include <spawn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/utf.h"
#include "platform/win32/version.h"
#include "remote/player_window.h"

extern char** environ;

bool SystemDesktop::MetroShown(const std::u16string& folder) {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version) || version.dwMajorVersion < 6 ||
      (version.dwMajorVersion == 6 && version.dwMinorVersion < 2))
    return false;  // no full-screen apps before 6.2
  // The name is appended directly, so folder must end in a separator. A missing library or
  // function counts as not shown.
  HMODULE utility = LoadLibraryW((folder + u"ZelkWin8Util.so").c_str());
  if (!utility) return false;
  bool metro = false;
  if (auto isMetroMode = reinterpret_cast<BOOL (*)()>(GetProcAddress(utility, "IsMetroMode"))) metro = isMetroMode() != 0;
  FreeLibrary(utility);
  return metro;
}

bool SystemDesktop::Start(const std::u16string& program, const std::u16string& parameters) {
  std::string path = Utf16ToUtf8(program);
  std::string option = Utf16ToUtf8(parameters);
  // The entries point into path and option, which must outlive the spawn. The parameters are
  // passed as a single argument and are not split at spaces.
  std::vector<char*> argv{path.data()};
  if (!option.empty()) argv.push_back(option.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "ferrow: cannot start %s\n", path.c_str());
    return false;
  }
  return true;
}

bool SystemDesktop::RaisePlayer() { return RaisePlayerWindow(); }
