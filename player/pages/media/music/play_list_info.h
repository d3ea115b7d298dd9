// CPlayListInfo: the music play list kept between runs in "Playback.dat" in the user folder:
// the files' full paths back to back as archive strings, no header, no count.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"

inline constexpr char16_t kPlayListFileName[] = u"Playback.dat";

class CPlayListInfo {
 public:
  virtual ~CPlayListInfo() = default;

  // A new list read from "<folder>/Playback.dat"; a missing file is an empty list and makes no
  // file. A file that cannot be read, or is damaged past its first strings, is set aside (the
  // strings before the damage are kept); a string cut short at the end is the end of the data.
  // Null only when the object cannot be allocated; the caller owns the result.
  static CPlayListInfo* Load(const CString& folder);
  // Writes the list to its file (beside it and renamed over it, so a failed write leaves the old
  // file whole) and deletes the object either way.
  static void SaveAndDelete(CPlayListInfo* list);

  // Full paths in play order; duplicates are allowed.
  std::vector<CString> filePaths;
  CString fileName;
};

// Whether two play lists hold the same files in the same order, and at least one.
bool IsSamePlayList(const std::vector<CString>& a, const std::vector<CString>& b);
