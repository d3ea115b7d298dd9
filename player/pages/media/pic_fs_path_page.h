// CPicFsPathPage (page 31): a folder browser over every drive that shows pictures as thumbnails,
// made by a worker after each listing. A picture row opens the slideshow paused on it; the
// slideshow button opens it playing.
#pragma once

#include "player/pages/media/fs_path.h"
#include "player/pages/media/pic_page_common.h"
#include "player/pages/media/thumbnail_worker.h"

// State-image slots of the list.
inline constexpr int kPicFsUpState = 2;
inline constexpr int kPicFsFolderState = 4;
inline constexpr int kPicFsPlaceholderState = 6;
inline constexpr int kPicFsFirstThumbnail = 18;

class CPicFsPathPage : public CFsPath {
 public:
  CPicFsPathPage(int pageId, CPageLinker* linker);
  ~CPicFsPathPage() override;

  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void ShowFolder(const CString& path) override;
  BOOL CreateListCtrl() override;
  void OnFileChosen(CFsBase* item) override;
  void OnEntryAdded(int row, CFsBase* item) override;
  void OnEntryReplaced(int row, CFsBase* item) override;
  void OnEntryRemoved(int row) override;
  BOOL LoadListImages(CDC* dc) override;
  void ShowDrives() override;

  void SetDriveFilter(bool usableOnly) { driveFilter_ = usableOnly; }
  void StartSlideshow(bool paused);

  CThumbnailWorker& Worker() { return worker_; }
  HBITMAP GetThumbnailFrame() const { return frame_.Get(); }

 private:
  void StartWorker();

  CThumbnailWorker worker_{kPicFsPlaceholderState, kPicFsFirstThumbnail};
  pic_pages::ThumbnailFrame frame_;
  bool driveFilter_ = false;
};
