// CPicMainPage (page 28): the picture library. It browses the folders below the picture root
// ("PicPath"), shows the pictures of the current folder as thumbnails made by a worker, follows
// changes of the folder through its own watcher, and opens the slideshow on a picture. Control
// 3177 leads to the picture folder page (31) for any drive.
#pragma once

#include "player/pages/media/thumb_library_page.h"

inline constexpr int kPicListId = 10006;
inline constexpr int kPicCounterId = 3543;
inline constexpr int kPicFolderPageId = 3177;
// State-image slots of the list.
inline constexpr int kPicPlaceholderState = kThumbLibraryWaitingState;
inline constexpr int kPicUpState = kThumbLibraryUpState;
inline constexpr int kPicFolderState = kThumbLibraryFolderState;
inline constexpr int kPicFirstThumbnail = kThumbLibraryFirstThumbnail;

class CPicMainPage : public CThumbLibraryPage {
 public:
  CPicMainPage(int pageId, CPageLinker* linker);

  void OnCtrl(UINT id) override;
  void StartSlideshow(bool paused);

  const CString& GetPictureRoot() const { return GetRootFolder(); }
  float GetThumbnailScale() const { return GetIconScale(); }
  HBITMAP GetThumbnailFrame() const { return GetFrameImage(); }

 protected:
  void ReadRootFolder(CVylConfigure& store, CString* root) override;
  bool ReadSortOrder(CVylConfigure& store, DWORD* order) override;
  void WriteSortOrder(CVylConfigure& store, DWORD order) override;
  CString ListPatterns() override { return pic_pages::kPicturePatterns; }
  void OnFileChosen(const CFsBase& item) override;
  void OpenBrowser() override;
};
