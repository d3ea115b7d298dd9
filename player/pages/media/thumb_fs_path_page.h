// CThumbFsPathPage: what the picture and video folder browsers share over CFsPath: files shown
// with a placeholder until the worker has made their thumbnail, the thumbnail frame, the date and
// name radios, the drive list, and the arrow keys between the drive button, the video and the
// list. A page gives its images, radios, thumbnail maker, stored sort order and patterns.
#pragma once

#include "player/pages/media/fs_path.h"
#include "player/pages/media/pic_page_common.h"
#include "player/pages/media/thumbnail_worker.h"

class CVylConfigure;

// State-image slots of the list.
inline constexpr int kThumbFsUpState = 2;
inline constexpr int kThumbFsFolderState = 4;
inline constexpr int kThumbFsWaitingState = 6;
inline constexpr int kThumbFsFirstThumbnail = 18;
inline constexpr int kThumbFsDrivesId = 3562;

struct ThumbFsPathLayout {
  const int* images;  // the 18 state images, slot by slot
  int dateOrderId;
  int nameOrderId;
  int lowerFocusId;  // what Down reaches from the drive button (and Left or Right from the list)
  ThumbnailMaker maker;
};

class CThumbFsPathPage : public CFsPath {
 public:
  CThumbFsPathPage(int pageId, CPageLinker* linker, int titleImageId, int bkgTitleId, int bkgSubtitleId,
                   const ThumbFsPathLayout& layout);
  ~CThumbFsPathPage() override;

  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void ShowFolder(const CString& path) override;
  BOOL CreateListCtrl() override;
  void OnEntryAdded(int row, CFsBase* item) override;
  void OnEntryReplaced(int row, CFsBase* item) override;
  void OnEntryRemoved(int row) override;
  BOOL LoadListImages(CDC* dc) override;
  void ShowDrives() override;

  CThumbnailWorker& Worker() { return worker_; }
  HBITMAP GetThumbnailFrame() const { return frame_.Get(); }
  const CString& GetPatterns() const { return patterns_; }

 protected:
  // The stored sort order (0 date, 1 name; false when none is stored) and its writing.
  virtual bool ReadSortOrder(CVylConfigure& store, DWORD* order) = 0;
  virtual void WriteSortOrder(CVylConfigure& store, DWORD order) = 0;
  virtual CString ListPatterns() = 0;
  virtual bool UsableDrivesOnly() const { return false; }
  virtual CString DriveRowText(const CString& drive) { return drive; }
  // After the radios re-sorted the rows.
  virtual void OnSorted() {}
  void StartWorker();
  // After a scroll or a move of the selection: the worker makes the thumbnails around what shows.
  void FollowShownRows();

 private:
  ThumbFsPathLayout layout_;
  CThumbnailWorker worker_;
  pic_pages::ThumbnailFrame frame_;
};
