// CVideoFsPathPage (page 24): a folder browser over every drive that shows video files with a
// still picture each, made by a worker after each listing, and plays the chosen file before
// handing over to the playback page (22). Drive rows carry their volume labels.
#pragma once

#include "player/pages/media/fs_path.h"
#include "player/pages/media/pic_page_common.h"
#include "player/pages/media/thumbnail_worker.h"

// State-image slots of the list.
inline constexpr int kVideoFsUpState = 2;
inline constexpr int kVideoFsFolderState = 4;
inline constexpr int kVideoFsWaitingState = 6;
inline constexpr int kVideoFsFirstPicture = 18;
inline constexpr int kVideoFsDrivesId = 3562;

class CVideoFsPathPage : public CFsPath {
 public:
  CVideoFsPathPage(int pageId, CPageLinker* linker);
  ~CVideoFsPathPage() override;

  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnTimer(UINT_PTR timerId) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void ShowFolder(const CString& path) override;
  BOOL CreateListCtrl() override;
  void OnFileChosen(CFsBase* item) override;
  void OnEntryAdded(int row, CFsBase* item) override;
  void OnEntryReplaced(int row, CFsBase* item) override;
  void OnEntryRemoved(int row) override;
  BOOL LoadListImages(CDC* dc) override;
  void ShowDrives() override;

  CThumbnailWorker& Worker() { return worker_; }
  HBITMAP GetFrameImage() const { return frame_.Get(); }
  const CString& GetPatterns() const { return patterns_; }

 private:
  void StartWorker();

  CThumbnailWorker worker_;
  pic_pages::ThumbnailFrame frame_;
};
