// Mutexes. Unnamed ones live in this process; a named one is shared across processes through an
// flock()ed file in the user's runtime folder (see runtime_folder.h), so the kernel frees it when
// its holder dies and the next owner gets WAIT_ABANDONED.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

// ERROR_ALREADY_EXISTS afterwards when the name was open here or in another live process.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);

// The lock file that stands for a named mutex ("Global\" and "Local\" prefixes dropped); empty
// when there is no runtime folder to put it in.
std::string NamedMutexPath(std::u16string_view name);

CORVEXA_EXPORT_END
