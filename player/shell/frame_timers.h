// The main window's own timers, one table: each id is set and answered by the window. The pages
// set their timers on the main window too (`player/ui/pages/vyl_page.h` and the pages' own
// headers), as the bars do on its base (`bars/bar_wnd.h`), so an id here must be none of theirs.
// The common interface's and the recording check's ids are also what the pages are told.
#pragma once

#include "platform/user/user_types.h"

inline constexpr UINT kCiProgressTimer = 77;   // the common interface's start-up progress
inline constexpr UINT kRecordEndTimer = 260;   // an instant recording's end, checked
inline constexpr UINT kKeepAwakeTimer = 261;   // keeps the system awake while recording
inline constexpr UINT kAudioModeTimer = 264;   // the analog audio mode, read after a tune
inline constexpr UINT kHdWatchTimer = 272;     // the HD input's signal, watched
inline constexpr UINT kParentalTimer = 273;    // the parental block, re-checked
inline constexpr UINT kResumeTimer = 281;      // the devices restarted after a resume
inline constexpr UINT kMultiViewStartTimer = 282;  // multi-view's other cards, started one by one
