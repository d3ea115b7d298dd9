// The folder for this user's runtime files (sockets, locks, named mutexes).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

// $XDG_RUNTIME_DIR when it is a folder of ours closed to others; else "run" in the configuration
// folder, made (or closed again) with mode 0700. Empty, with errno set, when neither can be had:
// runtime files never go where another user could place or replace them.
std::string RuntimeFolder();

CORVEXA_EXPORT_END
