// A check of a module file before it is loaded: the loader maps what the ELF headers describe
// and trusts them, so a truncated or damaged file kills the process inside the loader.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

// True when `path` is a 64-bit ELF file of this machine whose program headers, loaded segments,
// section headers and sections all lie within the file; otherwise false with the reason in `why`.
bool ModuleFileIsWhole(const std::string& path, std::string* why);

CORVEXA_EXPORT_END
