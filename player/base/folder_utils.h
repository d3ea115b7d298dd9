// The standard folders of the system and the user, the running program's folder and the user name.
#pragma once

#include "platform/mfc/cstring.h"

namespace KORVAN::UTIL {

// The system folder in which the maker's outside components are looked for: the folder of the
// running program (no trailing separator) — there is no Windows folder here.
CString GetWindowsFolder();
// The running program's folder, ending with a separator.
CString GetExeFolder();
// The logged-on user's name, or "default" when it cannot be read.
CString GetUserNameOrDefault();
// Not created when missing.
CString GetDocumentsFolder();
CString GetCommonAppDataFolder();
CString GetLocalAppDataFolder();

}  // namespace KORVAN::UTIL
