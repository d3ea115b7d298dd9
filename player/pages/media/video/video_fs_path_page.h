// CVideoFsPathPage (page 24): a folder browser over every drive that shows video files with a
// still picture each, made by a worker after each listing, and plays the chosen file before
// handing over to the playback page (22). Drive rows carry their volume labels.
#pragma once

#include "player/pages/media/thumb_fs_path_page.h"

// State-image slots of the list.
inline constexpr int kVideoFsUpState = kThumbFsUpState;
inline constexpr int kVideoFsFolderState = kThumbFsFolderState;
inline constexpr int kVideoFsWaitingState = kThumbFsWaitingState;
inline constexpr int kVideoFsFirstPicture = kThumbFsFirstThumbnail;
inline constexpr int kVideoFsDrivesId = kThumbFsDrivesId;

class CVideoFsPathPage : public CThumbFsPathPage {
 public:
  CVideoFsPathPage(int pageId, CPageLinker* linker);

  void OnTimer(UINT_PTR timerId) override;
  void OnFileChosen(CFsBase* item) override;

  HBITMAP GetFrameImage() const { return GetThumbnailFrame(); }

 protected:
  bool ReadSortOrder(CVylConfigure& store, DWORD* order) override;
  void WriteSortOrder(CVylConfigure& store, DWORD order) override;
  CString ListPatterns() override;
  CString DriveRowText(const CString& drive) override;
};
