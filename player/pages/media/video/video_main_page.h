// CVideoMainPage (page 21): the video library. It browses the folders below the video folder
// ("VideoPath"), shows the video files with a still picture each, made by a worker through the
// media detector, follows changes of the folder through its own watcher and plays a file in the
// current video window before handing over to the playback page (22). Control 3173 leads to the
// video folder browser (24) for any drive.
#pragma once

#include "player/pages/media/thumb_library_page.h"

inline constexpr int kVideoListId = 10002;
inline constexpr int kVideoCounterId = 3541;
inline constexpr int kVideoBrowserId = 3173;
inline constexpr int kVideoBrowserPage = 24;
// State-image slots of the list.
inline constexpr int kVideoWaitingState = kThumbLibraryWaitingState;
inline constexpr int kVideoUpState = kThumbLibraryUpState;
inline constexpr int kVideoFolderState = kThumbLibraryFolderState;
inline constexpr int kVideoFirstPicture = kThumbLibraryFirstThumbnail;

class CVideoMainPage : public CThumbLibraryPage {
 public:
  CVideoMainPage(int pageId, CPageLinker* linker);

  BOOL Activate() override;
  void PlaySelected();
  const CString& GetVideoFolder() const { return GetRootFolder(); }

 protected:
  void ReadRootFolder(CVylConfigure& store, CString* root) override;
  bool ReadSortOrder(CVylConfigure& store, DWORD* order) override;
  void WriteSortOrder(CVylConfigure& store, DWORD order) override;
  CString ListPatterns() override;
  void OnFileChosen(const CFsBase& item) override;
  void OpenBrowser() override;
};
