// The program-group file a TV scan leaves: four groups named by the default names when the file
// is new, the first group holding the uids of the enabled programs in list order, the other
// groups kept as they were. The channel-group page reuses it.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

// "<user folder>/PG_<country>_<source>_<last>.xml": last 0 on a digital source, else the
// device's analog signal type.
CString ProgramGroupFileName(const CString& userFolder, DWORD country, int sourceType, DWORD analogType);

// Creates the file with `names` (four) when it is missing, then rewrites its first group with
// `uids`. False when the file cannot be made, loaded or written.
bool WriteFirstProgramGroup(const CString& path, const CString (&names)[4], const std::vector<LONG>& uids);
