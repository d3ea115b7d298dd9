// The program list of the current device and input source, as the guide pages read it, and the
// small drawing and lookup helpers they share.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "player/pages/tv/guide/guide_rules.h"
#include "platform/win32/types.h"

class CBitmap;
class CDC;
class CVylPage;
namespace KORVAN::PROGRAM {
class BaseProgramInfo;
class ProgramInfos;
}  // namespace KORVAN::PROGRAM

namespace guide {

// Null when the device has no key, the source no list, or the lists are not loaded.
KORVAN::PROGRAM::ProgramInfos* CurrentPrograms(const CVylPage& page);
// The list of `device` (a display name) for a source; `path` receives its file name.
KORVAN::PROGRAM::ProgramInfos* ProgramsOf(const CVylPage& page, const CString& device, int sourceType, int subType,
                                          CString* path);
// The file name of the current device's and source's program list (empty without one).
CString CurrentProgramsPath(const CVylPage& page);
// The scheduler's stored schedules as the guide marks events (none without a scheduler).
std::vector<PlannedRun> PlannedRuns(const CVylPage& page);
// Null for a uid the list does not hold (scrambled programs included).
KORVAN::PROGRAM::BaseProgramInfo* FindByUid(const KORVAN::PROGRAM::ProgramInfos* list, LONG uid);
// The image stretched over a design rectangle, magenta transparent.
void DrawFrameImage(CDC* dc, CBitmap* image, const RECT& design);
void DrawImageAt(CDC* dc, CBitmap* image, POINT design);

}  // namespace guide
