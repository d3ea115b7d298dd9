// The pure rules behind the page's on-screen displays and popup menus: the video format class,
// the analog audio modes and their texts, language codes and names, the caption setting ranges
// and the command-id room of the DVD and subtitle sub-menus.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

// The class ("HDTV", "EDTV", "SDTV") and scan format ("1080p" ...) of a picture; false (both
// empty) when no class fits.
bool ClassifyVideo(int width, int height, bool progressive, int64_t rate, CString* cls, CString* scan);

// The resource text of an analog audio mode bit under a TV audio standard (0 to 3); 0 for none.
int AnalogAudioModeText(int bit, int standard);
// The next set bit of `mask` after `current`, searching upward and wrapping from above 64 to 1;
// 0 when no other bit is set.
int NextAnalogAudioMode(int current, int mask);

// A stream's language code as a lookup key: one to three printable ASCII characters.
bool IsLanguageCode(const std::string& code);
// The part of a language name before an opening parenthesis, trailing spaces removed.
CString LanguageNameBeforeParen(const CString& name);

// Closed-caption attributes (ids the device takes) and their ranges: font style 0-7, size 0-2,
// opacities 0-3, edge type 0-5. A value outside is clamped; `clamped` tells whether it was.
inline constexpr int kCaptionFontStyle = 1;
inline constexpr int kCaptionFontSize = 2;
inline constexpr int kCaptionForegroundOpacity = 4;
inline constexpr int kCaptionBackgroundOpacity = 6;
inline constexpr int kCaptionEdgeType = 9;
int ClampCaptionAttribute(int attribute, int value, bool* clamped);

// How many entries each numbered sub-menu has room for, so no id reaches another command's.
struct MenuIdRange {
  UINT first;      // id of entry 0
  int room;        // entries that fit
};
inline constexpr MenuIdRange kSubtitlePageIds{6071, 7};
inline constexpr MenuIdRange kDvdChapterIds{6121, 99};
inline constexpr MenuIdRange kDvdAudioIds{6221, 9};
inline constexpr MenuIdRange kDvdSubpictureIds{6231, 9};
inline constexpr MenuIdRange kDvdAngleIds{6241, 9};
// Entries a list of `count` gets in a range: never more than its room.
int EntriesInRange(const MenuIdRange& range, long count);

// The page's preview rectangle (design units) per aspect index: the small video area the
// "stop the small video" entry looks for.
RECT SmallVideoRect(int aspectIndex);
