// CPicFsPathPage (page 31): a folder browser over every drive that shows pictures as thumbnails,
// made by a worker after each listing. A picture row opens the slideshow paused on it; the
// slideshow button opens it playing.
#pragma once

#include "player/pages/media/thumb_fs_path_page.h"

// State-image slots of the list.
inline constexpr int kPicFsUpState = kThumbFsUpState;
inline constexpr int kPicFsFolderState = kThumbFsFolderState;
inline constexpr int kPicFsPlaceholderState = kThumbFsWaitingState;
inline constexpr int kPicFsFirstThumbnail = kThumbFsFirstThumbnail;

class CPicFsPathPage : public CThumbFsPathPage {
 public:
  CPicFsPathPage(int pageId, CPageLinker* linker);

  void OnCtrl(UINT id) override;
  void OnFileChosen(CFsBase* item) override;

  void SetDriveFilter(bool usableOnly) { driveFilter_ = usableOnly; }
  void StartSlideshow(bool paused);

 protected:
  bool ReadSortOrder(CVylConfigure& store, DWORD* order) override;
  void WriteSortOrder(CVylConfigure& store, DWORD order) override;
  CString ListPatterns() override { return pic_pages::kPicturePatterns; }
  bool UsableDrivesOnly() const override { return driveFilter_; }
  void OnSorted() override { UpdatePageLabel(); }

 private:
  bool driveFilter_ = false;
};
