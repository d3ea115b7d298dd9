// What the two video list pages share: the ids of their controls, the order radios and sorts,
// the row texts, and playing the chosen file before handing over to the playback page.
#pragma once

#include "platform/mfc/cstring.h"

class CVylPage;
class CPageLinker;

namespace video_pages {

inline constexpr int kDateOrderId = 3171;
inline constexpr int kNameOrderId = 3172;
inline constexpr int kPlaybackPage = 22;
inline constexpr int kTitleImage = 2012;
inline constexpr int kTitleText = 103;

// The patterns of "VideoPlaybackSupport" (the store's default when the value is absent).
CString PlaybackPatterns(const CVylPage& page);
// Plays one file in the current video window over the whole client area; page 22 follows when it
// started and shows a picture, else the page refreshes its status and stays. True when page 22
// was activated.
bool PlayFile(CVylPage& page, CPageLinker* linker, const CString& path);

}  // namespace video_pages
