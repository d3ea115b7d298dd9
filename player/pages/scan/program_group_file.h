// The program-group file a TV scan leaves: four groups named by the default names when the file
// is new, the first group holding the uids of the enabled programs in list order, the other
// groups kept as they were. The file's name and default groups follow player/data's rule, which
// the channel-group pages use too.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/data/channel_group.h"  // ProgramGroupFileName, DefaultGroupNames, LoadGroupFileOrDefault

// Creates the file with `names` (four) when it is missing, then rewrites its first group with
// `uids`. False when the file cannot be made, loaded or written.
bool WriteFirstProgramGroup(const CString& path, const CString (&names)[4], const std::vector<LONG>& uids);
